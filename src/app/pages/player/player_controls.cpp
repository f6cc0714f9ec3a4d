/*
 * Builds and paints the player's two fading bars, with the seek bar, the time text, the live badge
 * and the rows of the track menus. State comes in through setters and presses go out as signals.
 * setItem has to come first for each item: it stores `_live`, which the later setters, the layout
 * and the click on the picture read. wake() shows the bars and starts the countdown that hides
 * them; both directions go through _fade, where `_shown` keeps repeated calls from restarting the
 * animation.
 */
#include "pages/player/player_controls.h"

#include "core/clock.h"
#include "core/motor.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Glyphs of the bundled icon font that only the player uses.

constexpr int kTopHeight = 76;
// Height for a live channel, which has no seek bar; _layout adds the seek bar's share for anything
// else.
constexpr int kBottomHeight = 64;
// Used both for the widget's fixed height and in _layout's sum, so the bar and the room made for
// it agree.
constexpr int kSeekHeight = 18;

// Pads but never cuts: 7 gives "07", 100 gives "100".
QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Fractions are dropped and negative times read as zero. With hours, 3725.9 gives "01:02:05";
// without them the minutes run on past 59, so 3600 gives "60:00".
QString clockText(double seconds, bool hours)
{
    const qint64 s = qMax<qint64>(0, qint64(seconds));
    if (hours)
        return twoDigits(s / 3600) + u':' + twoDigits(s / 60 % 60) + u':' + twoDigits(s % 60);
    return twoDigits(s / 60) + u':' + twoDigits(s % 60);
}

// A bar's shade: dark at the screen edge, clear towards the picture.
class Shade final : public QWidget {
public:
    Shade(bool top, QWidget* parent) : QWidget(parent), _topEdge(top) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Spans the widget's current height, so the shade follows the bar when _layout makes it
        // taller or lower.
        QLinearGradient g(0, 0, 0, height());
        const QColor dark(0, 0, 0, 190);
        const QColor clear(0, 0, 0, 0);
        g.setColorAt(0, _topEdge ? dark : clear);
        g.setColorAt(1, _topEdge ? clear : dark);
        p.fillRect(rect(), g);
    }

private:
    bool _topEdge;
};

// One line, cut with an ellipsis where it does not fit.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of zero lets the layout squeeze the label below its text's width; otherwise
    // a long title would push the buttons aside. The height stays QLabel's own.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // The text is shortened at each paint, so it follows the width, while text() still returns it
    // whole.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

const QString kLiveText = QStringLiteral("EN VIVO");

// Red at the live point; behind it, the delay on the bar's quieter colour.
class LiveBadge final : public QLabel {
public:
    explicit LiveBadge(QWidget* parent) : QLabel(kLiveText, parent)
    {
        setFont(brandFont(Brand::TextPx::small, QFont::Bold));
        setContentsMargins(10, 4, 10, 4);
        // Sets the first style here, because setLiveDelay returns early while the delay stays at
        // none and would leave a new badge unstyled.
        setBehind(false);
    }
    void setBehind(bool behind)
    {
        setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;")
                          .arg(cssColor(Brand::text), cssColor(behind ? Brand::surface : Brand::error)));
    }
};

} // namespace

namespace player {

// The duration picks the form for both halves, so the text does not change shape as the position
// grows: 65 of 5400 seconds gives "00:01:05 / 01:30:00". A duration of exactly 3600 still reads
// "60:00".
QString timeText(double position, double duration)
{
    const bool hours = duration > 3600;
    return clockText(position, hours) + QStringLiteral(" / ") + clockText(duration, hours);
}

// Ids are strings so that "auto" and "no" can stand beside the numbered tracks. If `current`
// matches no row, none is marked.
QList<TrackRow> trackRows(const QList<Track>& tracks, const QString& current, bool audio)
{
    QList<TrackRow> rows;
    rows << TrackRow{QStringLiteral("auto"), QStringLiteral("Automático"), current == QLatin1String("auto")};
    rows << TrackRow{QStringLiteral("no"), audio ? QStringLiteral("Sin audio") : QStringLiteral("Desactivados"),
                     current == QLatin1String("no")};
    // The label joins what the stream tells: title "Director" and language "es" give "Director ·
    // es". With neither, track 3 becomes "Pista 3".
    for (const Track& t : tracks) {
        QStringList parts;
        if (!t.title.isEmpty())
            parts << t.title;
        if (!t.lang.isEmpty())
            parts << t.lang;
        const QString id = QString::number(t.id);
        const QString label = parts.isEmpty() ? QStringLiteral("Pista %1").arg(id) : parts.join(QStringLiteral(" · "));
        rows << TrackRow{id, label, id == current};
    }
    return rows;
}

} // namespace player

