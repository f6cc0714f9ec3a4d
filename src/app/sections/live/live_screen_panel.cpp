/*
 * Builds the right-hand preview column: a placeholder, or a scrolled page with the picture, the
 * channel's name and buttons, and its guide. The panel keeps no channel or guide list of its own;
 * its owner pushes state in through showChannel, setPreviewing, setDown and setGuide, and each
 * call rewrites the widgets. User input goes the other way: clicks on the overlay, the buttons and
 * Enter on the body all end in the panel's signals, which leave the decision to the owner. Over
 * the picture the layers are stacked as surface, channel-down notice, overlay, so the overlay gets
 * the mouse.
 */
#include "sections/live/live_screen_panel.h"

#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/cards.h"
#include "ui/channel_down.h"
#include "ui/common.h"
#include "ui/guide_card.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QGraphicsOpacityEffect>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <algorithm>

namespace live_screen {

namespace {

constexpr int margin = 22;
constexpr qreal gradientHeight = 96;

} // namespace

// ---- play button

PlayButton::PlayButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

// Focus shows as a ring, and hover or press as a fully opaque disc instead of 85%.
void PlayButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px inset leaves room for the focus ring: its pen is centred on the edge of the
    // ellipse, so 1 px of it falls outside the box and would otherwise be clipped by the widget.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(hasFocus() ? QPen(Brand::color(Brand::cyan), 2) : Qt::NoPen);
    p.setBrush(Brand::color(Brand::accent, _hovered || isDown() ? 1.0 : 0.85));
    p.drawEllipse(box);
    Icon::paint(p, box, Icon::playArrow, Brand::color(Brand::text), glyphPx);
}

void PlayButton::enterEvent(QEnterEvent* e)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}

void PlayButton::leaveEvent(QEvent* e)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

// ---- overlay

VideoOverlay::VideoOverlay(QWidget* parent)
    : Hoverable(parent), _play(new PlayButton(this)),
      _fullscreen(new TextButton(QStringLiteral("Pantalla completa"), this)),
      _opacity(new QGraphicsOpacityEffect(_fullscreen)), _fadeAnim(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    _fullscreen->setGlyph(Icon::fullscreen);
    _fullscreen->setScrim(true);
    _fullscreen->setObjectName(QStringLiteral("fullscreen"));
    // The button starts both transparent and hidden, which matches a fade of 0 until the first
    // highlight change.
    _opacity->setOpacity(0);
    _fullscreen->setGraphicsEffect(_opacity);
    _fullscreen->hide();
    _fadeAnim->setDuration(fadeMs);
    // Each animation step drives three things from one value: the button's opacity, whether it is
    // shown at all, and the shade in paintContent. At 0 the button is hidden and not just
    // transparent, since a transparent widget would still take clicks meant for the picture.
    connect(_fadeAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _fade = v.toReal();
        _opacity->setOpacity(_fade);
        _fullscreen->setVisible(_fade > 0);
        update();
    });
    connect(this, &Hoverable::highlightChanged, this, [this](bool on) {
        _fadeAnim->stop();
        // Starting from the current fade and not from 0 or 1 keeps a quick leave and return
        // smooth: leaving at 0.4 fades from 0.4 down to 0, without a jump.
        _fadeAnim->setStartValue(_fade);
        _fadeAnim->setEndValue(on ? 1.0 : 0.0);
        _fadeAnim->start();
    });
}

// Paints the shade first and the corners last, so that the bottom corners hide the ends of the
// shade too.
void VideoOverlay::paintContent(QPainter& p, qreal)
{
    const QRectF box = rect();
    if (_fade > 0) {
        QLinearGradient shade(0, box.bottom() - gradientHeight, 0, box.bottom());
        shade.setColorAt(0, Brand::withAlpha(Brand::black, 0));
        // The shade's strongest alpha follows the fade: halfway through, at 0.5, the bottom edge
        // has alpha 85 of 255.
        shade.setColorAt(1, Brand::withAlpha(Brand::black, int(170 * _fade)));
        p.fillRect(QRectF(box.left(), box.bottom() - gradientHeight, box.width(), gradientHeight), shade);
    }
    // The picture is a plain rectangle under us: round it by covering its corners.
    QPainterPath outside;
    outside.addRect(box);
    QPainterPath inside;
    inside.addRoundedRect(box, VideoArea::radius, VideoArea::radius);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle minus the rounded rectangle leaves just the four corners. They are filled with
    // the page's background colour, so the rounding holds only while the panel lies on that
    // colour.
    p.fillPath(outside.subtracted(inside), Brand::color(Brand::background));
}

