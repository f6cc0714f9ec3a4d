#pragma once
// The on-screen controls of the player page: a top bar and a bottom bar over
// the picture. They only draw what the page tells them and report presses;
// the page owns every decision.
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class ImageCache;
class IconButton;
class TextButton;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QSlider;
class TimerHandle;
struct Track;

namespace player {

// "{position} / {duration}": mm:ss, or hh:mm:ss when the duration passes an hour.
[[nodiscard]] QString timeText(double position, double duration);

// One row of a track menu.
struct TrackRow {
    QString id;
    QString label;
    bool current = false;
};
// "auto" and "no" first, then the stream's tracks.
[[nodiscard]] QList<TrackRow> trackRows(const QList<Track>& tracks, const QString& current, bool audio);

} // namespace player

// A thin bar that seeks where it is pressed or dragged to.
class SeekBar final : public QWidget {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent = nullptr);
    void setTimes(double position, double duration);
    [[nodiscard]] QSize sizeHint() const override { return {200, 18}; }

signals:
    void seekTo(double seconds);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] double _at(const QPointF& point) const;
    double _position = 0;
    double _duration = 0;
    double _dragTo = -1;
};

class PlayerControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int hideMs = 3'000;
    static constexpr int fadeMs = 150;

    PlayerControls(Clock& clock, ImageCache* images, QWidget* parent = nullptr);
    ~PlayerControls() override;

    // What does not change while an item plays. `catchup`: a channel playing
    // a past programme (seekable, with its channel list and a way back to live).
    void setItem(const QString& title, const QString& subtitle, const QString& logo, bool live, bool many,
                 bool catchup = false);
    // Whether "Ver desde el inicio" is offered (a live channel whose current
    // programme its line keeps).
    void setFromStartOffered(bool offered);
    // A live channel played from its buffer, this many seconds behind the
    // live point: the badge shows the delay ("−02:31") and "Ir al vivo" is
    // offered. None: at the live point ("EN VIVO").
    void setLiveDelay(std::optional<double> seconds);
    void setPlaying(bool playing);
    void setVolume(double volume);
    void setTimes(double position, double duration);
    void setFullscreen(bool fullscreen);
    // The bars keep clear of this many pixels at the right edge (what covers
    // them there, the channel list), so every button stays in reach.
    void setRightInset(int pixels);

    // The pointer moved: show the bars, and hide them again after a rest.
    void wake();
    [[nodiscard]] bool barsShown() const { return _shown; }

    [[nodiscard]] IconButton* button(const char* name) const;
    [[nodiscard]] QWidget* liveBadge() const { return _badge; }
    [[nodiscard]] QString liveBadgeText() const;
    [[nodiscard]] SeekBar* seekBar() const { return _seek; }
    [[nodiscard]] QLabel* timeLabel() const { return _time; }
    [[nodiscard]] QSlider* volumeSlider() const { return _volumeSlider; }
    [[nodiscard]] QLabel* titleLabel() const { return _title; }
    [[nodiscard]] TextButton* fromStartButton() const { return _fromStart; }
    [[nodiscard]] TextButton* liveButton() const { return _goLive; }
    [[nodiscard]] TextButton* toLiveButton() const { return _toLive; }

signals:
    void back();
    void report();
    void toggleList();
    void previous();
    void next();
    void playPause();
    void muteToggled();
    void volumeSet(double volume);
    void seekTo(double seconds);
    void audioMenu(QWidget* button);
    void subtitleMenu(QWidget* button);
    void fullscreen();
    void fromStart();
    void goLive();
    void toLivePoint();
    void pictureClicked();
    void wheelSteps(int steps); // up positive
    void barsShownChanged(bool shown);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fade(bool show);
    void _layout();
    IconButton* _button(const char* name, char16_t glyph, const QString& tip);
    TextButton* _textButton(const char* name, char16_t glyph, const QString& text, const QString& tip);

    Clock& _clock;
    ImageCache* _images;
    QWidget* _top = nullptr;
    QWidget* _bottom = nullptr;
    QWidget* _logoBox = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _badge = nullptr;
    SeekBar* _seek = nullptr;
    QLabel* _time = nullptr;
    TextButton* _fromStart = nullptr;
    TextButton* _goLive = nullptr;
    TextButton* _toLive = nullptr;
    std::optional<int> _delayShown; // whole seconds on the badge
    QWidget* _volumeBox = nullptr;
    QSlider* _volumeSlider = nullptr;
    QGraphicsOpacityEffect* _topFx = nullptr;
    QGraphicsOpacityEffect* _bottomFx = nullptr;
    QPropertyAnimation* _topFade = nullptr;
    QPropertyAnimation* _bottomFade = nullptr;
    std::unique_ptr<TimerHandle> _hideTimer;
    bool _shown = false;
    bool _live = false;
    bool _pressedOnPicture = false;
    double _volume = 100;
    int _rightInset = 0;
};
