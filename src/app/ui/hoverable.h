#pragma once
// The one way a card, tile, chip or row takes input: it is highlighted while
// the pointer is over it or it has the keyboard focus; a click runs the tap
// action, a double click the double-tap action (the tap action when there is
// none), Enter or Space on the focused element the tap action; the pointer is
// a hand when there is a tap action. A highlight change animates a 0..1
// progress that painting reads.
//
// Hoverable is that behaviour for one widget. HoverTracker is the same
// behaviour for views that paint many items on one surface without a widget
// per item (grids, long lists): it tracks the hovered and the current index
// and animates each index's progress.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class FrameTicker;
class QVariantAnimation;

class Hoverable : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<void(QPainter&, const QRectF&, qreal highlight)>;

    explicit Hoverable(QWidget* parent = nullptr);
    ~Hoverable() override;

    // What is drawn, as a function of the highlight progress (0..1).
    void setContent(Content content);
    // Takes the keyboard focus as soon as it is shown.
    void setAutofocus(bool on);
    void setHighlightDuration(int ms);
    // Room the highlighted look needs beyond the rectangle (a glow, a zoom).
    // While highlighted, the content is drawn on a layer above the siblings
    // that lets the pointer through, so neighbours stay clickable.
    void setOverflow(int margin);

    // Under the pointer, or holding the keyboard while the pointer rests on
    // no other element: one element at a time draws as the one in use.
    [[nodiscard]] bool highlighted() const;
    // The focus is here and came from the keyboard (or the app on its behalf),
    // not from a click: what wears a keyboard ring.
    [[nodiscard]] bool keyboardFocused() const { return _focused && _keyboardFocus; }
    [[nodiscard]] qreal highlight() const { return _progress; }
    // Someone listens to taps: the element takes the pointer's clicks and the keyboard.
    [[nodiscard]] bool tappable() const;

signals:
    void highlightChanged(bool highlighted);
    // A click, or Enter or Space while focused. Receivers may delete the element.
    void tapped();
    // A double click, when someone listens; otherwise it is a second tap.
    void doubleTapped();

protected:
    virtual void paintContent(QPainter& painter, qreal highlight);
    // Where the element takes the pointer; the whole rectangle by default.
    [[nodiscard]] virtual bool hits(const QPointF& pos) const;
    void tap();
    void doubleTap();

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    class Lift;
    void _placeLift();

    void _setHovered(bool on);
    void _pointerAt(const QPointF& global);
    void _changed();
    void _updateCursor();

    Content _content;
    bool _autofocus = false;
    bool _hovered = false;
    bool _focused = false;
    bool _keyboardFocus = false;
    bool _pressed = false;
    bool _lit = false; // what highlightChanged last told
    qreal _progress = 0;
    int _overflow = 0;
    QVariantAnimation* _anim;
    QPointer<QWidget> _lift;
};

// Hover, focus and activation for the items of one painted surface.
class HoverTracker final : public QObject {
    Q_OBJECT
public:
    // Mouse events are read on surface (a scroll area's viewport), keys and
    // focus on focusHolder (the scroll area itself).
    HoverTracker(QWidget* focusHolder, QWidget* surface, int durationMs);
    ~HoverTracker() override;

    std::function<int(const QPoint&)> indexAt; // surface coordinates; -1 for none
    std::function<QRect(int)> rectOf;          // surface coordinates, for repaints

    // Off (the default): a double click is a second tap.
    void setDoubleTaps(bool on) { _doubleTaps = on; }

    // The keyboard's item: highlighted while the focus holder has the focus
    // and the pointer rests on no other item.
    void setCurrent(int index);
    [[nodiscard]] int current() const { return _current; }
    [[nodiscard]] int hovered() const { return _hovered; }
    [[nodiscard]] bool highlighted(int index) const;
    [[nodiscard]] qreal highlight(int index) const;
    // After the items moved under a still pointer (scrolling, a new layout).
    void refreshHover();
    // Forgets every index (the items were replaced).
    void reset();

signals:
    // A click on an item, or Enter or Space on the current one.
    void tapped(int index);
    void doubleTapped(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _setHovered(int index);
    void _retarget(int index);
    void _tick();
    void _repaint(int index);

    QPointer<QWidget> _focusHolder;
    QPointer<QWidget> _surface;
    int _durationMs;
    int _hovered = -1;
    int _current = -1;
    int _pressed = -1;
    bool _doubleTaps = false;
    bool _pointerAside = false; // a key moved the keyboard's item; the pointer has not moved since
    QPoint _lastPointer;
    struct Anim {
        qreal from = 0, to = 0, value = 0;
        qint64 start = 0;
    };
    QHash<int, Anim> _anims;
    FrameTicker* _ticker;
};