void VideoOverlay::resizeEvent(QResizeEvent* e)
{
    Hoverable::resizeEvent(e);
    _place();
}

// Neither button is in a layout, so both are placed by hand on each resize. The full-screen button
// takes its size hint and sits 14 px from the right and 12 px from the bottom: with a hint of 150
// x 36 in a 400 x 225 overlay it lands at 236, 177.
void VideoOverlay::_place()
{
    _play->move((width() - _play->width()) / 2, (height() - _play->height()) / 2);
    const QSize hint = _fullscreen->sizeHint();
    _fullscreen->setGeometry(width() - hint.width() - 14, height() - hint.height() - 12, hint.width(), hint.height());
}

// ---- video area

VideoArea::VideoArea(QWidget* parent)
    : QWidget(parent), _down(new ChannelDownOverlay(true, this)), _overlay(new VideoOverlay(this))
{
    _down->hide();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the column's layout ask for a height that depends on the width, so the picture keeps
    // its shape as the panel is resized.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes the video widget in as a child filling the area. Null just forgets the current surface; it
// is neither deleted nor hidden here. Changing a widget's parent hides it in Qt, and this method
// does not show it again.
void VideoArea::setSurface(QWidget* surface)
{
    _surface = surface;
    if (!surface)
        return;
    surface->setParent(this);
    surface->setGeometry(rect());
    // A newly adopted child lands on top of its siblings, so both layers are raised again. The
    // overlay goes last: under the surface it would get no clicks and could not round the corners.
    _down->raise();
    _overlay->raise();
}

void VideoArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::black));
    p.drawRoundedRect(rect(), radius, radius);
}

void VideoArea::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (_surface)
        _surface->setGeometry(rect());
    _down->setGeometry(rect());
    _overlay->setGeometry(rect());
}

// ---- body

