#pragma once
// A responsive grid of poster cards that lays out and paints only the cards
// in view, so it scrolls the same with a hundred titles or a hundred
// thousand. Columns follow the available width (190 pixels a column, 2 to
// 12); cards are drawn by PosterCard::paint with the tracker's highlight.
// Images are asked of the cache for the cards in view only; a card that
// leaves the view drops its request.
#include "ui/cards.h"
#include "ui/virtual_list.h"

#include <QHash>

#include <functional>

class ImageCache;
class ImageTicket;

class PosterGrid final : public VirtualList {
    Q_OBJECT
public:
    using Source = std::function<PosterData(int index)>;

    explicit PosterGrid(ImageCache* cache, QWidget* parent = nullptr);
    ~PosterGrid() override;

    // New items; the scroll position stays (clamped).
    void setItems(int count, Source source);
    // The items changed in place (a favourite, a progress).
    void refresh();

    [[nodiscard]] int count() const override { return _count; }
    [[nodiscard]] int columns() const override { return _columns; }
    [[nodiscard]] qreal cardWidth() const { return _cardWidth; }
    [[nodiscard]] qreal rowHeight() const { return _rowHeight; }
    // Viewport coordinates of a card; empty where there is none.
    [[nodiscard]] QRectF cardRect(int index) const;
    [[nodiscard]] QRect itemRect(int index) const override { return cardRect(index).toAlignedRect(); }
    [[nodiscard]] int itemAt(const QPoint& pos) const override;
    [[nodiscard]] int pendingImages() const { return int(_tickets.size()); }

protected:
    [[nodiscard]] std::pair<int, int> itemsBetween(qreal top, qreal bottom) const override;
    [[nodiscard]] qreal contentHeight() const override;
    [[nodiscard]] QRect highlightRect(int index) const override;
    [[nodiscard]] QRect keepInViewRect(int index) const override;
    void relayout() override;
    void viewMoved() override;
    void paintEvent(QPaintEvent*) override;

private:
    void _layout();

    ImageCache* _cache;
    int _count = 0;
    Source _source;
    int _columns = 2;
    qreal _cardWidth = 0;
    qreal _rowHeight = 0;
    QHash<int, ImageTicket*> _tickets;
};
