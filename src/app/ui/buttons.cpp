/*
 * Paints the application's push buttons by hand on top of QAbstractButton. The base class measures
 * and draws icon and text and handles hover, focus and the Return key, while each kind of button
 * supplies the background drawn beneath. Hover is a number from 0 to 1 moved by an animation, and
 * the backgrounds blend their colours with it. There are two waiting states, and both disable the
 * button: setWorking() draws a progress ring in the icon's place and keeps the label, while a
 * filled button's setBusy() hides the content behind a spinner.
 */
#include "ui/buttons.h"

#include "ui/brand_theme.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

namespace {

// Measuring and painting both count on this square for an icon and on the gap beside it, so the
// two must use the same constants or labels get cut.
constexpr int glyphPx = 20;
constexpr int iconGap = 10;
constexpr int hoverMs = 140;

// Blends all four channels, alpha included: 0 gives a, 1 gives b and 0.5 the middle. The amount is
// not clamped, so callers must keep it between 0 and 1.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QPainterPath rounded(const QRectF& box, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

} // namespace

BrandButton::BrandButton(const QString& text, QSize padding, int textPx, int weight, QWidget* parent)
    : QAbstractButton(parent), _padding(padding), _foreground(Brand::color(Brand::text)),
      _hoverAnim(new QVariantAnimation(this))
{
    setText(text);
    setFont(brandFont(textPx, weight));
    setCursor(Qt::PointingHandCursor);
    // Clicking does not take the focus from where the user is typing.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    _hoverAnim->setDuration(hoverMs);
    _hoverAnim->setEasingCurve(QEasingCurve::OutCubic);
    // Each step of the animation stores the amount and asks for a repaint; painting itself changes
    // nothing.
    connect(_hoverAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _hover = v.toReal();
        update();
    });
}

// With an invalid colour the glyph is drawn in the button's foreground, and so fades with the text
// when disabled. The geometry is updated because an icon widens the size hint.
void BrandButton::setGlyph(char16_t glyph, const QColor& color)
{
    _glyph = glyph;
    _glyphColor = color;
    updateGeometry();
    update();
}

// While one is set, this painter takes precedence over the glyph.
void BrandButton::setIconPainter(IconPainter painter)
{
    _iconPainter = std::move(painter);
    updateGeometry();
    update();
}

void BrandButton::setWorking(bool working)
{
    if (working == isWorking())
        return;
    // Ending the work enables the button whatever its state was before, so a caller that wants it
    // disabled must say so again afterwards.
    setEnabled(!working);
    if (working) {
        // The ring is drawn from the clock, so the ticker has nothing to do but ask for repaints;
        // deleting it below ends them.
        _working = new FrameTicker([this] { update(); }, this);
        _working->start();
    } else {
        delete _working;
        _working = nullptr;
    }
    updateGeometry();
    update();
}

void BrandButton::setForeground(const QColor& color)
{
    _foreground = color;
    update();
}

// Layouts ask for heightForWidth() only when the size policy says that the height depends on the
// width, so the flag alone would not be enough.
void BrandButton::setWordWrap(bool on)
{
    _wordWrap = on;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    updateGeometry();
}

QRectF BrandButton::_wrappedText(qreal width) const
{
    // With a width of 200, a padding of 20 and an icon, 200 - 40 - 30 leaves 130 for the text. The
    // rectangle below is at least 1 wide, and its height of 10000 stands for no limit.
    const qreal room = width - 2 * _padding.width() - (_hasIcon() ? glyphPx + iconGap : 0);
    return QFontMetricsF(font()).boundingRect(QRectF(0, 0, qMax<qreal>(room, 1), 10000),
                                              Qt::TextWordWrap | Qt::AlignCenter, text());
}

int BrandButton::heightForWidth(int width) const
{
    const qreal textHeight = _wordWrap ? _wrappedText(width).height() : QFontMetricsF(font()).height();
    return qCeil(qMax<qreal>(textHeight, _hasIcon() ? glyphPx : 0)) + 2 * _padding.height();
}