// ---- seek bar

SeekBar::SeekBar(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kSeekHeight);
}

// Leaves `_dragTo` alone, so time updates arriving during a drag do not pull the knob from under
// the pointer.
void SeekBar::setTimes(double position, double duration)
{
    _position = position;
    _duration = duration;
    update();
}

// Maps a point to seconds: at x = 100 on a bar 400 wide, a duration of 3600 gives 900. Points
// dragged past either end are held to the start or the end, and qMax avoids a division by zero at
// no width.
double SeekBar::_at(const QPointF& point) const
{
    const double f = std::clamp(point.x() / qMax(1, width()), 0.0, 1.0);
    return f * _duration;
}

void SeekBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, height() / 2.0 - 2, width(), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::withAlpha(Brand::white, 70));
    p.drawRoundedRect(track, 2, 2);
    // A drag takes precedence over the playing position; `_dragTo` is -1 when there is none.
    const double shown = _dragTo >= 0 ? _dragTo : _position;
    // With no known duration the knob rests at the left end.
    const double f = _duration > 0 ? std::clamp(shown / _duration, 0.0, 1.0) : 0;
    p.setBrush(Brand::color(Brand::accent));
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * f, track.height()), 2, 2);
    p.setBrush(Brand::color(Brand::text));
    p.drawEllipse(QPointF(track.width() * f, track.center().y()), 6, 6);
}

// Without a duration a position has no meaning, so no drag begins; `_dragTo` then stays negative
// and the move and release handlers return at once.
void SeekBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || _duration <= 0)
        return;
    _dragTo = _at(event->position());
    update();
}

void SeekBar::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragTo < 0)
        return;
    _dragTo = _at(event->position());
    update();
}

// The seek is asked for once, at the release; moving only redraws the knob.
void SeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (_dragTo < 0)
        return;
    const double to = _at(event->position());
    _dragTo = -1;
    // Holds the knob at the target until the next setTimes. Without it the knob would jump back to
    // the old position while the seek is under way.
    _position = to;
    update();
    emit seekTo(to);
}

// ---- controls

