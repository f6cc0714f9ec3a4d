#pragma once
// A profile's picture: a rounded square in the profile's colour with its
// initial, or its avatar image once that has arrived (the initial stays while
// it loads and when it fails), and the kids label on the larger sizes.
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ImageCache;
class ImageSlot;
class QPainter;
struct Profile;

// What a profile's picture shows, apart from its image.
struct AvatarLook {
    QString name;
    QString color; // "#RRGGBB"
    bool kid = false;

    [[nodiscard]] static AvatarLook of(const Profile& profile);
};

// The "NIÑOS" label. `size` is the font size of its label.
class KidBadge final : public QWidget {
    Q_OBJECT
public:
    explicit KidBadge(qreal size, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] static QSizeF sizeFor(qreal size);
    static void paint(QPainter& painter, const QRectF& box, qreal size);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _size;
};

class ProfileAvatar final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal tileSize = 140;

    // images may be null: then only the initial shows.
    ProfileAvatar(ImageCache* images, qreal size, QWidget* parent = nullptr);
    ~ProfileAvatar() override;

    // imageUrl: the avatar's picture, none for the initial on the colour.
    void set(const AvatarLook& look, const std::optional<QString>& imageUrl);
    [[nodiscard]] const AvatarLook& look() const { return _look; }
    [[nodiscard]] const std::optional<QString>& imageUrl() const { return _url; }
    // True while the avatar's picture, not the initial, is shown.
    [[nodiscard]] bool showsImage() const;

    [[nodiscard]] QSize sizeHint() const override;

    // The picture in box (a square of any size); a null image shows the initial.
    static void paint(QPainter& painter, const QRectF& box, const AvatarLook& look, const QImage& image);
    // The first character of the name in upper case, "?" for an empty name.
    [[nodiscard]] static QString initialOf(const QString& name);
    [[nodiscard]] static qreal radiusFor(qreal size) { return size * 0.14; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal _size;
    AvatarLook _look;
    std::optional<QString> _url;
    std::unique_ptr<ImageSlot> _slot;
};

// Asks the cache for an avatar picture to fill a square of `size` logical
// pixels, decoded at twice that width.
void showAvatarImage(ImageSlot& slot, const std::optional<QString>& url, qreal size, qreal devicePixelRatio);
