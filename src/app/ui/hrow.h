#pragma once
// A horizontal scroller of fixed height. Items are built only as they come
// into view; round arrows at the ends appear while the row can scroll that
// way and move it by three quarters of its width; the row can be dragged; the
// mouse wheel scrolls it only where that is switched on, and then the page
// around it stays put. Without it, the wheel goes to the page.
#include "ui/hoverable.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <vector>

class QVariantAnimation;

// The round arrow button of a row: dark and translucent, accent while highlighted.
class RowArrow final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int shadowMargin = 26;

    RowArrow(char16_t icon, qreal diameter, QWidget* parent = nullptr);
    [[nodiscard]] qreal diameter() const { return _diameter; }
    // The circle's box in the widget (the rest is room for the shadow).
    [[nodiscard]] QRectF circle() const;

    static void paint(QPainter& painter, const QRectF& circle, char16_t icon, qreal highlight);

protected:
    void paintContent(QPainter& painter, qreal highlight) override;
    [[nodiscard]] bool hits(const QPointF& pos) const override;

private:
    char16_t _icon;
    qreal _diameter;
};

class HRow final : public QWidget {
    Q_OBJECT
public:
    struct Style {
        qreal height = 300;
        qreal gap = 16;
        qreal insetH = 4, insetV = 6;
        qreal arrowDiameter = 38;
        qreal arrowBottomInset = 30;
        bool wheel = false;
    };
    static Style posterRow() { return {300, 16, 4, 6, 38, 30, false}; }
    static Style seasonChips() { return {46, 10, 0, 0, 34, 0, false}; }
    static Style leagueChips() { return {52, 8, 32, 7, 34, 0, true}; }

    using Builder = std::function<QWidget*(int index)>;

    HRow(const Style& style, int count, Builder builder, QWidget* parent = nullptr);
    ~HRow() override;

    // Replaces every item; the row goes back to its start.
    void setItems(int count, Builder builder);

    [[nodiscard]] qreal offset() const { return _offset; }
    [[nodiscard]] qreal maxOffset() const;
    [[nodiscard]] bool canScrollLeft() const { return _canLeft; }
    [[nodiscard]] bool canScrollRight() const { return _canRight; }
    [[nodiscard]] int builtCount() const { return int(_items.size()); }
    [[nodiscard]] QWidget* item(int index) const;
    [[nodiscard]] RowArrow* leftArrow() const { return _left; }
    [[nodiscard]] RowArrow* rightArrow() const { return _right; }
    // Jumps, clamped to the scrollable range.
    void scrollTo(qreal offset);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void offsetChanged(qreal offset);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _update();
    void _scheduleUpdate();
    void _move(int direction);
    void _onWheel(QWheelEvent* event);
    void _setOffset(qreal offset);
    void _buildUntil(qreal right);
    void _layoutItems();
    void _placeArrows();
    void _watch(QWidget* widget);
    void _reveal(QWidget* widget);
    [[nodiscard]] qreal _extent() const;

    Style _style;
    int _count = 0;
    Builder _builder;
    QWidget* _viewport;
    std::vector<QWidget*> _items;
    std::vector<qreal> _starts; // x of each built item in content coordinates
    qreal _builtRight = 0;      // content x after the last built item
    qreal _offset = 0;
    int _shownOffset = 0; // what the viewport's pixels currently reflect
    bool _canLeft = false;
    bool _canRight = false;
    bool _updateQueued = false;
    RowArrow* _left;
    RowArrow* _right;
    QVariantAnimation* _anim;
    // Dragging with the pointer.
    bool _pressing = false;
    bool _dragging = false;
    QPointF _pressAt;
    qreal _pressOffset = 0;
};
