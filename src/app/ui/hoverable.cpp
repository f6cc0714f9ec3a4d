/*
 * Gives widgets, and items painted inside one widget, a highlight that fades in and out and
 * follows either the pointer or the keyboard. In Hoverable, pointer and focus events set flags,
 * _changed() turns them into one lit state, and an animation drives the progress that painting
 * uses. The variables at the top are shared by all Hoverables, so the pointer's element can make
 * the focused one give way. HoverTracker applies the same rules to item indexes, by filtering the
 * events of a surface and of the widget that holds the focus, with its own pointer state and one
 * ticker for all its fades.
 */
#include "ui/hoverable.h"

#include "ui/spinner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QVariantAnimation>

namespace {

bool isActivateKey(const QKeyEvent* e)
{
    // The keypad's Enter arrives with KeypadModifier, so that one is let through; with Ctrl, Shift
    // or Alt held the key is not an activation.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select: return e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    default: return false;
    }
}

// The element the pointer rests on, across the application: the keyboard's
// element does not draw as the one in use beside it.
QPointer<Hoverable> pointed;
// The keyboard moved onto another element; the pointer has not moved since,
// so it takes nothing until it does (a row scrolling under it does not count).
bool pointerAside = false;
// In global coordinates, so content scrolling under a still pointer does not look like a movement.
QPoint lastPointer;

} // namespace

// ---- Hoverable

// Draws the owner's content beyond its rectangle while it is highlighted.
class Hoverable::Lift final : public QWidget {
public:
    Lift(Hoverable* owner, QWidget* parent) : QWidget(parent), _owner(owner)
    {
        // The lift lies over its owner; without this it would take the pointer from it and end the
        // hover that raised it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int m = _owner->_overflow;
        // The lift starts m pixels up and left of the owner. With an overflow of 12, the owner's
        // (0, 0) is drawn at (12, 12), and content painted at negative coordinates still shows.
        p.translate(m, m);
        _owner->paintContent(p, _owner->_progress);
    }

private:
    Hoverable* _owner;
};

Hoverable::Hoverable(QWidget* parent) : QWidget(parent), _anim(new QVariantAnimation(this))
{
    // Reached with Tab or from code; a click does not move the focus here.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    _anim->setDuration(150);
    // Each animation step stores the progress, repaints this widget and brings the lift along,
    // since either of the two may be the one drawing.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toReal();
        update();
        _placeLift();
    });
}

Hoverable::~Hoverable()
{
    // The lift is a child of the parent widget, not of this one, so it would outlive its owner and
    // paint through a dangling pointer.
    delete _lift;
    if (pointed == this) {
        pointed = nullptr;
        // With nothing under the pointer any more, the focused element may light up again.
        if (auto* held = qobject_cast<Hoverable*>(QApplication::focusWidget()); held && held != this)
            held->_changed();
    }
}

bool Hoverable::highlighted() const
{
    // With the focus on A and the pointer on B, B is lit and A is not; once the pointer rests on
    // no element, A lights up again.
    return _hovered || (_focused && (!pointed || pointed == this));
}

void Hoverable::setOverflow(int margin)
{
    _overflow = qMax(0, margin);
    _placeLift();
}

void Hoverable::_placeLift()
{
    // The lift is needed only while some highlight shows. It is a sibling placed in the parent's
    // coordinates, hence the need for a parent.
    const bool lifted = _overflow > 0 && _progress > 0 && isVisible() && parentWidget();
    if (!lifted) {
        if (_lift && _lift->isVisible()) {
            _lift->hide();
            // paintEvent() draws nothing while the lift is visible, so the widget has to repaint
            // itself once it is gone.
            update();
        }
        return;
    }
    // After a move to another parent, the old lift belongs to the wrong widget and is replaced.
    if (!_lift || _lift->parentWidget() != parentWidget()) {
        delete _lift;
        _lift = new Lift(this, parentWidget());
    }
    _lift->setGeometry(geometry().adjusted(-_overflow, -_overflow, _overflow, _overflow));
    if (!_lift->isVisible()) {
        _lift->show();
        // Clears the widget's own drawing, now that the lift shows the content.
        update();
    }
    _lift->raise();
    _lift->update();
}

void Hoverable::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (_lift && _lift->isVisible())
        _placeLift();
}

