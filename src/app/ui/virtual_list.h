#pragma once
// The base of the scrolled lists that paint their items instead of building
// them (the channel column, the category column, the poster grid, the
// player's channel list): only the items in view are laid out and painted,
// so tens of thousands scroll like a handful. A subclass says where its items
// lie and paints them; the base keeps the scroll range, the hovered item and
// the keyboard's one (with their animated highlight), the keys that move
// between items, and sends activations out as signals.
#include <QAbstractScrollArea>

#include <utility>

class HoverTracker;

class VirtualList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // highlightMs: how long a highlight takes to come or go.
    explicit VirtualList(int highlightMs, QWidget* parent = nullptr);
    ~VirtualList() override;

    [[nodiscard]] virtual int count() const = 0;
    // Viewport coordinates; empty where there is no such item.
    [[nodiscard]] virtual QRect itemRect(int index) const = 0;
    // The item under a viewport point, or -1.
    [[nodiscard]] virtual int itemAt(const QPoint& pos) const = 0;

    // First and last item in view; (-1, -1) when none is.
    [[nodiscard]] std::pair<int, int> visibleRange() const;
    [[nodiscard]] HoverTracker& tracker() const { return *_tracker; }
    // The keyboard's item; -1 for none.
    [[nodiscard]] int current() const;
    // Makes index (clamped to the items) the keyboard's item and brings it into view.
    void setCurrent(int index);
    void scrollToTop();

signals:
    // A click on an item, or Enter or Space on the current one.
    void activated(int index);
    // A double click, when the list takes them (otherwise a second activation).
    void doubleActivated(int index);

protected:
    // Items whose boxes meet the band [top, bottom) of the content, first and
    // last; (-1, -1) when none does. Content coordinates: not scrolled.
    [[nodiscard]] virtual std::pair<int, int> itemsBetween(qreal top, qreal bottom) const = 0;
    [[nodiscard]] virtual qreal contentHeight() const = 0;
    // Items per row: with more than one, Left and Right move by an item and
    // Up and Down by a row.
    [[nodiscard]] virtual int columns() const { return 1; }
    // What is repainted when an item's highlight changes.
    [[nodiscard]] virtual QRect highlightRect(int index) const { return itemRect(index); }
    // What must be in view when an item becomes current, and the room kept
    // between it and the viewport's edges.
    [[nodiscard]] virtual QRect keepInViewRect(int index) const { return itemRect(index); }
    [[nodiscard]] virtual int keepInViewMargin() const { return 0; }
    // The viewport changed size: work out the geometry again, then the range.
    virtual void relayout() { updateScrollRange(); }
    // The items in view changed (a scroll, a new layout): work held for those
    // that left can go.
    virtual void viewMoved() {}

    // The scroll range from contentHeight(); repaints.
    void updateScrollRange();
    void setDoubleActivation(bool on);
    // Keys move between items only when the list takes the keyboard.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    [[nodiscard]] int _itemsPerPage() const;

    HoverTracker* _tracker;
};