// For a filled button with padding 22 by 16, a text 80.2 wide counts as 81; an icon with its gap
// adds 30 and the padding 44, which makes 155. An icon without text adds no gap.
QSize BrandButton::sizeHint() const
{
    // Measured as the painter lays it out (fractional advances), rounded up,
    // or a label could come out a pixel short and lose its last letter.
    const QFontMetricsF fm(font());
    const bool icon = _hasIcon();
    int w = qCeil(fm.horizontalAdvance(text()));
    if (icon)
        w += glyphPx + (text().isEmpty() ? 0 : iconGap);
    const int h = qMax(qCeil(fm.height()), icon ? glyphPx : 0);
    return {w + 2 * _padding.width(), h + 2 * _padding.height()};
}

// Lets a layout shrink a long label, which is then cut with an ellipsis. With a padding of 22 the
// limit is 44 + 20 + 40 = 104; a button whose hint is smaller keeps its hint.
QSize BrandButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return {qMin(hint.width(), 2 * _padding.width() + glyphPx + 40), hint.height()};
}

void BrandButton::paintContent(QPainter& p, const QRectF& box, const QColor& foreground)
{
    const QFontMetricsF fm(font());
    const bool icon = _hasIcon();
    auto paintIcon = [&](qreal x) {
        const QRectF iconBox(x, box.center().y() - glyphPx / 2.0, glyphPx, glyphPx);
        // The progress ring comes before a custom painter, and that before the glyph. The ring is
        // inset by 2 px to stay inside the icon's square.
        if (_working)
            paintCircularProgress(p, iconBox.adjusted(2, 2, -2, -2), 2, foreground, animationClockMs());
        else if (_iconPainter)
            _iconPainter(p, iconBox);
        else
            Icon::paint(p, iconBox, _glyph, _glyphColor.isValid() ? _glyphColor : foreground, glyphPx);
    };
    // Wrapping is used only when the text does not fit on one line; a short label on a wrapping
    // button takes the ordinary path below.
    if (_wordWrap &&
        fm.horizontalAdvance(text()) > box.width() - 2 * _padding.width() - (icon ? glyphPx + iconGap : 0)) {
        const QRectF block = _wrappedText(box.width());
        // Icon and text block are centred together as one unit, not the text alone.
        const qreal w = block.width() + (icon ? glyphPx + iconGap : 0);
        qreal x = box.center().x() - w / 2;
        if (icon) {
            paintIcon(x);
            x += glyphPx + iconGap;
        }
        p.setFont(font());
        p.setPen(foreground);
        p.drawText(QRectF(x, box.center().y() - block.height() / 2, block.width(), block.height()),
                   Qt::TextWordWrap | Qt::AlignCenter, text());
        return;
    }
    const qreal room = box.width() - 2 * _padding.width() - (icon ? glyphPx + iconGap : 0);
    // The label is cut first and measured afterwards, so what is centred is the text really shown.
    // Room below zero counts as zero.
    const QString label = fm.elidedText(text(), Qt::ElideRight, qMax<qreal>(room, 0));
    qreal w = fm.horizontalAdvance(label);
    if (icon)
        w += glyphPx + (label.isEmpty() ? 0 : iconGap);
    qreal x = box.center().x() - w / 2;
    if (icon) {
        paintIcon(x);
        x += glyphPx + iconGap;
    }
    if (!label.isEmpty()) {
        p.setFont(font());
        p.setPen(foreground);
        // The rectangle runs on to the button's right edge, past the measured width, so rounding
        // cannot clip the last letter.
        p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void BrandButton::paintFocusRing(QPainter& p, const QRectF& box, qreal radius)
{
    if (!focusRingShown())
        return;
    p.setPen(QPen(Brand::color(Brand::cyan, 0.9), 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 px wide on a path moved in by 1 px stays just inside the box, and the radius shrinks
    // by the same pixel to follow the corner.
    p.drawPath(rounded(box.adjusted(1, 1, -1, -1), radius - 1));
}

void BrandButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect());
    paintBackground(p, box, _hover);
    QColor fg = _foreground;
    // Halves the opacity the colour already has: 0.8 becomes 0.4. A glyph with a colour of its own
    // is not dimmed by this.
    if (!isEnabled())
        fg.setAlphaF(fg.alphaF() * 0.5);
    paintContent(p, box, fg);
}

void BrandButton::enterEvent(QEnterEvent* e)
{
    _animateHover(true);
    QAbstractButton::enterEvent(e);
}

void BrandButton::leaveEvent(QEvent* e)
{
    _animateHover(false);
    QAbstractButton::leaveEvent(e);
}

void BrandButton::focusInEvent(QFocusEvent* e)
{
    // The ring belongs to keyboard navigation, so focus that arrives by a click or from code does
    // not show it.
    _focusRing = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(e);
    update();
}

void BrandButton::focusOutEvent(QFocusEvent* e)
{
    _focusRing = false;
    QAbstractButton::focusOutEvent(e);
    update();
}

void BrandButton::keyPressEvent(QKeyEvent* e)
{
    // QAbstractButton answers to the space bar by itself; this adds Return. animateClick() shows
    // the button pressed before it emits clicked. The early return keeps the key from the base
    // class, also when the button is disabled.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void BrandButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The highlight fades when the button is disabled under the pointer, and returns on
        // enabling if the pointer is still there, as no new enter event may come.
        if (!isEnabled())
            _animateHover(false);
        else if (underMouse())
            _animateHover(true);
    }
    QAbstractButton::changeEvent(e);
}

void BrandButton::_animateHover(bool on)
{
    const qreal target = on && isEnabled() ? 1.0 : 0.0;
    // Both sides are raised by 1 because qFuzzyCompare is not usable against zero. A running
    // animation is not skipped, since it may be passing the target on its way elsewhere.
    if (qFuzzyCompare(_hover + 1, target + 1) && _hoverAnim->state() != QAbstractAnimation::Running)
        return;
    _hoverAnim->stop();
    // Starts from the amount now on screen, so a pointer that leaves at 0.4 fades from 0.4 to 0
    // without a jump.
    _hoverAnim->setStartValue(_hover);
    _hoverAnim->setEndValue(target);
    _hoverAnim->start();
}

FilledButton::FilledButton(const QString& text, QWidget* parent)
    : BrandButton(text, {22, 16}, Brand::TextPx::field, QFont::Bold, parent),
      _spinner(new CircularSpinner(22, 2.5, this))
{
    _spinner->setColor(Brand::color(Brand::text));
    _spinner->hide();
}

// The button has no parent yet, so the caller owns it until it is placed in a layout or a widget.
FilledButton* whatsAppButton(const QString& text)
{
    auto* button = new FilledButton(text);
    button->setFill(Brand::whatsApp);
    button->setIconPainter(
        [](QPainter& p, const QRectF& box) { Icon::paintWhatsApp(p, box, Brand::color(Brand::white)); });
    return button;
}

void FilledButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    // The painter needs this flag besides the enabled state, to tell a busy button from one that
    // is merely disabled.
    _busy = busy;
    setEnabled(!busy);
    _spinner->setVisible(busy);
    update();
}

