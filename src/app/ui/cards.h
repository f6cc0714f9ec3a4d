#pragma once
// Poster cards and channel logos. Each look is a function of its data, its
// box and its highlight progress (static paint), so that a widget and a
// virtualised view's painter draw the very same card.
#include "ui/hoverable.h"

#include <QImage>
#include <QString>

#include <optional>

class ImageCache;
class ImageSlot;
struct ImageSpec;

struct PosterData {
    QString title;
    QString imageUrl;
    QString rating;                // shown when it reads as a number above 0
    std::optional<qreal> progress; // none: no strip
    bool favourite = false;
};

// The badge's number: one decimal below 10, none from 10 up; empty for no badge.
[[nodiscard]] QString ratingBadgeText(const QString& rating);
// The first letters of the first two words, upper case; "?" for a blank name.
[[nodiscard]] QString channelInitials(const QString& name);

class PosterCard final : public Hoverable {
    Q_OBJECT
public:
    static constexpr qreal titleGap = 8;
    static constexpr int highlightMs = 150;
    // Room the highlighted card takes beyond its box (zoom and glow).
    static constexpr int overflow = 30;

    PosterCard(ImageCache* cache, PosterData data, qreal width, QWidget* parent = nullptr);
    ~PosterCard() override;

    void setData(PosterData data);
    [[nodiscard]] const PosterData& data() const { return _data; }
    [[nodiscard]] QSize sizeHint() const override;

    // Height of a card of that width: poster (2:3), gap, two title lines.
    [[nodiscard]] static qreal heightFor(qreal width);
    // The poster picture's box inside a card (inside the 2-pixel border).
    [[nodiscard]] static QRectF imageRect(const QRectF& card);
    // What to ask the image cache for: decoded at twice the card's width.
    [[nodiscard]] static ImageSpec imageSpec(const QString& url, qreal cardWidth, qreal dpr);
    // image: the cache's picture for imageSpec(), or null for the placeholder.
    static void paint(QPainter& painter, const QRectF& card, const PosterData& data, qreal highlight,
                      const QImage* image);

protected:
    void paintContent(QPainter& painter, qreal highlight) override;

private:
    PosterData _data;
    qreal _width;
    std::unique_ptr<ImageSlot> _slot;
};

class ChannelLogo final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 8;

    ChannelLogo(ImageCache* cache, QString logoUrl, QString name, qreal size, QWidget* parent = nullptr);
    ~ChannelLogo() override;

    void setChannel(QString logoUrl, QString name);
    [[nodiscard]] QSize sizeHint() const override;
    // True while the logo picture (not the initials) shows.
    [[nodiscard]] bool showsImage() const;

    [[nodiscard]] static ImageSpec imageSpec(const QString& url, qreal size, qreal dpr);
    // image: the cache's picture for imageSpec(), or null for the initials.
    static void paint(QPainter& painter, const QRectF& square, const QString& name, const QImage* image);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _url;
    QString _name;
    qreal _size;
    std::unique_ptr<ImageSlot> _slot;
};