PanelBody::PanelBody(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

// Return and the keypad's Enter both count. Auto-repeats are accepted but emit nothing, so holding
// the key asks for full screen once and the repeats do not travel on to a parent widget.
void PanelBody::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        if (!e->isAutoRepeat())
            emit enterPressed();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- panel

PreviewPanel::PreviewPanel(ImageCache* images, QWidget* parent)
    : QWidget(parent), _stack(new QStackedWidget(this)),
      _placeholder(new EmptyState(
          Icon::liveTv, QStringLiteral("Elige un canal para verlo aquí.\nDoble clic para pantalla completa."))),
      _scroll(new QScrollArea), _body(new PanelBody), _video(new VideoArea),
      _logo(new ChannelLogo(images, QString(), QString(), 56)), _name(new QLabel), _number(new QLabel),
      _favourite(new OutlinedButton(QStringLiteral("Favorito"))), _watch(new FilledButton(QStringLiteral("Ver"))),
      _guideBox(new QWidget), _guideLayout(new QVBoxLayout(_guideBox))
{
    // The widgets created above without a parent get one here, as the stack, the scroll area and
    // the layouts take them in; from then on the panel's widget tree deletes them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_stack);
    _stack->addWidget(_placeholder);
    _stack->addWidget(_scroll);

    setUpVerticalScroll(_scroll);
    _scroll->setWidget(_body);

    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(_video);
    column->addSpacing(18);

    // The buttons stand beside the name while it fits on one line there, and
    // under it otherwise, so that a long name never breaks into a column.
    _info = new QGridLayout;
    _info->setContentsMargins(0, 0, 0, 0);
    _info->setHorizontalSpacing(14);
    _info->setVerticalSpacing(14);
    _info->addWidget(_logo, 0, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name->setFont(brandFont(Brand::TextPx::heading, QFont::ExtraBold));
    _name->setWordWrap(true);
    _name->setTextFormat(Qt::PlainText); // a channel's name is the server's text
    _name->setObjectName(QStringLiteral("channelName"));
    QPalette white = _name->palette();
    white.setColor(QPalette::WindowText, Brand::color(Brand::text));
    _name->setPalette(white);
    _number->setFont(brandFont(Brand::TextPx::body));
    _number->setObjectName(QStringLiteral("channelNumber"));
    _number->setTextFormat(Qt::PlainText);
    QPalette muted = _number->palette();
    muted.setColor(QPalette::WindowText, Brand::color(Brand::muted));
    _number->setPalette(muted);
    texts->addWidget(_name);
    texts->addWidget(_number);
    _info->addLayout(texts, 0, 1);
    // The name's column takes the spare width, which pushes the buttons to the right edge while
    // they stand beside it.
    _info->setColumnStretch(1, 1);
    _buttons = new QWidget;
    auto* buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(14);
    buttons->addWidget(_favourite);
    _watch->setGlyph(Icon::fullscreen);
    buttons->addWidget(_watch);
    _info->addWidget(_buttons, 0, 2, Qt::AlignVCenter);
    column->addLayout(_info);
    column->addSpacing(22);

    column->addWidget(new SectionTitle(QStringLiteral("Guía de programación")));
    column->addSpacing(10);
    _guideLayout->setContentsMargins(0, 0, 0, 0);
    _guideLayout->setSpacing(10);
    column->addWidget(_guideBox);
    column->addStretch(1);
    // A long guide brings the bar; its room is kept while it is away, so the
    // picture and the buttons never move by its width.
    _scroll->verticalScrollBar()->installEventFilter(this);
    // Sets the first margins, before the bar has sent any show or hide event.
    _keepBarRoom();

    VideoOverlay* overlay = _video->overlay();
    // Clicks on the picture do not take the focus by themselves; the panel
    // takes it so that Enter goes full screen from there.
    connect(overlay, &Hoverable::tapped, this, [this] {
        _body->setFocus(Qt::MouseFocusReason);
        if (!_previewing)
            emit previewRequested();
    });
    connect(overlay, &Hoverable::doubleTapped, this, [this] {
        _body->setFocus(Qt::MouseFocusReason);
        emit fullscreenRequested();
    });
    connect(overlay->playButton(), &QAbstractButton::clicked, this, &PreviewPanel::previewRequested);
    connect(overlay->fullscreenButton(), &QAbstractButton::clicked, this, &PreviewPanel::fullscreenRequested);
    connect(_watch, &QAbstractButton::clicked, this, &PreviewPanel::fullscreenRequested);
    connect(_favourite, &QAbstractButton::clicked, this, &PreviewPanel::favouriteToggled);
    connect(_body, &PanelBody::enterPressed, this, &PreviewPanel::fullscreenRequested);
    showChannel(std::nullopt, false);
}

// No channel switches to the placeholder and leaves the old texts in place behind it. A channel
// number of 0 or less hides the number line instead of printing it.
void PreviewPanel::showChannel(const std::optional<LiveChannel>& channel, bool favourite)
{
    if (!channel) {
        _stack->setCurrentWidget(_placeholder);
        return;
    }
    _stack->setCurrentWidget(_scroll);
    const QString name = channel->name().toString();
    _logo->setChannel(channel->streamIcon().toString(), name);
    _name->setText(name);
    _number->setText(channel->num() > 0 ? QStringLiteral("Canal %1").arg(channel->num()) : QString());
    _number->setVisible(channel->num() > 0);
    _favourite->setText(favourite ? QStringLiteral("En favoritos") : QStringLiteral("Favorito"));
    _favourite->setGlyph(favourite ? Icon::star : Icon::starOutline, Brand::color(Brand::amber));
    // Must follow both text changes: the name's length and the favourite button's label each
    // affect whether everything fits on one line.
    _placeButtons();
}

// Reads the position from the grid itself, so no separate flag can disagree with it: row 1 is
// occupied only while the buttons are there.
bool PreviewPanel::buttonsBelowName() const
{
    return _info->itemAtPosition(1, 0) != nullptr;
}

void PreviewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeButtons();
}

// Only watches the bar coming and going; the event is passed on and never swallowed.
bool PreviewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        _keepBarRoom();
    return QWidget::eventFilter(watched, event);
}

void PreviewPanel::_keepBarRoom()
{
    const QScrollBar* bar = _scroll->verticalScrollBar();
    // Visibility is asked relative to the scroll area, so a hidden section or the placeholder page
    // does not count as the bar being away. With a bar 10 px wide the right margin is 22 while it
    // shows and 32 while it is hidden.
    const int room = bar->isVisibleTo(_scroll) ? 0 : bar->sizeHint().width();
    _body->layout()->setContentsMargins(margin, margin, margin + room, margin);
}