void Hoverable::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (_lift && _lift->isVisible())
        _placeLift();
}

void Hoverable::setContent(Content content)
{
    _content = std::move(content);
    update();
}

bool Hoverable::tappable() const
{
    // Having a listener on tapped() is what makes an element react to keys and show the hand
    // cursor. The cursor is updated when the hover changes, so a connection made under a resting
    // pointer shows at the next change.
    return isSignalConnected(QMetaMethod::fromSignal(&Hoverable::tapped));
}

void Hoverable::setAutofocus(bool on)
{
    _autofocus = on;
    // Already on screen, so no showEvent() is coming to take the focus.
    if (on && isVisible())
        setFocus(Qt::OtherFocusReason);
}

void Hoverable::setHighlightDuration(int ms)
{
    _anim->setDuration(qMax(1, ms));
}

void Hoverable::paintContent(QPainter& painter, qreal highlight)
{
    if (_content)
        _content(painter, QRectF(rect()), highlight);
}

bool Hoverable::hits(const QPointF& pos) const
{
    return rect().contains(pos.toPoint());
}

void Hoverable::tap()
{
    emit tapped();
}

void Hoverable::doubleTap()
{
    // Without a listener for double taps, a quick second click counts as another tap and is not
    // lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&Hoverable::doubleTapped)))
        emit doubleTapped();
    else
        tap();
}

void Hoverable::paintEvent(QPaintEvent*)
{
    // Drawing here too would double the content beneath the lift, visible wherever it is
    // translucent.
    if (_lift && _lift->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintContent(p, _progress);
}

void Hoverable::enterEvent(QEnterEvent* e)
{
    // Goes first: it may clear pointerAside, which the next line reads.
    _pointerAt(e->globalPosition());
    _setHovered(!pointerAside && hits(e->position()));
}

void Hoverable::_pointerAt(const QPointF& global)
{
    const QPoint at = global.toPoint();
    // An enter event caused by scrolling carries the old global position, so the keyboard keeps
    // its precedence.
    if (at != lastPointer) {
        lastPointer = at;
        pointerAside = false;
    }
}

void Hoverable::leaveEvent(QEvent*)
{
    _setHovered(false);
    _pressed = false;
}

void Hoverable::mouseMoveEvent(QMouseEvent* e)
{
    _pointerAt(e->globalPosition());
    _setHovered(!pointerAside && hits(e->position()));
    QWidget::mouseMoveEvent(e);
}

void Hoverable::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && hits(e->position())) {
        _pressed = true;
        // The pointer took over: a keyboard ring on the clicked element goes.
        if (_keyboardFocus) {
            _keyboardFocus = false;
            update();
        }
        // Accepting the press makes Qt send the release here even if the pointer has left;
        // ignoring it, as below, offers it to the parent.
        e->accept();
        return;
    }
    e->ignore();
}

void Hoverable::mouseReleaseEvent(QMouseEvent* e)
{
    // A click needs both ends inside the element: pressing here and releasing outside does
    // nothing. The flag is cleared before tap(), so a handler finds no press pending.
    const bool click = _pressed && e->button() == Qt::LeftButton && hits(e->position());
    _pressed = false;
    if (!click) {
        e->ignore();
        return;
    }
    e->accept();
    tap();
}

void Hoverable::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !hits(e->position())) {
        e->ignore();
        return;
    }
    e->accept();
    // The release that follows is not a second tap.
    _pressed = false;
    doubleTap();
}

