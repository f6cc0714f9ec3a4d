/*
 * Draws the box, the moving label, the icon and sometimes the hint, and leaves editing to a
 * transparent QLineEdit placed inside the box. Two animated numbers from 0 to 1, _float and
 * _focus, drive the look: paintEvent derives the label's place and size, the colours and the
 * border from them. Focus changes, text changes and the end of the label's animation lead to
 * _sync, which picks the targets and decides who shows the hint. Geometry is separate:
 * _layoutChildren has to run after a change of the width, the icon or the trailing widget.
 */
#include "ui/text_field.h"

#include "ui/brand_theme.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int padding = 16;
constexpr int defaultIconPx = 22;
constexpr int iconGap = 12;
constexpr int defaultTextPx = Brand::TextPx::field;
constexpr int floatPx = Brand::TextPx::caption;
constexpr int animMs = 160;

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

void animateTo(QVariantAnimation* anim, qreal from, qreal to)
{
    // Already on its way there: a restart would begin the 160 ms anew, and _sync comes here with
    // every character typed.
    if (anim->state() == QAbstractAnimation::Running && anim->endValue().toReal() == to)
        return;
    // Stopped before the comparison, so that a run towards the other end does not go on when the
    // value is already right.
    anim->stop();
    // qFuzzyCompare is relative and useless against 0, hence the shift by 1.
    if (qFuzzyCompare(from + 1, to + 1))
        return;
    // Starting from the current value lets a label turned back midway continue from where it is.
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->start();
}

} // namespace

TextField::TextField(const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _textPx(defaultTextPx), _iconPx(defaultIconPx), _edit(new QLineEdit(this)),
      _floatAnim(new QVariantAnimation(this)),
      _focusAnim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    // Focus given to the field lands on the line edit, so this widget gets no focus events of its
    // own; the event filter below catches them there.
    setFocusProxy(_edit);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    _edit->setFrame(false);
    _edit->setFont(brandFont(_textPx));
    _edit->setTextMargins(0, 0, 0, 0);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; "
                                        "lineedit-password-character: 8226; }")
                             .arg(cssColor(Brand::text)));
    _edit->setAccessibleName(label);
    _edit->installEventFilter(this);

    for (auto* anim : {_floatAnim, _focusAnim}) {
        anim->setDuration(animMs);
        anim->setEasingCurve(QEasingCurve::OutCubic);
    }
    connect(_floatAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _float = v.toReal();
        update();
    });
    connect(_focusAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _focus = v.toReal();
        update();
    });
    // The hint waits for the label to arrive, and nothing else would call _sync at that moment.
    connect(_floatAnim, &QVariantAnimation::finished, this, [this] { _sync(); });
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        _sync();
        emit textChanged(t);
    });
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
    _sync();
}

QString TextField::text() const
{
    return _edit->text();
}
void TextField::setText(const QString& text)
{
    _edit->setText(text);
}

void TextField::setHint(const QString& hint)
{
    _hint = hint;
    _sync();
}

void TextField::setLeadingIcon(char16_t glyph)
{
    _icon = glyph;
    _layoutChildren();
    update();
}

void TextField::setTrailingWidget(QWidget* widget)
{
    // The field owns its trailing widget, so the earlier one is deleted here; null just removes
    // it.
    delete _trailing;
    _trailing = widget;
    if (_trailing) {
        _trailing->setParent(this);
        // Otherwise it would take over the field's text cursor.
        _trailing->setCursor(Qt::ArrowCursor);
        // A child added to a parent that is already visible stays hidden until shown.
        _trailing->show();
    }
    _layoutChildren();
}

void TextField::setMasked(bool masked)
{
    _edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // The hints ask the input method not to store or predict a masked text; the echo mode only
    // changes what is drawn.
    _edit->setInputMethodHints(masked ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                      : Qt::ImhNone);
}

bool TextField::isMasked() const
{
    return _edit->echoMode() == QLineEdit::Password;
}

QSize TextField::sizeHint() const
{
    return {320, boxHeight + labelOverhang};
}
QSize TextField::minimumSizeHint() const
{
    return {160, boxHeight + labelOverhang};
}

QRectF TextField::_box() const
{
    // The half pixels put the centre of a one-pixel pen in the middle of a pixel, so the resting
    // border is sharp.
    return QRectF(0.5, labelOverhang + 0.5, width() - 1.0, boxHeight - 1.0);
}

qreal TextField::_textLeft() const
{
    // With the default icon the text starts at 14 + 22 + 12 = 48, without one at 16.
    return _icon ? 14 + _iconPx + iconGap : padding;
}

void TextField::_layoutChildren()
{
    const int top = labelOverhang;
    int right = width() - padding;
    if (_trailing) {
        const QSize s = _trailing->sizeHint();
        // In a field 320 wide, a trailing widget of 40 starts at 272 and the text ends at 268.
        right = width() - 8 - s.width();
        _trailing->setGeometry(right, top + (boxHeight - s.height()) / 2, s.width(), s.height());
        right -= 4;
    }
    const int left = int(_textLeft());
    const int editHeight = 26;
    _edit->setGeometry(left, top + (boxHeight - editHeight) / 2, qMax(0, right - left), editHeight);
}