int PreviewPanel::contentWidth() const
{
    return _body->contentsRect().width() - _body->layout()->contentsMargins().left() -
           _body->layout()->contentsMargins().right();
}

// Works from the panel's full width and always subtracts the bar's, so the bar appearing cannot
// move the buttons. For a panel of 600 with a bar of 10, a logo of 56 and buttons of 220, inner is
// 546 and beside is 546 - 56 - 28 - 220 = 242: a name of 242 px stays beside them, one of 243
// sends them below.
void PreviewPanel::_placeButtons()
{
    const int inner = width() - 2 * margin - _scroll->verticalScrollBar()->sizeHint().width();
    const int beside = inner - _logo->width() - 2 * _info->horizontalSpacing() - _buttons->sizeHint().width();
    // Measures the whole name as a single line, not the label's present width, which already
    // depends on where the buttons are.
    const bool below = QFontMetrics(_name->font()).horizontalAdvance(_name->text()) > beside;
    // Runs on every resize, so the grid is touched only when the answer changes.
    if (below == buttonsBelowName())
        return;
    _info->removeWidget(_buttons);
    if (below)
        _info->addWidget(_buttons, 1, 0, 1, 3, Qt::AlignLeft);
    else
        _info->addWidget(_buttons, 0, 2, Qt::AlignVCenter);
}

// Stopping the preview also clears the channel-down notice, while starting one leaves it as it is.
void PreviewPanel::setPreviewing(bool previewing)
{
    _previewing = previewing;
    _video->overlay()->playButton()->setVisible(!previewing);
    if (!previewing)
        setDown(false);
}

void PreviewPanel::setDown(bool down)
{
    _video->channelDown()->setVisible(down);
}

// Replaces whatever the guide box holds with one of three contents: a spinner, a message, or the
// cards. Loading wins, and the list is then ignored. The comparison with now is strict: at 20:00,
// programmes ending at 19:30 and 20:00 are dropped and one ending at 21:00 gets a card.
void PreviewPanel::setGuide(const QList<EpgEntry>& guide, bool loading, const QDateTime& now)
{
    // Taking an item out hands over the layout item but not its widget, so each is disposed of
    // separately. The widgets go later, from the event loop, yet they have already left the
    // layout, so guideCards and the other lookups below no longer find them.
    while (QLayoutItem* item = _guideLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (loading) {
        auto* spinner = new CircularSpinner(32, 3);
        spinner->setObjectName(QStringLiteral("guideSpinner"));
        _guideLayout->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    // A guide whose programmes are all over is no guide either.
    const bool anyLeft = std::any_of(guide.begin(), guide.end(), [&now](const EpgEntry& e) { return e.stop > now; });
    if (!anyLeft) {
        auto* line = new QLabel(QStringLiteral("Este canal no tiene guía disponible."));
        line->setObjectName(QStringLiteral("guideMessage"));
        line->setFont(brandFont(Brand::TextPx::body));
        QPalette muted = line->palette();
        muted.setColor(QPalette::WindowText, Brand::color(Brand::muted));
        line->setPalette(muted);
        _guideLayout->addWidget(line);
        return;
    }
    for (const EpgEntry& entry : guide)
        if (entry.stop > now)
            _guideLayout->addWidget(new GuideCard(entry, now));
    // New cards would otherwise paint once at their default size before the
    // posted layout pass gives them the column's width.
    _body->layout()->activate();
}

// Null while a channel is shown, even though the widget still exists in the stack.
EmptyState* PreviewPanel::placeholder() const
{
    return _stack->currentWidget() == _placeholder ? _placeholder : nullptr;
}

QList<GuideCard*> PreviewPanel::guideCards() const
{
    QList<GuideCard*> out;
    for (int i = 0; i < _guideLayout->count(); ++i)
        if (auto* card = qobject_cast<GuideCard*>(_guideLayout->itemAt(i)->widget()))
            out << card;
    return out;
}

// Empty unless the guide box currently holds the no-guide line.
QString PreviewPanel::guideMessage() const
{
    for (int i = 0; i < _guideLayout->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(_guideLayout->itemAt(i)->widget()))
            return label->text();
    return {};
}

bool PreviewPanel::guideSpinnerShown() const
{
    for (int i = 0; i < _guideLayout->count(); ++i)
        if (qobject_cast<CircularSpinner*>(_guideLayout->itemAt(i)->widget()))
            return true;
    return false;
}

} // namespace live_screen