void Hoverable::keyPressEvent(QKeyEvent* e)
{
    // Without a listener the key goes on to the base class. A held key is consumed but taps once,
    // since its repeats are skipped.
    if (tappable() && isActivateKey(e)) {
        e->accept();
        if (!e->isAutoRepeat())
            tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Hoverable::focusInEvent(QFocusEvent* e)
{
    _focused = true;
    _keyboardFocus = e->reason() != Qt::MouseFocusReason;
    // The keyboard moved here: the element under a still pointer gives way.
    const Qt::FocusReason r = e->reason();
    // Focus set from code counts as the keyboard's, while focus coming back with window activation
    // is not in the list and leaves the pointer's element lit.
    if ((r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::OtherFocusReason ||
         r == Qt::ShortcutFocusReason) &&
        pointed && pointed != this) {
        pointerAside = true;
        // This also empties pointed, so the _changed() below finds this element free to light up.
        pointed->_setHovered(false);
    }
    _changed();
    update();
    QWidget::focusInEvent(e);
}

void Hoverable::focusOutEvent(QFocusEvent* e)
{
    _focused = false;
    _changed();
    QWidget::focusOutEvent(e);
}

void Hoverable::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Runs at each show, so an element that is hidden and shown again takes the focus back.
    if (_autofocus)
        setFocus(Qt::OtherFocusReason);
}

void Hoverable::hideEvent(QHideEvent* e)
{
    _setHovered(false);
    _pressed = false;
    QWidget::hideEvent(e);
    // Hiding this widget does not hide its sibling, the lift; _placeLift() sees that the owner is
    // no longer visible and does it.
    _placeLift();
}

void Hoverable::_setHovered(bool on)
{
    if (on == _hovered)
        return;
    // The flag and pointed must both be current before _changed(), which reads them through
    // highlighted(). On leaving, pointed is cleared only if it is still this element, as another
    // may have taken it already.
    _hovered = on;
    const Hoverable* before = pointed;
    if (on)
        pointed = this;
    else if (pointed == this)
        pointed = nullptr;
    _updateCursor();
    _changed();
    // The keyboard's element draws again, or no longer, beside the pointer's.
    if (before != pointed)
        if (auto* held = qobject_cast<Hoverable*>(QApplication::focusWidget()); held && held != this)
            held->_changed();
}

void Hoverable::_changed()
{
    const bool now = highlighted();
    // Several events can lead to the same state; stopping here keeps a running fade from
    // restarting and the signal from repeating.
    if (now == _lit)
        return;
    _lit = now;
    _anim->stop();
    // Starts from where the last fade got to: leaving at 0.4 fades from 0.4 down to 0, without a
    // jump to 1 first.
    _anim->setStartValue(_progress);
    _anim->setEndValue(now ? 1.0 : 0.0);
    if (isVisible()) {
        _anim->start();
    } else {
        // Nobody sees a hidden widget fade, so it takes the final value directly.
        _progress = now ? 1.0 : 0.0;
        update();
        _placeLift();
    }
    emit highlightChanged(now);
}

void Hoverable::_updateCursor()
{
    if (_hovered && tappable())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// ---- HoverTracker

HoverTracker::HoverTracker(QWidget* focusHolder, QWidget* surface, int durationMs)
    : QObject(surface), _focusHolder(focusHolder), _surface(surface), _durationMs(qMax(1, durationMs)),
      _ticker(new FrameTicker([this] { _tick(); }, this))
{
    // Brings in moves with no button held, without which the hover would not follow the pointer.
    surface->setMouseTracking(true);
    surface->setAttribute(Qt::WA_Hover);
    surface->installEventFilter(this);
    // One widget may play both roles; a single filter then serves both, because eventFilter()
    // tests for each.
    if (focusHolder != surface)
        focusHolder->installEventFilter(this);
}

HoverTracker::~HoverTracker() = default;

bool HoverTracker::highlighted(int index) const
{
    // One item draws as the one in use: the pointer's while it rests on an
    // item, the keyboard's once a key moves it (until the pointer moves again).
    return index >= 0 && (index == _hovered || (index == _current && _hovered < 0 && _focusHolder &&
                                                _focusHolder->hasFocus()));
}

qreal HoverTracker::highlight(int index) const
{
    const auto it = _anims.constFind(index);
    // An item without an entry is at rest and unlit.
    return it == _anims.cend() ? 0.0 : it->value;
}

void HoverTracker::setCurrent(int index)
{
    if (index == _current)
        return;
    const int old = _current;
    // Set before the two calls, because _retarget() asks highlighted(), which compares with
    // _current.
    _current = index;
    _retarget(old);
    _retarget(index);
}

void HoverTracker::refreshHover()
{
    // Also does nothing while the keyboard has precedence, so calling this after a scroll does not
    // give the highlight back to a still pointer.
    if (!_surface || !indexAt || _pointerAside)
        return;
    const QPoint pos = _surface->mapFromGlobal(QCursor::pos());
    _setHovered(_surface->underMouse() && _surface->rect().contains(pos) ? indexAt(pos) : -1);
}

void HoverTracker::reset()
{
    // Drops all fades at once, without playing them out, so no highlight carries over to whatever
    // the same indexes stand for next.
    _anims.clear();
    _ticker->stop();
    _hovered = -1;
    _pressed = -1;
    _current = -1;
    _pointerAside = false;
    if (_surface)
        _surface->update();
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _surface) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::Enter: {
            // Only a pointer that really moved takes over from the keyboard;
            // scrolling under a still one does not.
            const QPoint at = static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint();
            if (at != _lastPointer) {
                _lastPointer = at;
                _pointerAside = false;
            }
            refreshHover();
            break;
        }
        case QEvent::Leave:
        case QEvent::Hide:
            _setHovered(-1);
            _pressed = -1;
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && indexAt)
                _pressed = indexAt(e->position().toPoint());
            // A press on an item is consumed; one on empty space goes on to the surface.
            if (_pressed >= 0)
                return true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The pressed item is forgotten before any signal goes out. Pressing item 3 and
            // releasing on item 4 taps neither.
            const int pressed = std::exchange(_pressed, -1);
            if (e->button() == Qt::LeftButton && pressed >= 0 && indexAt &&
                indexAt(e->position().toPoint()) == pressed) {
                emit tapped(pressed);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            const int index = indexAt && e->button() == Qt::LeftButton ? indexAt(e->position().toPoint()) : -1;
            if (index < 0)
                break;
            // The release after a double click then finds nothing pressed and does not tap again.
            _pressed = -1;
            if (_doubleTaps)
                emit doubleTapped(index);
            else
                emit tapped(index);
            return true;
        }
        default: break;
        }
    }
    // Not an else: when the surface also holds the focus, its events must pass through both parts.
    if (watched == _focusHolder) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: _retarget(_current); break;
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            switch (e->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                // These keys hand the highlight to the current item, but are not consumed: the
                // focus holder still receives them to do its own moving.
                _pointerAside = true;
                _setHovered(-1);
                break;
            default: break;
            }
            if (_current >= 0 && isActivateKey(e)) {
                if (!e->isAutoRepeat())
                    emit tapped(_current);
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return false;
}

