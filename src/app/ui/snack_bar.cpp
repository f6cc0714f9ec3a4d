/*
 * Shows a message at the bottom of a window, sliding and fading in and out. show() reuses the
 * window's bar or makes one, _setText() starts the entry and the timer, and the timer runs
 * _dismiss(), which plays the exit and deletes the bar. _shown runs from 0 to 1 and drives both
 * the position in _place() and the opacity in paintEvent(). Each animation starts from its present
 * value, so a bar caught halfway does not jump.
 */
#include "ui/snack_bar.h"

#include "ui/brand_theme.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int margin = 24;
constexpr int padX = 20, padY = 14;
constexpr int minWidth = 320, maxWidth = 620;
constexpr int shadowRoom = 24;
constexpr int radius = 10;
constexpr int slidePx = 16;
constexpr int inMs = 220, outMs = 180;
constexpr int textPx = Brand::TextPx::body;

} // namespace

SnackBar::SnackBar(QWidget* window) : QWidget(window), _timer(new QTimer(this)), _anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(brandFont(textPx, QFont::Medium));
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &SnackBar::_dismiss);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _shown = v.toReal();
        _place();
        update();
    });
    // A child widget is not told when its parent is resized, so the bar watches the window to stay
    // at its bottom.
    window->installEventFilter(this);
}

SnackBar* SnackBar::show(QWidget* window, const QString& text)
{
    QWidget* host = window->window();
    // The object name is how the window's bar is found again, so it must match the one set in the
    // constructor.
    auto* bar = host->findChild<SnackBar*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (!bar)
        bar = new SnackBar(host);
    bar->_setText(text);
    return bar;
}

void SnackBar::_setText(const QString& text)
{
    _text = text;
    _anim->stop();
    // A bar on its way out still has the handler from _dismiss() connected; left in place, it
    // would delete the bar at the end of this entry.
    disconnect(_anim, &QVariantAnimation::finished, this, nullptr);
    _anim->setDuration(inMs);
    _anim->setStartValue(_shown);
    _anim->setEndValue(1.0);
    _place();
    raise();
    // Qualified because the static show() of this class hides the inherited one.
    QWidget::show();
    _anim->start();
    // Starting a running timer again restarts it, so a replacing message gets its full time.
    _timer->start(Brand::snackBarMs);
    setAccessibleName(text);
    update();
}

void SnackBar::_dismiss()
{
    _timer->stop();
    _anim->stop();
    _anim->setDuration(outMs);
    _anim->setStartValue(_shown);
    _anim->setEndValue(0.0);
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        // deleteLater() waits for the event loop; without its name the bar can't be picked up by a
        // show() that comes before then.
        setObjectName(QString());
        hide();
        deleteLater();
    });
    _anim->start();
}

void SnackBar::_place()
{
    QWidget* host = parentWidget();
    const QFontMetrics fm(font());
    const int available = qMax(200, host->width() - 2 * margin);
    const int textWidth = fm.horizontalAdvance(_text);
    // Both bounds are capped by the available width, so the lower never exceeds the upper. In a
    // window 1000 wide, a text of 200 gives 240, raised to 320; in one 300 wide, the box is 252.
    const int boxWidth = qBound(qMin(minWidth, available), textWidth + 2 * padX, qMin(maxWidth, available));
    const QRect textRect = fm.boundingRect(QRect(0, 0, boxWidth - 2 * padX, 10000), Qt::TextWordWrap, _text);
    const int boxHeight = qMax(48, textRect.height() + 2 * padY);
    const int w = boxWidth + 2 * shadowRoom, h = boxHeight + 2 * shadowRoom;
    // The widget is larger than its box by the shadow's room. For a height of 700 and a box of 48,
    // y is 604 when fully shown, so the box ends at 676, 24 above the bottom; at _shown 0 it sits
    // 16 lower.
    const int y = host->height() - margin - boxHeight - shadowRoom + int((1.0 - _shown) * slidePx);
    setGeometry((host->width() - w) / 2, y, w, h);
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setOpacity(_shown);
    const QRectF box = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    paintShadow(p, box, radius, 18, Brand::withAlpha(Brand::black, 130), QPointF(0, 6));
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, Brand::color(Brand::surface));
    p.setPen(QPen(Brand::color(Brand::line), 1));
    p.drawPath(path);
    p.setPen(Brand::color(Brand::text));
    p.drawText(box.adjusted(padX, padY, -padX, -padY), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, _text);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}
