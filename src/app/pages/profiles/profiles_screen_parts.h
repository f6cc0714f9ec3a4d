#pragma once
// The pieces of the profiles screen: its tiles, the row that centres them,
// the busy layer and the profile editor.
#include "core/profiles.h"
#include "ui/hoverable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class CircularSpinner;
class QAbstractButton;
class ImageCache;
class ImageSlot;

namespace profiles_screen {

using AvatarUrl = std::function<std::optional<QString>(const QString& avatarId)>;

// The theme's buttons measure their label a hair narrower than they draw it;
// this keeps the whole label of one that sits at its preferred width.
void fitLabel(QAbstractButton* button);

// A profile's tile: its picture with the name below. Highlighted while hovered
// or focused: a white frame, a small zoom, the name turning white. In manage
// mode the picture carries a veil with a pencil.
class ProfileTile final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int avatarSize = 140;

    ProfileTile(ImageCache* images, QWidget* parent = nullptr);
    ~ProfileTile() override;

    void set(const Profile& profile, const std::optional<QString>& imageUrl, bool manage);
    [[nodiscard]] const Profile& profile() const { return _profile; }
    [[nodiscard]] bool managing() const { return _manage; }
    [[nodiscard]] bool showsImage() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;

private:
    Profile _profile;
    std::optional<QString> _url;
    bool _manage = false;
    std::unique_ptr<ImageSlot> _slot;
};

// "+" and "Agregar perfil", highlighted like the profile tiles.
class AddTile final : public Hoverable {
    Q_OBJECT
public:
    explicit AddTile(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;
};

// Lays its children out in centred rows no wider than maxWidth; Left and
// Right move the focus between them.
class TileRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 1000;
    static constexpr int gap = 22;

    explicit TileRow(QWidget* parent = nullptr);
    void setTiles(QList<QWidget*> tiles); // takes them; the previous ones are deleted
    [[nodiscard]] const QList<QWidget*>& tiles() const { return _tiles; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QList<QList<QWidget*>> _rows(int width) const;
    void _place();

    QList<QWidget*> _tiles;
};

// Dims the whole screen behind a spinner and takes every click and key.
class BusyLayer final : public QWidget {
    Q_OBJECT
public:
    explicit BusyLayer(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    CircularSpinner* _spinner;
};

struct EditResult {
    QString name;
    QString color;
    bool kid = false;
    QString avatar;
    bool remove = false;
};

struct EditInputs {
    std::optional<Profile> profile; // none for a new profile
    QStringList colors;
    QString defaultColor;
    bool canDelete = false;
    ImageCache* images = nullptr;
    AvatarUrl avatarUrl;
};

// Opens the profile editor over `anchor`'s window; nothing when cancelled.
// It follows the store for the avatar catalogue, which may arrive while it is open.
QCoro::Task<std::optional<EditResult>> editProfile(QWidget* anchor, EditInputs inputs, const ProfileStore& store);

} // namespace profiles_screen