PlayerControls::PlayerControls(Clock& clock, ImageCache* images, QWidget* parent)
    : QWidget(parent), _clock(clock), _images(images)
{
    // Qt delivers pointer moves with no button held only to widgets that track the mouse; the two
    // bars need the same setting below.
    setMouseTracking(true);

    _top = new Shade(true, this);
    auto* top = new QHBoxLayout(_top);
    top->setContentsMargins(16, 10, 16, 18);
    top->setSpacing(12);
    top->addWidget(_button("back", Icon::arrowBack, QStringLiteral("Volver")));
    // A fixed box whose content setItem replaces, so the logo keeps its place in the row.
    _logoBox = new QWidget(_top);
    _logoBox->setFixedSize(36, 36);
    new QHBoxLayout(_logoBox);
    _logoBox->layout()->setContentsMargins(0, 0, 0, 0);
    top->addWidget(_logoBox);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    _title = new ElidedLabel(_top);
    _title->setFont(brandFont(Brand::TextPx::pageTitle, QFont::Bold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(Brand::text)));
    // Ignored makes the layout disregard the text's own width: the title takes the space that is
    // left and is elided within it.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _subtitle = new ElidedLabel(_top);
    _subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(Brand::muted)));
    _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(_title);
    titles->addWidget(_subtitle);
    top->addLayout(titles, 1);
    IconButton* flag = _button("report", Icon::flag, QStringLiteral("Reportar un problema (R)"));
    top->addWidget(flag);
    _badge = new LiveBadge(_top);
    top->addWidget(_badge, 0, Qt::AlignVCenter);
    top->addWidget(_button("list", Icon::list, QStringLiteral("Canales")));

    _bottom = new Shade(false, this);
    auto* column = new QVBoxLayout(_bottom);
    column->setContentsMargins(16, 12, 16, 10);
    column->setSpacing(4);
    _seek = new SeekBar(_bottom);
    column->addWidget(_seek);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    row->addWidget(_button("previous", Icon::skipPrevious, QStringLiteral("Anterior")));
    row->addWidget(_button("play", Icon::pause, QStringLiteral("Reproducir o pausar")));
    row->addWidget(_button("next", Icon::skipNext, QStringLiteral("Siguiente")));
    // Button and slider share one box, so the pointer can pass from one to the other without
    // leaving it; eventFilter opens and closes the slider on the box's enter and leave.
    _volumeBox = new QWidget(_bottom);
    auto* volume = new QHBoxLayout(_volumeBox);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->addWidget(_button("volume", Icon::volumeUp, QStringLiteral("Volumen")));
    _volumeSlider = new QSlider(Qt::Horizontal, _volumeBox);
    _volumeSlider->setRange(0, 100);
    _volumeSlider->setFixedWidth(100);
    _volumeSlider->setFocusPolicy(Qt::NoFocus);
    _volumeSlider->hide();
    volume->addWidget(_volumeSlider);
    _volumeBox->installEventFilter(this);
    row->addWidget(_volumeBox);
    _time = new QLabel(_bottom);
    _time->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(Brand::text)));
    row->addWidget(_time);
    row->addStretch(1);
    _fromStart = _textButton("fromStart", Icon::replay, QStringLiteral("Ver desde el inicio"),
                             QStringLiteral("Ver este programa desde el inicio (I)"));
    _fromStart->hide();
    row->addWidget(_fromStart);
    _goLive = _textButton("goLive", Icon::liveTv, QStringLiteral("En vivo"), QStringLiteral("Volver al directo (V)"));
    _goLive->hide();
    row->addWidget(_goLive);
    _toLive = _textButton("toLive", Icon::liveTv, QStringLiteral("Ir al vivo"), QStringLiteral("Ir al vivo (Fin)"));
    _toLive->hide();
    row->addWidget(_toLive);
    row->addWidget(_button("audio", Icon::audiotrack, QStringLiteral("Audio")));
    row->addWidget(_button("subtitles", Icon::subtitles, QStringLiteral("Subtítulos")));
    row->addWidget(_button("fullscreen", Icon::fullscreen, QStringLiteral("Pantalla completa")));

    connect(button("back"), &QAbstractButton::clicked, this, &PlayerControls::back);
    connect(flag, &QAbstractButton::clicked, this, &PlayerControls::report);
    connect(button("list"), &QAbstractButton::clicked, this, &PlayerControls::toggleList);
    connect(button("previous"), &QAbstractButton::clicked, this, &PlayerControls::previous);
    connect(button("play"), &QAbstractButton::clicked, this, &PlayerControls::playPause);
    connect(button("next"), &QAbstractButton::clicked, this, &PlayerControls::next);
    connect(button("volume"), &QAbstractButton::clicked, this, &PlayerControls::muteToggled);
    connect(button("audio"), &QAbstractButton::clicked, this, [this] { emit audioMenu(button("audio")); });
    connect(button("subtitles"), &QAbstractButton::clicked, this, [this] { emit subtitleMenu(button("subtitles")); });
    connect(button("fullscreen"), &QAbstractButton::clicked, this, &PlayerControls::fullscreen);
    connect(_fromStart, &QAbstractButton::clicked, this, &PlayerControls::fromStart);
    connect(_goLive, &QAbstractButton::clicked, this, &PlayerControls::goLive);
    connect(_toLive, &QAbstractButton::clicked, this, &PlayerControls::toLivePoint);
    // setVolume blocks this signal, so what arrives here is a change made on the slider. A value
    // equal to the whole part of the known volume is not reported.
    connect(_volumeSlider, &QSlider::valueChanged, this, [this](int v) {
        if (int(_volume) != v)
            emit volumeSet(v);
    });
    connect(_seek, &SeekBar::seekTo, this, &PlayerControls::seekTo);

    // Both bars start hidden at opacity 0, which matches `_shown` being false. The effect belongs
    // to its bar, the animation to the controls.
    for (QWidget* bar : {_top, _bottom}) {
        bar->setMouseTracking(true);
        auto* fx = new QGraphicsOpacityEffect(bar);
        fx->setOpacity(0);
        bar->setGraphicsEffect(fx);
        auto* fade = new QPropertyAnimation(fx, "opacity", this);
        fade->setDuration(fadeMs);
        // Runs after fades in both directions; the opacity tells which one ended. A bar left
        // visible at opacity 0 would still take the clicks meant for the picture.
        connect(fade, &QPropertyAnimation::finished, bar, [bar, fx] {
            if (fx->opacity() <= 0)
                bar->hide();
        });
        bar->hide();
        (bar == _top ? _topFx : _bottomFx) = fx;
        (bar == _top ? _topFade : _bottomFade) = fade;
    }
}

