#pragma once
// The live TV screen's preview panel: the 16:9 video area (the preview's
// surface, a play button while nothing plays, "Pantalla completa" on hover),
// the channel's information row and its guide. It holds no state of its own:
// the screen tells it what to show and it reports the user's actions.
#include "core/models.h"
#include "core/xtream.h"
#include "ui/hoverable.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class ChannelDownOverlay;
class ChannelLogo;
class CircularSpinner;
class EmptyState;
class FilledButton;
class GuideCard;
class ImageCache;
class OutlinedButton;
class QGraphicsOpacityEffect;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;
class TextButton;

namespace live_screen {

// A round button with a large play glyph.
class PlayButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int glyphPx = 44;
    explicit PlayButton(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {84, 84}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool _hovered = false;
};

// What lies over the picture: the corners, the hover's gradient and buttons.
class VideoOverlay final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int fadeMs = 150;
    explicit VideoOverlay(QWidget* parent = nullptr);

    [[nodiscard]] PlayButton* playButton() const { return _play; }
    [[nodiscard]] TextButton* fullscreenButton() const { return _fullscreen; }
    // 0 hidden .. 1 shown: the full-screen button and its gradient.
    [[nodiscard]] qreal fade() const { return _fade; }

protected:
    void paintContent(QPainter& painter, qreal highlight) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _place();

    PlayButton* _play;
    TextButton* _fullscreen;
    QGraphicsOpacityEffect* _opacity;
    QVariantAnimation* _fadeAnim;
    qreal _fade = 0;
};

// Black, 16:9, rounded; the preview's surface goes under the overlay.
class VideoArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 16;
    explicit VideoArea(QWidget* parent = nullptr);

    void setSurface(QWidget* surface);
    [[nodiscard]] VideoOverlay* overlay() const { return _overlay; }
    [[nodiscard]] ChannelDownOverlay* channelDown() const { return _down; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return width * 9 / 16; }
    [[nodiscard]] QSize sizeHint() const override { return {640, 360}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> _surface;
    ChannelDownOverlay* _down;
    VideoOverlay* _overlay;
};

// The scrolling column; Enter pressed anywhere inside it that nothing else
// takes goes full screen.
class PanelBody final : public QWidget {
    Q_OBJECT
public:
    explicit PanelBody(QWidget* parent = nullptr);

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class PreviewPanel final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanel(ImageCache* images, QWidget* parent = nullptr);

    // None: the invitation to pick a channel.
    void showChannel(const std::optional<LiveChannel>& channel, bool favourite);
    void setPreviewing(bool previewing);
    // The channel-down look over the video area (its player reconnecting).
    void setDown(bool down);
    void setGuide(const QList<EpgEntry>& guide, bool loading, const QDateTime& now);
    void setSurface(QWidget* surface) { _video->setSurface(surface); }

    [[nodiscard]] EmptyState* placeholder() const;
    [[nodiscard]] PanelBody* body() const { return _body; }
    [[nodiscard]] VideoArea* videoArea() const { return _video; }
    [[nodiscard]] OutlinedButton* favouriteButton() const { return _favourite; }
    [[nodiscard]] FilledButton* watchButton() const { return _watch; }
    [[nodiscard]] QLabel* nameLabel() const { return _name; }
    [[nodiscard]] QLabel* numberLabel() const { return _number; }
    [[nodiscard]] QList<GuideCard*> guideCards() const;
    // "Este canal no tiene guía disponible." when it shows, else empty.
    [[nodiscard]] QString guideMessage() const;
    [[nodiscard]] bool guideSpinnerShown() const;
    // A name too long for the room beside "Favorito" and "Ver" puts them under it.
    [[nodiscard]] bool buttonsBelowName() const;
    // The width the column's content gets, whether or not the scroll bar shows.
    [[nodiscard]] int contentWidth() const;

signals:
    // The picture or the play button: the selected channel's preview.
    void previewRequested();
    // A double click on the picture, "Ver", the button over the picture or Enter.
    void fullscreenRequested();
    void favouriteToggled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _placeButtons();
    void _keepBarRoom();

    QStackedWidget* _stack;
    EmptyState* _placeholder;
    QScrollArea* _scroll;
    PanelBody* _body;
    VideoArea* _video;
    ChannelLogo* _logo;
    QLabel* _name;
    QLabel* _number;
    OutlinedButton* _favourite;
    FilledButton* _watch;
    QGridLayout* _info;
    QWidget* _buttons;
    QWidget* _guideBox;
    QVBoxLayout* _guideLayout;
    bool _previewing = false;
};

} // namespace live_screen
