/*
 * Covers the anchor's window with a scrim and a centred box, both driven by one value, _shown,
 * running from 0 (gone) to 1 (open). open() runs it up; done() runs it back down from wherever it
 * stands, then hides and deletes the dialog. Each animation step sets the box's opacity, its place
 * and the scrim through that value. _place() works out the box's geometry and runs again when the
 * window resizes or the content's layout changes. Keyboard focus is remembered, kept cycling
 * inside the box and handed back on closing.
 */
#include "ui/dialog.h"

#include "ui/common.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int padding = 24;
constexpr int openMs = 180, closeMs = 140;
constexpr qreal scrimOpacity = 0.6;

// The box paints itself so its children sit on the panel colour.
class DialogBox final : public QWidget {
public:
    using QWidget::QWidget;
    // From the top left to the bottom right; invalid colours: the panel colour.
    QColor from, to;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the whole 1-pixel outline inside the widget; on the bare edge
        // half of it would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Brand::dialogRadius, Brand::dialogRadius);
        if (from.isValid() && to.isValid()) {
            QLinearGradient fill(rect().topLeft(), rect().bottomRight());
            fill.setColorAt(0, from);
            fill.setColorAt(1, to);
            p.fillPath(path, fill);
        } else {
            p.fillPath(path, Brand::color(Brand::panel));
        }
        p.setPen(QPen(Brand::color(Brand::line), 1));
        p.drawPath(path);
    }
};

} // namespace

// The parent is the anchor's window, not the anchor, so anchor must not be null. _scroll and
// _content start without a parent and get one from the layout and setWidget() below.
Dialog::Dialog(QWidget* anchor)
    : QWidget(anchor->window()), _box(new DialogBox(this)), _scroll(new QScrollArea), _content(new QWidget),
      _body(new QVBoxLayout(_content)), _anim(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // In a window too short for the content, the content scrolls inside the
    // box instead of being cut off.
    auto* frame = new QVBoxLayout(_box);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(_scroll);
    setUpVerticalScroll(_scroll);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    _content->setAutoFillBackground(false);
    // Tabbing to a field scrolled out of sight brings it into view with 24 pixels to spare above
    // and below. now is null when focus leaves the application.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && _content->isAncestorOf(now))
            _scroll->ensureWidgetVisible(now, 0, padding);
    });
    _body->setContentsMargins(padding, padding, padding, padding);
    _body->setSpacing(16);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _shown = v.toReal();
        // The box fades with the scrim; the effect goes once it is fully shown
        // so the content paints directly again.
        if (_shown < 1.0) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_box->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(_box);
                _box->setGraphicsEffect(effect);
            }
            effect->setOpacity(_shown);
        } else {
            _box->setGraphicsEffect(nullptr);
        }
        _place();
        update();
    });
    parentWidget()->installEventFilter(this);
    _content->installEventFilter(this);
    // An explicit hide keeps the dialog hidden even if the window is first shown after this;
    // otherwise it would appear along with its parent.
    hide();
    // Taken now as well as on open: a subclass may focus its own button while
    // building, and closing must not give the focus back to a dying button.
    _previousFocus = QApplication::focusWidget();
}

Dialog::~Dialog() = default;

void Dialog::setBoxWidth(int width)
{
    _boxWidth = width;
    _place();
}

void Dialog::setBoxHeight(int height)
{
    _boxHeight = height;
    _place();
}

void Dialog::open()
{
    // Focus already inside the dialog is skipped, so the widget remembered by the constructor
    // stays the one to return to.
    if (QWidget* now = QApplication::focusWidget(); now && !isAncestorOf(now))
        _previousFocus = now;
    setGeometry(parentWidget()->rect());
    _place();
    raise();
    show();
    // With nothing to tab to, the box takes the focus itself, so that Escape still travels up to
    // keyPressEvent().
    const QList<QWidget*> chain = _focusChain();
    if (!chain.isEmpty())
        chain.first()->setFocus(Qt::OtherFocusReason);
    else
        _box->setFocus();
    _anim->setDuration(openMs);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    _anim->start();
}