// Defined here because the header only declares TimerHandle, and the unique_ptr needs the complete
// type to delete it.
PlayerControls::~PlayerControls() = default;

// The object name is the key by which button() finds it again, so names must be unique among the
// icon buttons. The parent given here is provisional: adding the button to a bar's layout moves it
// into that bar.
IconButton* PlayerControls::_button(const char* name, char16_t glyph, const QString& tip)
{
    auto* b = new IconButton(glyph, 44, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // Keys belong to the page's shortcut map, never to a focused button.
    b->setFocusPolicy(Qt::NoFocus);
    b->setForeground(Brand::color(Brand::text));
    return b;
}

TextButton* PlayerControls::_textButton(const char* name, char16_t glyph, const QString& text, const QString& tip)
{
    auto* b = new TextButton(text, _bottom);
    b->setObjectName(QString::fromLatin1(name));
    b->setForeground(Brand::color(Brand::text));
    b->setGlyph(glyph, Brand::color(Brand::text));
    b->setToolTip(tip);
    b->setScrim(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Searches all descendants and gives null for an unknown name. The setters use the result
// unchecked, so their names must match those in the constructor.
IconButton* PlayerControls::button(const char* name) const
{
    return findChild<IconButton*>(QString::fromLatin1(name));
}

void PlayerControls::setItem(const QString& title, const QString& subtitle, const QString& logo, bool live, bool many,
                             bool catchup)
{
    // Stored before anything else, because setLiveDelay and _layout below read it.
    _live = live;
    _title->setText(title);
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    // Deleted at once, which also takes it out of the layout before the new logo goes in. On the
    // first item there is none, and deleting null does nothing.
    delete _logoBox->findChild<ChannelLogo*>();
    _logoBox->setVisible(!logo.isEmpty());
    if (!logo.isEmpty())
        _logoBox->layout()->addWidget(new ChannelLogo(_images, logo, title, 36, _logoBox));
    _badge->setVisible(live);
    button("list")->setVisible(live || catchup);
    button("previous")->setVisible(many);
    button("next")->setVisible(many);
    _seek->setVisible(!live);
    _time->setVisible(!live);
    _goLive->setVisible(catchup);
    // Hidden here but never shown: showing it waits for setFromStartOffered.
    if (!live)
        _fromStart->hide();
    // Clears a delay left by the item before.
    setLiveDelay(std::nullopt);
    _layout();
}

// Compares whole seconds, so frequent calls cost nothing until the text would change: 151.4 rounds
// to 151 and shows "−02:31". From 3600 on the hours are shown as well. A delay that rounds to 0
// still counts as behind; the live point is told by passing none.
void PlayerControls::setLiveDelay(std::optional<double> seconds)
{
    const std::optional<int> shown = seconds ? std::optional<int>(qRound(*seconds)) : std::nullopt;
    if (shown == _delayShown)
        return;
    // Worked out before `_delayShown` is overwritten, as it needs the old value.
    const bool behindChanged = shown.has_value() != _delayShown.has_value();
    _delayShown = shown;
    // The header knows the badge as a plain QWidget because LiveBadge is local here; the
    // constructor puts nothing else in `_badge`, so the static cast holds.
    auto* badge = static_cast<LiveBadge*>(_badge);
    badge->setText(shown ? QStringLiteral("−") + clockText(*shown, *shown >= 3600) : kLiveText);
    // Colour and button change only on passing between live and behind, which spares a new style
    // sheet at every second.
    if (behindChanged) {
        badge->setBehind(shown.has_value());
        _toLive->setVisible(shown && _live);
    }
}

QString PlayerControls::liveBadgeText() const
{
    return static_cast<const LiveBadge*>(_badge)->text();
}

void PlayerControls::setFromStartOffered(bool offered)
{
    // An offer made while the item is not live is dropped, not remembered.
    _fromStart->setVisible(offered && _live);
}

void PlayerControls::setPlaying(bool playing)
{
    // The glyph shows what a press will do, not the present state.
    button("play")->setGlyph(playing ? Icon::pause : Icon::playArrow, Brand::color(Brand::text));
}

void PlayerControls::setVolume(double volume)
{
    _volume = volume;
    // 0 gives the muted glyph, 49.9 the low one and 50 the high one.
    button("volume")->setGlyph(volume <= 0   ? Icon::volumeOff
                               : volume < 50 ? Icon::volumeDown
                                             : Icon::volumeUp,
                               Brand::color(Brand::text));
    // Without the blocker, moving the slider would emit volumeSet and send the page's own value
    // back to it.
    const QSignalBlocker quiet(_volumeSlider);
    // Rounds to the nearest whole step: 49.6 puts the slider at 50. The slider's range holds it
    // within 0 and 100.
    _volumeSlider->setValue(int(volume + 0.5));
}

void PlayerControls::setTimes(double position, double duration)
{
    _seek->setTimes(position, duration);
    _time->setText(player::timeText(position, duration));
}

void PlayerControls::setFullscreen(bool fullscreen)
{
    button("fullscreen")->setGlyph(fullscreen ? Icon::fullscreenExit : Icon::fullscreen, Brand::color(Brand::text));
}

void PlayerControls::wake()
{
    _fade(true);
    // The new handle takes the old one's place, so the rest of `hideMs` counts from the latest
    // call.
    _hideTimer = _clock.start(hideMs, false, [this] { _fade(false); });
}

void PlayerControls::_fade(bool show)
{
    if (show == _shown)
        return;
    _shown = show;
    for (auto [bar, fx, fade] : {std::tuple{_top, _topFx, _topFade}, std::tuple{_bottom, _bottomFx, _bottomFade}}) {
        fade->stop();
        // Starts from the opacity reached so far, so turning round in the middle of a fade does
        // not make the bar jump.
        fade->setStartValue(fx->opacity());
        fade->setEndValue(show ? 1.0 : 0.0);
        // A hidden bar must be shown before it can fade in. Fading out needs no counterpart, since
        // the finished handler hides the bar.
        if (show)
            bar->show();
        fade->start();
    }
    // The slider folds away with the bars, so it is not still open at the next wake.
    if (!show)
        _volumeSlider->hide();
    // Sent as the fade begins, not when it has ended.
    emit barsShownChanged(show);
}

void PlayerControls::resizeEvent(QResizeEvent*)
{
    _layout();
}

void PlayerControls::setRightInset(int pixels)
{
    if (pixels == _rightInset)
        return;
    _rightInset = pixels;
    _layout();
}

// The bottom bar is 64 high for a live channel and 64 + 18 + 4 = 86 otherwise, the 4 being the
// column's spacing. In a window 720 high its top edge is at 656 or 634. An inset wider than the
// window gives width 0, not a negative one.
void PlayerControls::_layout()
{
    const int w = qMax(0, width() - _rightInset);
    _top->setGeometry(0, 0, w, kTopHeight);
    const int bottom = kBottomHeight + (_live ? 0 : kSeekHeight + 4);
    _bottom->setGeometry(0, height() - bottom, w, bottom);
}

// Not calling the base handler leaves the press accepted, so the matching release comes here too.
void PlayerControls::mousePressEvent(QMouseEvent* event)
{
    _pressedOnPicture = event->button() == Qt::LeftButton;
}

void PlayerControls::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press and a left release, both here; dragging out before letting go
    // cancels it.
    const bool click = _pressedOnPicture && event->button() == Qt::LeftButton && rect().contains(event->pos());
    _pressedOnPicture = false;
    if (click && !_live)
        emit pictureClicked();
}

void PlayerControls::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units: 240 gives 2 steps and -120 gives -1. Smaller turns divide to 0
    // and are not added up.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit wheelSteps(steps);
    // Accepted even when no step came of it, so the turn does not pass on to the parent.
    event->accept();
}

bool PlayerControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _volumeBox) {
        if (event->type() == QEvent::Enter)
            _volumeSlider->show();
        else if (event->type() == QEvent::Leave)
            _volumeSlider->hide();
    }
    // The box's events are watched, not consumed: the base result lets them go on to the box.
    return QWidget::eventFilter(watched, event);
}