void HoverTracker::_setHovered(int index)
{
    if (index == _hovered)
        return;
    const int old = _hovered;
    _hovered = index;
    if (_surface) {
        if (index >= 0)
            _surface->setCursor(Qt::PointingHandCursor);
        else
            _surface->unsetCursor();
    }
    _retarget(old);
    _retarget(index);
}

void HoverTracker::_retarget(int index)
{
    if (index < 0)
        return;
    const qreal to = highlighted(index) ? 1.0 : 0.0;
    auto it = _anims.find(index);
    if (it == _anims.end()) {
        // Nothing to fade out, so no entry is made for an item that was never lit.
        if (to == 0)
            return;
        it = _anims.insert(index, Anim{});
    }
    // Already there or on its way; starting again would stretch a running fade.
    if (it->to == to && (it->value == to || _ticker->state() == QAbstractAnimation::Running))
        return;
    it->from = it->value;
    it->to = to;
    it->start = animationClockMs();
    if (_ticker->state() != QAbstractAnimation::Running)
        _ticker->start();
    _repaint(index);
}

void HoverTracker::_tick()
{
    const qint64 now = animationClockMs();
    bool running = false;
    for (auto it = _anims.begin(); it != _anims.end();) {
        // Linear and capped at 1, so a late frame does not overshoot: 60 ms into a fade of 150 ms
        // from 0 to 1 gives 0.4.
        const qreal t = qBound<qreal>(0, qreal(now - it->start) / _durationMs, 1);
        const qreal value = it->from + (it->to - it->from) * t;
        if (value != it->value) {
            it->value = value;
            _repaint(it.key());
        }
        if (t < 1) {
            running = true;
        } else if (it->to == 0) {
            // Fully faded items leave the table, which keeps just the lit and moving ones. erase()
            // returns the next entry, so the increment below is skipped.
            it = _anims.erase(it);
            continue;
        }
        ++it;
    }
    // Lit items stay in the table at rest; the ticker stops once no entry is still moving.
    if (!running)
        _ticker->stop();
}

void HoverTracker::_repaint(int index)
{
    // Repaints the one item's rectangle, not the whole surface.
    if (_surface && rectOf)
        _surface->update(rectOf(index));
}
