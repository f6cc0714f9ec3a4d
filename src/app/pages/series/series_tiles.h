#pragma once
// The pieces of the series page's lower half: a season chip of the season
// selector and an episode tile of the season's list. Both are Hoverables:
// highlighted under the pointer or the keyboard, Enter or a click taps them.
#include "core/models.h"
#include "ui/hoverable.h"

#include <QString>

#include <memory>
#include <optional>

class ImageCache;
class ImageSlot;
struct ResumeEntry;

// "Temporada 2" for a whole number, the bare key otherwise.
[[nodiscard]] QString seasonLabel(const QString& key);

class SeasonChip final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int height = 46;

    SeasonChip(const QString& key, bool selected, QWidget* parent = nullptr);

    [[nodiscard]] const QString& key() const { return _key; }
    [[nodiscard]] QString label() const { return _label; }
    [[nodiscard]] bool selected() const { return _selected; }
    void setSelected(bool selected);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;

private:
    QString _key;
    QString _label;
    bool _selected;
};

class EpisodeTile final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int thumbWidth = 190;
    static constexpr int thumbHeight = 107;
    static constexpr int padding = 12;
    static constexpr int numberWidth = 56;
    static constexpr int tileHeight = 140;
    static constexpr int plotLines = 3;

    // `cover`: the picture when the episode has none of its own.
    EpisodeTile(ImageCache* images, Episode episode, QString cover, QWidget* parent = nullptr);
    ~EpisodeTile() override;

    void setResume(const std::optional<ResumeEntry>& resume);
    [[nodiscard]] const Episode& episode() const { return _episode; }
    // The strip's fill (0..1), none without a resume entry.
    [[nodiscard]] std::optional<qreal> progress() const { return _progress; }
    // "Te quedaste en 12min", or empty.
    [[nodiscard]] const QString& resumeText() const { return _resumeText; }
    [[nodiscard]] QString imageUrl() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;

private:
    Episode _episode;
    QString _cover;
    std::optional<qreal> _progress;
    QString _resumeText;
    std::unique_ptr<ImageSlot> _slot;
};