void FilledButton::paintBackground(QPainter& p, const QRectF& box, qreal hover)
{
    // A fill of zero means that none was set, and the accent colour is used.
    const QRgb base = _fill ? _fill : Brand::accent;
    QColor fill = Brand::color(base);
    // Being disabled is tested before the pressed state and hover. A busy button keeps 70% of its
    // colour and another disabled one 35%. The accent has its own pressed and hover colours; a
    // custom fill derives them by darkening or lightening.
    if (!isEnabled())
        fill = _busy ? Brand::color(base, 0.7) : Brand::color(base, 0.35);
    else if (isDown())
        fill = _fill ? fill.darker(125) : mix(fill, Brand::color(Brand::accentDark), 0.45);
    else
        fill = _fill ? mix(fill, fill.lighter(112), hover) : mix(fill, Brand::color(Brand::accentHover), hover);
    p.fillPath(rounded(box, Brand::buttonRadius), fill);
    paintFocusRing(p, box, Brand::buttonRadius);
}

void FilledButton::paintEvent(QPaintEvent* e)
{
    // While busy only the background is drawn here, and the spinner, a child widget, appears above
    // it. The size hint does not depend on this state, so the button keeps its size.
    if (!_busy) {
        BrandButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, QRectF(rect()), 0);
}

