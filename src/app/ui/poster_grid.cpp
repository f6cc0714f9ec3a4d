/*
 * Lays out, hit-tests and paints a scrolling grid of poster cards. _layout() turns the viewport
 * width into a column count, card width and row height, and the other geometry methods read those
 * values, so they hold only after it has run. paintEvent() asks _source for the data of cards near
 * the exposed area and starts requests for network images that are not cached. Those requests wait
 * in _tickets under the card's index until the image arrives, the card leaves the view, or the
 * items or card size change.
 */
#include "ui/poster_grid.h"

#include "core/image_cache.h"
#include "ui/hoverable.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr qreal columnPitch = 190, columnGap = 20, rowGap = 18;
constexpr qreal sidePadding = 28, topPadding = 8, bottomPadding = 28;
constexpr qreal titleRoom = 54;
// How far a highlighted card's zoom and glow reach past its box.
constexpr int glowReach = 40;

} // namespace

PosterGrid::PosterGrid(ImageCache* cache, QWidget* parent) : VirtualList(PosterCard::highlightMs, parent), _cache(cache)
{
    setFocusPolicy(Qt::StrongFocus);
    // The bar shows only when there is more to see; the cards always leave
    // its room, so that its coming and going never changes their size.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt then no longer clears the viewport before painting, so paintEvent() has to fill the whole
    // exposed area itself, even when there are no items.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

PosterGrid::~PosterGrid()
{
    qDeleteAll(_tickets);
}

void PosterGrid::setItems(int count, Source source)
{
    // Tickets are keyed by index, and an index may now stand for another item. A leftover ticket
    // would also keep paintEvent() from asking for the new item's image.
    qDeleteAll(_tickets);
    _tickets.clear();
    _count = qMax(0, count);
    _source = std::move(source);
    tracker().reset();
    _layout();
}

void PosterGrid::refresh()
{
    viewport()->update();
}

void PosterGrid::_layout()
{
    const QScrollBar* bar = verticalScrollBar();
    // A visible bar has already narrowed the viewport; a hidden one has its width taken off here,
    // so w is the same either way.
    const qreal w = viewport()->width() - (bar->isVisibleTo(this) ? 0 : bar->sizeHint().width());
    // With w = 1000, (1000 - 36) / 190 gives 5 columns, each card is (1000 - 56 - 80) / 5 = 172.8
    // wide and a row is 172.8 * 1.5 + 54 = 313.2 high. The lower bound of 2 also keeps the
    // divisions by _columns valid.
    _columns = qBound(2, int(std::floor((w - 36) / columnPitch)), 12);
    _cardWidth = qMax<qreal>(1, (w - 2 * sidePadding - (_columns - 1) * columnGap) / _columns);
    _rowHeight = _cardWidth * 1.5 + titleRoom;
    verticalScrollBar()->setSingleStep(qMax(20, qRound(_rowHeight / 4)));
    updateScrollRange();
}

qreal PosterGrid::contentHeight() const
{
    // Rounds up, so a partly filled last row counts: 11 items in 5 columns make 3 rows.
    const int rows = (_count + _columns - 1) / _columns;
    return rows == 0 ? 0 : topPadding + rows * _rowHeight + (rows - 1) * rowGap + bottomPadding;
}

QRectF PosterGrid::cardRect(int index) const
{
    if (index < 0 || index >= _count)
        return {};
    const int row = index / _columns, column = index % _columns;
    const qreal x = sidePadding + column * (_cardWidth + columnGap);
    const qreal y = topPadding + row * (_rowHeight + rowGap) - verticalScrollBar()->value();
    return QRectF(x, y, _cardWidth, PosterCard::heightFor(_cardWidth));
}

int PosterGrid::itemAt(const QPoint& pos) const
{
    const qreal y = pos.y() + verticalScrollBar()->value() - topPadding;
    const qreal x = pos.x() - sidePadding;
    // Must come before the conversions to int, which cut towards zero: a point just inside the
    // padding would otherwise land in row or column 0.
    if (x < 0 || y < 0)
        return -1;
    const int row = int(y / (_rowHeight + rowGap)), column = int(x / (_cardWidth + columnGap));
    // Rejects the gap beside a card: with cards 172.8 wide, x = 180 is still column 0 but past its
    // card. The gap below a card is caught by the cardRect() test.
    if (column >= _columns || x - column * (_cardWidth + columnGap) >= _cardWidth)
        return -1;
    const int index = row * _columns + column;
    if (index >= _count || !cardRect(index).contains(pos))
        return -1;
    return index;
}

// Takes content coordinates, not viewport ones, and answers in whole rows, counting each row
// together with the gap under it. With a pitch of 331.2 and 5 columns, 0 to 700 covers rows 0 to
// 2, items 0 to 14, cut to the last item.
std::pair<int, int> PosterGrid::itemsBetween(qreal top, qreal bottom) const
{
    if (_count == 0 || bottom <= top)
        return {-1, -1};
    const qreal pitch = _rowHeight + rowGap;
    const int firstRow = qMax(0, int(std::floor((top - topPadding) / pitch)));
    const int lastRow = qMax(0, int(std::floor((bottom - topPadding) / pitch)));
    const int first = firstRow * _columns;
    const int last = qMin(_count - 1, (lastRow + 1) * _columns - 1);
    return first < _count ? std::pair{first, last} : std::pair{-1, -1};
}

QRect PosterGrid::highlightRect(int index) const
{
    return cardRect(index).toAlignedRect().adjusted(-glowReach, -glowReach, glowReach, glowReach);
}

// The card with its title and the padding above the first row.
QRect PosterGrid::keepInViewRect(int index) const
{
    const QRectF card = cardRect(index);
    if (card.isNull())
        return {};
    return QRectF(card.left(), card.top() - topPadding, card.width(), _rowHeight + topPadding).toAlignedRect();
}

void PosterGrid::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    const QRect area = e->rect();
    p.fillRect(area, Brand::color(Brand::background));
    if (_count == 0 || !_source)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scroll = verticalScrollBar()->value();
    // The exposed area is widened by the glow's reach, because a highlighted card in a row outside
    // it can still paint into it. The 1 is there because QRect::bottom() is the last pixel row,
    // not the edge below it.
    const auto [first, last] = itemsBetween(area.top() + scroll - glowReach, area.bottom() + 1 + scroll + glowReach);
    if (first < 0)
        return;
    const qreal dpr = viewport()->devicePixelRatioF();
    QVarLengthArray<int, 8> raised;
    auto paintCard = [&](int index, qreal highlight) {
        const QRectF box = cardRect(index);
        const PosterData data = _source(index);
        const ImageSpec spec = PosterCard::imageSpec(data.imageUrl, _cardWidth, dpr);
        QImage image;
        if (_cache && ImageCache::isNetworkUrl(spec.url)) {
            image = _cache->find(spec);
            // A paint can come many times while an image loads, so a pending ticket or a recent
            // failure stops it from asking again.
            if (image.isNull() && !_tickets.contains(index) && !_cache->failedRecently(spec.url)) {
                // The callback ignores the image it is handed: it drops the ticket and repaints
                // the card, and that paint picks the image up through find().
                auto* ticket = new ImageTicket(_cache->fetch(spec, [this, index](const QImage&) {
                    delete _tickets.take(index);
                    viewport()->update(highlightRect(index));
                }));
                _tickets.insert(index, ticket);
            }
        }
        PosterCard::paint(p, box, data, highlight, image.isNull() ? nullptr : &image);
    };
    for (int i = first; i <= last; ++i) {
        // itemsBetween() gives full rows, so this skips the cards beside a narrow exposed area
        // before their data or image is asked for.
        if (!cardRect(i).toAlignedRect().adjusted(-glowReach, -glowReach, glowReach, glowReach).intersects(area))
            continue;
        if (const qreal h = tracker().highlight(i); h > 0)
            raised.append(i);
        else
            paintCard(i, 0);
    }
    // Highlighted cards last: their glow and zoom lie over their neighbours.
    for (int i : raised)
        paintCard(i, tracker().highlight(i));
}

void PosterGrid::relayout()
{
    const int columns = _columns;
    const qreal width = _cardWidth;
    _layout();
    // A change of height alone leaves both values as they were and keeps the running requests.
    if (columns != _columns || width != _cardWidth) {
        // Images were asked for the old size.
        qDeleteAll(_tickets);
        _tickets.clear();
    }
}

// Requests for cards that left the view are withdrawn, so a fast scroll over
// thousands of titles leaves no queue of downloads and decodes behind it.
void PosterGrid::viewMoved()
{
    if (_tickets.isEmpty())
        return;
    const auto [first, last] = visibleRange();
    dropTicketsOutside(_tickets, first, last);
}