void Dialog::done(int result)
{
    // The first result wins: a second click or Escape during the fade-out emits nothing.
    if (_closing)
        return;
    _closing = true;
    // From here clicks go through to the page, which is usable while the dialog still fades.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Focus goes back before finished is emitted, so a receiver that moves the focus has the last
    // word. The QPointer is null if that widget has died meanwhile.
    if (_previousFocus && !isAncestorOf(_previousFocus))
        _previousFocus->setFocus();
    emit finished(result);
    _anim->stop();
    _anim->setDuration(closeMs);
    // Closing at 0.4 of the opening starts from 0.4, so nothing jumps.
    _anim->setStartValue(_shown);
    _anim->setEndValue(0.0);
    // Connected only on closing; made earlier, it would delete the dialog at the end of the
    // opening run.
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    _anim->start();
}

void Dialog::_place()
{
    // Leaves 24 pixels on each side where it can: an 800-wide window gives the default 460 box at
    // x 170, a 400-wide one a 352 box at x 24. Below 288 the box stays at up to 240 and may
    // overhang.
    const int maxWidth = qMax(240, width() - 48);
    const int w = qMin(_boxWidth, maxWidth);
    // A fixed height comes first, then the layout's height for this width, which is not positive
    // when nothing in it wraps, then the plain size hint. In a 600-high window 900 is cut to 552
    // and the content scrolls.
    const int wanted = _boxHeight > 0                 ? _boxHeight
                       : _body->heightForWidth(w) > 0 ? _body->heightForWidth(w)
                                                      : _content->sizeHint().height();
    const int h = qMin(wanted, qMax(160, height() - 48));
    // The box starts 12 pixels low and rises into place: 6 at half shown, 0 when open.
    const int lift = int((1.0 - _shown) * 12);
    _box->setGeometry((width() - w) / 2, (height() - h) / 2 + lift, w, h);
}

void Dialog::setBoxGradient(const QColor& from, const QColor& to)
{
    auto* box = static_cast<DialogBox*>(_box);
    box->from = from;
    box->to = to;
    box->update();
}

void Dialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Brand::withAlpha(Brand::black, int(255 * scrimOpacity * _shown)));
    // The shadow is painted here, outside the box's opacity effect, so it has to fade by itself.
    p.setOpacity(_shown);
    paintShadow(p, QRectF(_box->geometry()), Brand::dialogRadius, 32, Brand::withAlpha(Brand::black, 150),
                QPointF(0, 14));
}

void Dialog::mousePressEvent(QMouseEvent* e)
{
    // Presses that the box's children ignore arrive here too, hence the geometry test. The base
    // class is not called, as it would ignore the press and let it reach the page.
    if (_dismissOnScrim && !_box->geometry().contains(e->position().toPoint()))
        reject();
}

void Dialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (_dismissOnEscape)
            reject();
        return; // never lets Escape reach the page below
    }
    QWidget::keyPressEvent(e);
}

QList<QWidget*> Dialog::_focusChain() const
{
    QList<QWidget*> chain;
    for (QWidget* w : _box->findChildren<QWidget*>())
        if (w->isVisibleTo(_box) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain.append(w);
    // Tab order, not creation order.
    QList<QWidget*> ordered;
    // nextInFocusChain() is a ring through the whole window, so the walk picks out the box's own
    // widgets and ends when it has them all, or after 1000 steps.
    QWidget* w = chain.isEmpty() ? nullptr : chain.first();
    for (int guard = 0; w && guard < 1000 && ordered.size() < chain.size(); ++guard) {
        if (chain.contains(w) && !ordered.contains(w))
            ordered.append(w);
        w = w->nextInFocusChain();
    }
    return ordered;
}

bool Dialog::focusNextPrevChild(bool next)
{
    // Focus cycles inside the box; the page below is out of reach.
    const QList<QWidget*> ordered = _focusChain();
    if (ordered.isEmpty())
        return true;
    const int current = int(ordered.indexOf(QApplication::focusWidget()));
    const int n = int(ordered.size());
    // With three widgets, back from 0 gives (0 + 2) % 3 = 2 and forward from 2 gives 0. When the
    // focus is elsewhere, forward starts at the first and back at the last.
    const int target = current < 0 ? (next ? 0 : n - 1) : (current + (next ? 1 : n - 1)) % n;
    ordered[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _place();
    } else if (watched == _content && event->type() == QEvent::LayoutRequest) {
        _place();
    }
    return QWidget::eventFilter(watched, event);
}