void FilledButton::resizeEvent(QResizeEvent*)
{
    // QRect::center() rounds down, which the -1 makes up for: in a width of 100 the centre is 49,
    // and a spinner of 22 goes to 49 - 10 = 39, leaving 39 px on both sides.
    _spinner->move(rect().center() - QPoint(_spinner->width() / 2 - 1, _spinner->height() / 2 - 1));
}

OutlinedButton::OutlinedButton(const QString& text, QWidget* parent)
    : BrandButton(text, {20, 16}, Brand::TextPx::field, QFont::DemiBold, parent)
{}

void OutlinedButton::paintBackground(QPainter& p, const QRectF& box, qreal hover)
{
    const QPainterPath path = rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), Brand::buttonRadius);
    // A press counts as full strength even without hover, as when a key is used: it gives 26,
    // while hovering halfway gives 14 * 0.5 = 7.
    if (hover > 0 || isDown())
        p.fillPath(path, Brand::withAlpha(Brand::white, int((isDown() ? 26 : 14) * qMax(hover, isDown() ? 1.0 : 0.0))));
    p.setPen(QPen(mix(Brand::color(Brand::line), Brand::color(Brand::muted, 0.6), hover), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    paintFocusRing(p, box, Brand::buttonRadius);
}

TextButton::TextButton(const QString& text, QWidget* parent)
    : BrandButton(text, {8, 10}, Brand::TextPx::body, QFont::Medium, parent)
{
    setForeground(Brand::color(Brand::muted));
}

void TextButton::paintBackground(QPainter& p, const QRectF& box, qreal hover)
{
    // A press goes beyond full hover, so the white wash is int(12 * 1.4) = 16 instead of 12. The
    // scrim's part is limited to 1 and ends at 190 + 40 = 230.
    const qreal amount = isDown() ? 1.4 : hover;
    if (_scrim)
        p.fillPath(rounded(box, 10), Brand::withAlpha(Brand::black, 190 + int(40 * std::min(amount, 1.0))));
    if (amount > 0)
        p.fillPath(rounded(box, 10), Brand::withAlpha(Brand::white, int(12 * amount)));
    paintFocusRing(p, box, 10);
}

// With no text and no padding the content is the glyph alone, centred in a fixed square, so the
// size hint plays no part.
IconButton::IconButton(char16_t glyph, int diameter, QWidget* parent)
    : BrandButton(QString(), {0, 0}, Brand::TextPx::body, QFont::Normal, parent), _diameter(diameter)
{
    setGlyph(glyph);
    setForeground(Brand::color(Brand::muted));
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::TabFocus);
}

void IconButton::paintBackground(QPainter& p, const QRectF& box, qreal hover)
{
    // Pressing gives int(16 * 1.6) = 25 against 16 at full hover.
    const qreal amount = isDown() ? 1.6 : hover;
    if (amount > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::withAlpha(Brand::white, int(16 * amount)));
        p.drawEllipse(box);
    }
    // Draws its own ring because the shared one follows a rounded rectangle, while this background
    // is a circle.
    if (focusRingShown()) {
        p.setPen(QPen(Brand::color(Brand::cyan, 0.9), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
}