void TextField::_sync()
{
    // Content alone keeps the label up, or it would sink onto the text when the focus leaves.
    const bool floated = _edit->hasFocus() || !_edit->text().isEmpty();
    animateTo(_floatAnim, _float, floated ? 1.0 : 0.0);
    animateTo(_focusAnim, _focus, _edit->hasFocus() ? 1.0 : 0.0);
    // The hint only shows once the label has moved out of its way; a field
    // without a label shows it whenever it is empty.
    const bool hintShown = _label.isEmpty() || (floated && _floatAnim->state() != QAbstractAnimation::Running);
    // A centred QLineEdit hides its placeholder while it has the focus, which
    // is exactly when the hint is due: the field draws it then.
    const bool centred = _edit->alignment() & Qt::AlignHCenter;
    _edit->setPlaceholderText(hintShown && !centred ? _hint : QString());
    // QLineEdit hides its placeholder over text by itself; the hint the field draws has to check
    // for that here.
    _paintHint = hintShown && centred && _edit->text().isEmpty() && !_hint.isEmpty();
    update();
}

void TextField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = _box();
    const qreal radius = Brand::fieldRadius;
    const bool enabled = isEnabled();

    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, Brand::color(Brand::panel, enabled ? 1.0 : 0.6));

    // Label geometry: resting at the text's place, floating on the top border.
    const QFont labelFont = brandFont(_textPx);
    const QFontMetricsF fm(labelFont);
    // From 1 at rest to the caption size when floated: 12 / 15 = 0.8 with the default sizes, 0.9
    // halfway.
    const qreal scale = 1.0 - _float * (1.0 - qreal(floatPx) / _textPx);
    const qreal restX = _textLeft(), floatX = padding - 2;
    const qreal labelX = restX + (floatX - restX) * _float;
    const qreal restCenter = box.center().y(), floatCenter = box.top();
    const qreal labelCenter = restCenter + (floatCenter - restCenter) * _float;
    const qreal labelWidth = fm.horizontalAdvance(_label) * scale;

    // Border, with a gap where the floated label crosses it.
    const QColor idle = mix(Brand::color(Brand::line), Brand::color(Brand::muted, 0.55), _hovered ? 0.5 : 0.0);
    // The focus colour is mixed in last, so at full focus hovering makes no difference.
    const QColor border = mix(idle, Brand::color(Brand::accent), _focus);
    const qreal borderWidth = 1.0 + _focus;
    p.save();
    if (_float > 0.01 && !_label.isEmpty()) {
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath gap;
        // The gap opens with _float and reaches only 3 pixels into the box, so the side and bottom
        // borders stay whole. It leaves 4 pixels on either side of the label.
        gap.addRect(QRectF(labelX - 4, 0, (labelWidth + 8) * _float, box.top() + 3));
        p.setClipPath(clip.subtracted(gap));
    }
    QPainterPath outline;
    // The border thickens inwards: at full focus it is 2 wide and moved in by 0.5, so its outer
    // edge stays on the widget's edge and is not cut off.
    const qreal inset = (borderWidth - 1.0) / 2;
    outline.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    // Also drops the clip, which would otherwise swallow the label drawn in the gap.
    p.restore();

    if (_icon) {
        const QColor iconColor = mix(Brand::color(Brand::muted), Brand::color(Brand::accent), _focus);
        Icon::paint(p, QRectF(14, box.center().y() - _iconPx / 2.0, _iconPx, _iconPx), _icon, iconColor, _iconPx);
    }

    if (!_label.isEmpty()) {
        QColor labelColor = mix(Brand::color(Brand::muted), Brand::color(Brand::accent), _focus * _float);
        if (!enabled)
            labelColor.setAlphaF(0.5);
        p.save();
        // The origin moves to the middle of the label's left edge before scaling, so the label
        // shrinks towards that point.
        p.translate(labelX, labelCenter);
        p.scale(scale, scale);
        p.setFont(labelFont);
        p.setPen(labelColor);
        // Drawing is in unscaled units here, so the room is divided by the scale: (320 - 14 - 16)
        // / 0.8 = 362.5 for a floated label in a field 320 wide.
        const qreal room = (width() - labelX - padding) / scale;
        p.drawText(QRectF(0, -fm.height() / 2, room, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(_label, Qt::ElideRight, room));
        p.restore();
    }

    if (_paintHint) {
        p.setFont(_edit->font());
        p.setPen(Brand::color(Brand::muted, 0.8));
        p.drawText(QRectF(_edit->geometry()), Qt::AlignCenter, _hint);
    }
}

// The box keeps its height whatever the sizes. textPx must not be 0, as paintEvent divides by it.
void TextField::setSizes(int textPx, int iconPx)
{
    _textPx = textPx;
    _iconPx = iconPx;
    _edit->setFont(brandFont(_textPx));
    _layoutChildren();
    update();
}

bool TextField::hintVisible() const
{
    // QLineEdit's own rule for its placeholder.
    const bool centredWithFocus = (_edit->alignment() & Qt::AlignHCenter) && _edit->hasFocus();
    return _paintHint || (!_edit->placeholderText().isEmpty() && _edit->text().isEmpty() && !centredWithFocus);
}

void TextField::resizeEvent(QResizeEvent*)
{
    _layoutChildren();
}

void TextField::mousePressEvent(QMouseEvent* e)
{
    // Presses on the icon, the label or the padding miss the line edit, yet should start typing
    // too.
    _edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

void TextField::enterEvent(QEnterEvent* e)
{
    _hovered = true;
    update();
    QWidget::enterEvent(e);
}

void TextField::leaveEvent(QEvent* e)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(e);
}

void TextField::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(e);
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has already moved the focus when it sends these events, so _sync reads the new
    // hasFocus(). The event itself is only watched and still reaches the line edit.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        _sync();
    return QWidget::eventFilter(watched, event);
}
