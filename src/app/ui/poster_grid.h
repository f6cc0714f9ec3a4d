#pragma once
// A responsive grid of poster cards that lays out and paints only the cards
// in view, so it scrolls the same with a hundred titles or a hundred
// thousand. Columns follow the available width (190 pixels a column, 2 to
// 12); cards are drawn by PosterCard::paint with the tracker's highlight.
// Images are asked of the cache for the cards in view only; a card that
// leaves the view drops its request.
#include "ui/cards.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>

class HoverTracker;
class ImageCache;
class ImageTicket;

class PosterGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Source = std::function<PosterData(int index)>;

    explicit PosterGrid(ImageCache* cache, QWidget* parent = nullptr);
    ~PosterGrid() override;

    // New items; the scroll position stays (clamped).
    void setItems(int count, Source source);
    // The items changed in place (a favourite, a progress).
    void refresh();
    void scrollToTop();
    void setOnActivate(std::function<void(int index)> onActivate);

    [[nodiscard]] int count() const { return _count; }
    [[nodiscard]] int columns() const { return _columns; }
    [[nodiscard]] qreal cardWidth() const { return _cardWidth; }
    [[nodiscard]] qreal rowHeight() const { return _rowHeight; }
    // Viewport coordinates of a card; -1 where there is none.
    [[nodiscard]] QRectF cardRect(int index) const;
    [[nodiscard]] int indexAt(const QPoint& pos) const;
    // First and last index in view (-1, -1 when empty).
    [[nodiscard]] std::pair<int, int> visibleRange() const;
    [[nodiscard]] int pendingImages() const { return int(_tickets.size()); }
    [[nodiscard]] HoverTracker& tracker() const { return *_tracker; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    void _layout();
    void _dropHidden();
    void _setCurrent(int index);
    [[nodiscard]] QRect _repaintRect(int index) const;
    [[nodiscard]] std::pair<int, int> _rangeFor(qreal top, qreal bottom) const;

    ImageCache* _cache;
    int _count = 0;
    Source _source;
    std::function<void(int)> _onActivate;
    int _columns = 2;
    qreal _cardWidth = 0;
    qreal _rowHeight = 0;
    HoverTracker* _tracker;
    QHash<int, ImageTicket*> _tickets;
};
