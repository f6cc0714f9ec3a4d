/*
 * Paints a programme guide, channels down and time across, and moves a focused cell through it by
 * keys, mouse and wheel. Programmes are not stored here: cellAt() and _paintRow() ask _source for
 * them by row and time range, so refresh() must be called when its answers change. The view is
 * _top, the first row, and _leftMs, the time at the left edge; _setTop() and _setLeft() keep both
 * within bounds. _anchorMs is the moment being followed, which lets the focus move up and down
 * through programmes of different lengths without drifting in time. Times are milliseconds since
 * the epoch.
 */
#include "pages/guide/guide_grid.h"

#include "core/display_text.h"
#include "core/clock.h"
#include "ui/brand_theme.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QCache>
#include <QImage>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 dayMs = 24ll * 3600 * 1000;
constexpr int cellGap = 3;
constexpr int cellRadius = 8;
constexpr int textPad = 10;
constexpr int wheelRows = 3;

// Rounds down to a slot boundary: 10:47 UTC gives 10:30. The remainder of a negative number is
// negative in C++, so it is brought into range first; otherwise -1 would round up to 0 instead of
// down to -slotMs.
qint64 floorSlot(qint64 ms)
{
    const qint64 r = ((ms % GuideGrid::slotMs) + GuideGrid::slotMs) % GuideGrid::slotMs;
    return ms - r;
}

// "Hoy", "Ayer", "Mañana", or the weekday and day ("jue 17").
QString dayText(qint64 ms, qint64 nowMs)
{
    // Compares local calendar days rather than 24-hour stretches: at 23:50, a programme at 00:10
    // is already "Mañana".
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const qint64 apart = today.daysTo(day);
    if (apart == 0)
        return QStringLiteral("Hoy");
    if (apart == -1)
        return QStringLiteral("Ayer");
    if (apart == 1)
        return QStringLiteral("Mañana");
    static const QLocale spanish(QLocale::Spanish);
    return spanish.toString(day, QStringLiteral("ddd d"));
}

} // namespace

// Text is most of what painting a guide costs (shaping, then blending each
// glyph); a screenful repeats the same titles, names and times from frame to
// frame, so each is cut to its width and drawn once into a small picture,
// copied from then on. Held within a byte budget, like the cards' pictures.
class GuideGrid::TextCache {
public:
    // fontId stands for the font in the key, so an id must always go with the same font: 0 titles,
    // 1 times and numbers, 2 channel names, 3 the header. The picture is not the caller's to keep,
    // since a later call may evict it; draw it at once.
    const QImage* get(const QFont& font, int fontId, QStringView text, int width, QRgb color, qreal dpr)
    {
        Key key{text.toString(), width, fontId, color, dpr};
        if (const QImage* hit = _images.object(key))
            return hit;
        const QFontMetricsF metrics(font);
        const QString shown = QFontMetrics(font).elidedText(key.text, Qt::ElideRight, width);
        // In logical pixels, with two spare for glyphs that reach past their advance, but never
        // wider than the box asked for.
        const QSizeF size(std::min<qreal>(width, std::ceil(metrics.horizontalAdvance(shown)) + 2),
                          std::ceil(metrics.height()));
        // The picture has device pixels: 100 by 20 at a ratio of 1.5 is stored as 150 by 30. At
        // least one pixel each way, because a QPainter cannot open an empty image.
        auto* image = new QImage((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(dpr);
        image->fill(Qt::transparent);
        {
            QPainter p(image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(font);
            p.setPen(QColor::fromRgba(color));
            p.drawText(QPointF(0, metrics.ascent()), shown);
        }
        // Counted in KiB to match the budget of _images: 100 by 20 pixels at four bytes each is
        // 8000 bytes, a cost of 7. The minimum of 1 keeps tiny pictures from being free and piling
        // up without limit.
        const int cost = int(std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        _images.insert(key, image, cost);
        if (const QImage* kept = _images.object(key))
            return kept;
        _uncached = std::unique_ptr<QImage>(image); // too big to keep: used once
        return _uncached.get();
    }

private:
    // Everything that changes the pixels belongs here, colour and pixel ratio included, or a
    // picture drawn for one state would show up in another.
    struct Key {
        QString text;
        int width;
        int font;
        QRgb color;
        qreal dpr;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed)
        {
            return qHashMulti(seed, k.text, k.width, k.font, k.color, k.dpr);
        }
    };
    QCache<Key, QImage> _images{8 * 1024}; // KiB
    std::unique_ptr<QImage> _uncached;
};

GuideGrid::GuideGrid(Clock& clock, QWidget* parent)
    : QWidget(parent), _clock(clock), _titleFont(brandFont(Brand::TextPx::small, QFont::DemiBold)),
      _timeFont(brandFont(Brand::TextPx::caption)), _nameFont(brandFont(Brand::TextPx::body, QFont::DemiBold)),
      _headerFont(brandFont(Brand::TextPx::caption, QFont::DemiBold)), _texts(std::make_unique<TextCache>())
{
    setObjectName(QStringLiteral("guideGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that every pixel gets painted, so it does not clear the widget first;
    // paintEvent() keeps this by filling the whole exposed area before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const qint64 now = _clock.nowMs();
    // A first span of two slots until setSpan() is called: made at 10:47, it runs from 10:30 to
    // 11:30.
    _firstMs = floorSlot(now);
    _lastMs = _firstMs + 2 * slotMs;
    _leftMs = _firstMs;
    _anchorMs = now;
}

// Defined here because TextCache is a complete type only in this file, and deleting it needs that.
GuideGrid::~GuideGrid() = default;

// Takes its colour, alpha included, from the painter's pen, so callers set the pen first. Text too
// long for the box ends in an ellipsis.
void GuideGrid::_drawText(QPainter& p, const QFont& font, int fontId, QStringView text, const QRect& box)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage* image = _texts->get(font, fontId, text, box.width(), p.pen().color().rgba(), dpr);
    const qreal height = image->height() / dpr;
    // Centred vertically, then rounded to a whole pixel so that the copied glyphs are not blurred.
    p.drawImage(QPointF(box.left(), std::round(box.top() + (box.height() - height) / 2.0)), *image);
}

// Blocks are drawn by the hundred each frame: a filled path with smooth edges
// costs far more than plain rectangles, so each block is its body in
// rectangles and its corners from one smooth disc per colour.
void GuideGrid::_fillRounded(QPainter& p, const QRect& box, const QColor& color)
{
    // Opposite corners may not overlap, so a box 10 wide gets a radius of 5 at most. Below 2 the
    // rounding would not show.
    const int r = std::min({cellRadius, box.width() / 2, box.height() / 2});
    if (r < 2) {
        p.fillRect(box, color);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Each part has bits of its own: the colour from bit 16 up, the radius from bit 8, and the
    // pixel ratio in quarters below that, so 1.5 is stored as 6.
    const quint64 key = (quint64(color.rgba()) << 16) ^ quint64(r << 8) ^ quint64(qRound(dpr * 4));
    QImage& disc = _discs[key];
    if (disc.isNull()) {
        disc = QImage(QSize(2 * r, 2 * r) * dpr, QImage::Format_ARGB32_Premultiplied);
        disc.setDevicePixelRatio(dpr);
        disc.fill(Qt::transparent);
        QPainter d(&disc);
        d.setRenderHint(QPainter::Antialiasing);
        d.setPen(Qt::NoPen);
        d.setBrush(color);
        d.drawEllipse(QRectF(0, 0, 2 * r, 2 * r));
    }
    // A middle of full height and two side strips leave just the four corner squares open for the
    // quarters of the disc. Nothing is painted twice, which would show with a translucent colour.
    // QRect::right() and bottom() are the last pixel inside, hence the + 1.
    p.fillRect(QRect(box.left() + r, box.top(), box.width() - 2 * r, box.height()), color);
    p.fillRect(QRect(box.left(), box.top() + r, r, box.height() - 2 * r), color);
    p.fillRect(QRect(box.right() + 1 - r, box.top() + r, r, box.height() - 2 * r), color);
    const qreal s = r * dpr;
    p.drawImage(QRectF(box.left(), box.top(), r, r), disc, QRectF(0, 0, s, s));
    p.drawImage(QRectF(box.right() + 1 - r, box.top(), r, r), disc, QRectF(s, 0, s, s));
    p.drawImage(QRectF(box.left(), box.bottom() + 1 - r, r, r), disc, QRectF(0, s, s, s));
    p.drawImage(QRectF(box.right() + 1 - r, box.bottom() + 1 - r, r, r), disc, QRectF(s, s, s, s));
}

QString GuideGrid::_clockText(qint64 ms) const
{
    const int minutes = _minuteOfDay(ms);
    return clockText(minutes / 60, minutes % 60);
}

// Minutes since local midnight, using the offset paintEvent() stores for the frame. With an offset
// of 3600 s, 23:30 UTC is minute 1410 + 60 = 1470, which wraps to 30, or 00:30.
int GuideGrid::_minuteOfDay(qint64 ms) const
{
    return int((((ms / 1000 + _offsetS) / 60) % (24 * 60) + 24 * 60) % (24 * 60));
}

void GuideGrid::setRows(QList<Row> rows)
{
    _rows = std::move(rows);
    // Scroll and focus are carried over by row number, not by channel.
    _top = std::clamp(_top, 0, std::max(0, int(_rows.size()) - 1));
    // Calls the current source with the new row numbers, so it must already answer for the new
    // rows.
    _focus = _rows.isEmpty() ? Cell() : cellAt(std::clamp(_focus.row, 0, int(_rows.size()) - 1), _anchorMs);
    _setTop(_top);
    update();
    emit focusChanged();
}

void GuideGrid::setSource(Source source)
{
    _source = std::move(source);
    refresh();
}

void GuideGrid::setSpan(qint64 firstMs, qint64 lastMs)
{
    const qint64 now = _clock.nowMs();
    // The span is stretched so that the present always lies inside it with at least one slot after
    // it; goToNow() relies on this. At 10:47, a span asked to start at 12:00 starts at 10:30.
    _firstMs = floorSlot(std::min(firstMs, now));
    _lastMs = std::max({lastMs, now + slotMs, _firstMs + slotMs});
    // The old left edge may now lie outside the span.
    _setLeft(_leftMs);
    update();
}

void GuideGrid::refresh()
{
    if (_focus.row >= 0 && _focus.row < _rows.size()) {
        // Looks up again the moment being followed, held within the old cell. If 21:00 to 22:00
        // was focused with the anchor at 21:40 and is now split at 21:30, the focus lands on the
        // second part.
        const Cell again = cellAt(_focus.row, std::clamp(_anchorMs, _focus.startMs, _focus.stopMs - 1));
        const bool same = again.startMs == _focus.startMs && again.stopMs == _focus.stopMs &&
                          again.title == _focus.title && again.description == _focus.description;
        _focus = again;
        if (!same)
            emit focusChanged();
    }
    update();
}

void GuideGrid::goToNow()
{
    const qint64 now = _clock.nowMs();
    _anchorMs = now;
    // Now sits a half hour in from the left: what just ended stays in sight.
    _setLeft(floorSlot(now) - slotMs);
    // The anchor stays at the present rather than moving to the start of the programme. With no
    // focus yet, row -1 is clamped to the first.
    if (!_rows.isEmpty())
        _setFocus(cellAt(std::clamp(_focus.row, 0, int(_rows.size()) - 1), now), true);
    update();
}

void GuideGrid::focusRow(int row)
{
    if (_rows.isEmpty())
        return;
    _setFocus(cellAt(std::clamp(row, 0, int(_rows.size()) - 1), _anchorMs), true);
}

int GuideGrid::visibleRows() const
{
    // Whole rows only, and at least one. Painting, cellRect() and _announceRows() allow for one
    // more, cut off at the bottom.
    return std::max(1, (height() - headerHeight) / rowHeight);
}

qint64 GuideGrid::visibleMs() const
{
    // Never less than a slot, so a widget not laid out yet, or narrower than its channel column,
    // still gives a usable span.
    return std::max<qint64>(slotMs, qint64(width() - _channelWidth()) * slotMs / slotWidth);
}

int GuideGrid::_channelWidth() const
{
    return width() < 1100 ? narrowChannelWidth : channelWidth;
}

// The inverse of _msAt(), up to rounding. Not clamped: a time before _leftMs gives a position
// inside the channel column or left of the widget, and callers cut it. Multiplying before dividing
// keeps the fraction of a slot.
int GuideGrid::_xOf(qint64 ms) const
{
    return _channelWidth() + int((ms - _leftMs) * slotWidth / slotMs);
}

qint64 GuideGrid::_msAt(int x) const
{
    return _leftMs + qint64(x - _channelWidth()) * slotMs / slotWidth;
}

int GuideGrid::_rowAt(int y) const
{
    if (y < headerHeight)
        return -1;
    const int row = _top + (y - headerHeight) / rowHeight;
    return row < _rows.size() ? row : -1;
}

GuideGrid::Cell GuideGrid::cellAt(int row, qint64 ms) const
{
    Cell cell;
    if (row < 0 || row >= _rows.size())
        return cell;
    cell.row = row;
    // Out-of-span moments give the nearest cell inside it. From here on the result is never empty
    // and holds `ms`, which the clamps on stopMs - 1 elsewhere count on.
    ms = std::clamp(ms, _firstMs, _lastMs - 1);
    const qint64 slot = floorSlot(ms);
    // A programme on at that moment, or else the stretch between the programmes
    // either side of it, cut to its half hour.
    QList<Guide::Programme> around =
        _source ? _source(row, std::min(slot, ms - dayMs), std::max(slot + slotMs, ms + dayMs)) : QList<Guide::Programme>();
    // Narrows the slot around a gap. At 10:47, with one programme ending at 10:35 and the next
    // starting at 11:10, the cell runs from 10:35 to 11:00.
    qint64 before = slot, after = slot + slotMs;
    for (const Guide::Programme& p : std::as_const(around)) {
        // The end is not part of a programme: at 11:00 sharp, the one that starts then is chosen
        // over the one that stops.
        if (p.startMs <= ms && ms < p.stopMs) {
            cell.startMs = p.startMs;
            cell.stopMs = p.stopMs;
            cell.title = p.title.toString();
            cell.description = p.descriptionText();
            cell.programme = true;
            return cell;
        }
        if (p.stopMs <= ms)
            before = std::max(before, p.stopMs);
        else if (p.startMs > ms)
            after = std::min(after, p.startMs);
    }
    cell.startMs = before;
    cell.stopMs = after;
    return cell;
}

// The part of the cell in view, between the channel column and the right edge; empty when none of
// it shows.
QRect GuideGrid::cellRect(const Cell& cell) const
{
    if (cell.row < _top || cell.row >= _top + visibleRows() + 1)
        return {};
    const int y = headerHeight + (cell.row - _top) * rowHeight;
    const int left = std::max(_xOf(cell.startMs), _channelWidth());
    const int right = std::min(_xOf(cell.stopMs), width());
    if (right <= left)
        return {};
    return {left, y, right - left, rowHeight};
}

void GuideGrid::_setFocus(Cell cell, bool keepAnchor)
{
    if (cell.row < 0)
        return;
    // A sideways move follows the cell's start, or the left edge if it began before that: with
    // 21:00 at the left, a programme from 20:00 to 22:00 anchors at 21:00. Then Up and Down pick
    // what is on at a time the user can see. Read before scrolling changes _leftMs.
    if (!keepAnchor)
        _anchorMs = std::max(cell.startMs, _leftMs);
    _focus = std::move(cell);
    _scrollToFocus();
    update();
    emit focusChanged();
}

void GuideGrid::_scrollToFocus()
{
    const int rows = visibleRows();
    if (_focus.row < _top)
        _setTop(_focus.row);
    else if (_focus.row >= _top + rows)
        _setTop(_focus.row - rows + 1);
    const qint64 span = visibleMs();
    // Stays put unless the cell starts in the last half slot of the view, or later, or ends within
    // its first quarter slot, or earlier.
    if (_focus.startMs >= _leftMs + span - slotMs / 2 || _focus.stopMs <= _leftMs + slotMs / 4) {
        // One half hour of what came before stays in sight, unless the
        // programme is too long for that to show its end.
        qint64 left = floorSlot(_focus.startMs) - slotMs;
        // With three hours in view, a programme from 20:00 to 23:00 would get 19:30 as its left
        // edge and lose its end. The edge becomes 20:30 instead, which shows the end and a half
        // hour beyond it.
        if (_focus.stopMs - left > span)
            left = floorSlot(std::max(_focus.startMs, _focus.stopMs - span + slotMs));
        _setLeft(left);
    }
}

void GuideGrid::_setTop(int top)
{
    // Stops with the last page full; with fewer rows than fit, the only position is 0.
    _top = std::clamp(top, 0, std::max(0, int(_rows.size()) - visibleRows()));
    _announceRows();
    update();
}

void GuideGrid::_setLeft(qint64 ms)
{
    // Lets the view run up to one slot past the end: with three hours in view and a span ending at
    // midnight, the last left edge is 21:30. Never before _firstMs, as std::clamp needs its bounds
    // in order.
    const qint64 latest = std::max(_firstMs, floorSlot(_lastMs - visibleMs() + slotMs));
    _leftMs = std::clamp(floorSlot(ms), _firstMs, latest);
    update();
}

void GuideGrid::_announceRows()
{
    const int first = _rows.isEmpty() ? -1 : _top;
    const int last = _rows.isEmpty() ? -1 : std::min(int(_rows.size()) - 1, _top + visibleRows());
    // Called on every scroll and resize, so listeners hear only of a changed range. An empty grid
    // is recorded without a signal, so the rows that come next are announced even if their range
    // is the same as before.
    if (first == _announcedFirst && last == _announcedLast)
        return;
    _announcedFirst = first;
    _announcedLast = last;
    if (first >= 0)
        emit rowsInView(first, last);
}

void GuideGrid::_moveRows(int delta)
{
    if (_rows.isEmpty())
        return;
    const int row = std::clamp(_focus.row + delta, 0, int(_rows.size()) - 1);
    if (row == _focus.row)
        return;
    // Keeps the anchor, so going down past a long programme and on returns to the same time of
    // day.
    _setFocus(cellAt(row, _anchorMs), true);
}

void GuideGrid::keyPressEvent(QKeyEvent* e)
{
    if (_rows.isEmpty() || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Right:
        // Cells meet without overlapping, so stopMs is the first moment of the next cell and
        // startMs - 1, below, the last of the previous one. At the ends of the span the key is
        // still accepted, though nothing moves.
        if (_focus.stopMs < _lastMs)
            _setFocus(cellAt(_focus.row, _focus.stopMs));
        break;
    case Qt::Key_Left:
        if (_focus.startMs > _firstMs)
            _setFocus(cellAt(_focus.row, _focus.startMs - 1));
        break;
    case Qt::Key_Down: _moveRows(1); break;
    case Qt::Key_Up: _moveRows(-1); break;
    case Qt::Key_PageDown: _moveRows(visibleRows()); break;
    case Qt::Key_PageUp: _moveRows(-visibleRows()); break;
    case Qt::Key_Home: goToNow(); break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ShiftModifier)
            _moveRows(int(_rows.size()));
        else
            QWidget::keyPressEvent(e);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Holding the key down activates once, not on every repeat.
        if (!e->isAutoRepeat())
            emit activated(_focus);
        break;
    // Returns rather than breaks, so the accept() below does not claim a key the base class passes
    // on to the parent.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void GuideGrid::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton)
        _focusAt(e->position().toPoint());
}

void GuideGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click on the header or below the last row focuses nothing, so it must not activate
    // the cell focused earlier.
    if (e->button() == Qt::LeftButton && _focusAt(e->position().toPoint()))
        emit activated(_focus);
}

bool GuideGrid::_focusAt(QPoint at)
{
    const int row = _rowAt(at.y());
    if (row < 0)
        return false;
    if (at.x() < _channelWidth()) {
        focusRow(row);
        return true;
    }
    const qint64 ms = _msAt(at.x());
    Cell cell = cellAt(row, ms);
    // The anchor is the moment clicked, not the cell's start. It is held inside the cell because a
    // click past the span gives the nearest cell. Unlike _setFocus(), nothing scrolls, so the cell
    // stays under the pointer for a second click.
    _anchorMs = std::clamp(ms, cell.startMs, cell.stopMs - 1);
    _focus = std::move(cell);
    update();
    emit focusChanged();
    return true;
}

void GuideGrid::wheelEvent(QWheelEvent* e)
{
    // 120 units are one notch, so 240 is two steps. A finer device may send 30, which rounds to
    // none and is then counted as one step in its direction. Scrolling leaves the focus where it
    // is, even out of view.
    QPoint steps = e->angleDelta() / 120;
    if (steps.isNull())
        steps = QPoint(e->angleDelta().x() != 0 ? (e->angleDelta().x() > 0 ? 1 : -1) : 0,
                       e->angleDelta().y() != 0 ? (e->angleDelta().y() > 0 ? 1 : -1) : 0);
    // Shift turns the wheel into time, as most horizontal lists do.
    if (e->modifiers() & Qt::ShiftModifier)
        steps = QPoint(steps.y(), 0);
    if (steps.y() != 0)
        _setTop(_top - steps.y() * wheelRows);
    if (steps.x() != 0)
        _setLeft(_leftMs - steps.x() * slotMs);
    e->accept();
}

void GuideGrid::resizeEvent(QResizeEvent*)
{
    // The number of rows and the time that fit have changed, so both positions are clamped again
    // before the focus is brought into view.
    _setTop(_top);
    _setLeft(_leftMs);
    if (_focus.row >= 0)
        _scrollToFocus();
}

void GuideGrid::focusInEvent(QFocusEvent*)
{
    // The focused cell has other colours without the keyboard, so gaining and losing it both need
    // a repaint.
    update();
}

void GuideGrid::focusOutEvent(QFocusEvent*)
{
    update();
}

// ---- painting

void GuideGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Brand::color(Brand::background));
    const qint64 now = _clock.nowMs();
    // Times are shown on the local clock of the moment in view.
    _offsetS = QDateTime::fromMSecsSinceEpoch(_leftMs).offsetFromUtc();
    p.setRenderHint(QPainter::Antialiasing);
    const int rows = visibleRows() + 1;
    for (int i = 0; i < rows && _top + i < _rows.size(); ++i) {
        const int y = headerHeight + i * rowHeight;
        if (event->rect().intersects(QRect(0, y, width(), rowHeight)))
            _paintRow(p, _top + i, y, now);
    }
    _paintHeader(p, now);
    // The present, across the rows.
    const int x = _xOf(now);
    if (x >= _channelWidth() && x < width()) {
        // Off for the line, so that its two pixels stay sharp; on again for the dot at its top.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(x - 1, headerHeight - 6, 2, height() - headerHeight + 6), Brand::color(Brand::cyan));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::cyan));
        p.drawEllipse(QPointF(x, headerHeight - 6), 4, 4);
    }
}

void GuideGrid::_paintHeader(QPainter& p, qint64 nowMs)
{
    const int cw = _channelWidth();
    p.fillRect(QRect(0, 0, width(), headerHeight), Brand::color(Brand::background));
    p.setPen(Brand::color(Brand::text));
    _drawText(p, _headerFont, 3, dayText(_leftMs, nowMs), QRect(16, 0, cw - 24, headerHeight));
    p.setPen(Brand::color(Brand::muted));
    // One slot more than fits, for a label cut off at the right edge.
    for (qint64 t = _leftMs; t < _leftMs + visibleMs() + slotMs; t += slotMs) {
        const int x = _xOf(t);
        if (x >= width())
            break;
        // Midnight names the day it starts, so a scroll across days reads.
        _drawText(p, _headerFont, 3, _minuteOfDay(t) == 0 ? dayText(t, nowMs) : _clockText(t),
                  QRect(x + 8, 0, slotWidth - 12, headerHeight));
        p.fillRect(QRect(x, headerHeight - 10, 1, 10), Brand::color(Brand::line));
    }
    p.fillRect(QRect(0, headerHeight - 1, width(), 1), Brand::color(Brand::line));
}

void GuideGrid::_paintRow(QPainter& p, int row, int y, qint64 nowMs)
{
    const Row& r = _rows.at(row);
    const int cw = _channelWidth();
    const bool focusRow = row == _focus.row;
    const bool showFocus = hasFocus();

    // The channel.
    const QRect channel(0, y, cw, rowHeight);
    p.fillRect(channel, Brand::color(focusRow ? Brand::surface : Brand::panel));
    p.setPen(Brand::color(Brand::muted));
    if (r.number > 0)
        _drawText(p, _timeFont, 1, QString::number(r.number), QRect(12, y, 40, rowHeight));
    int nameRight = cw - 12;
    if (r.archiveDays > 0) {
        Icon::paint(p, QRectF(cw - 30, y + (rowHeight - 18) / 2.0, 18, 18), Icon::history,
                    Brand::color(Brand::cyan, 0.85), 18);
        nameRight -= 24;
    }
    p.setPen(Brand::color(Brand::text));
    _drawText(p, _nameFont, 2, r.name, QRect(52, y, nameRight - 52, rowHeight));
    p.fillRect(QRect(0, y + rowHeight - 1, width(), 1), Brand::color(Brand::line, 0.6));

    // Its programmes.
    const qint64 from = _leftMs;
    const qint64 to = _leftMs + visibleMs() + slotMs;
    p.save();
    // Blocks that began before the left edge reach a little into the channel column; the clip
    // hides that part, and also cuts what runs past the right edge.
    p.setClipRect(QRect(cw, y, width() - cw, rowHeight));
    const QList<Guide::Programme> programmes = _source ? _source(row, from, to) : QList<Guide::Programme>();
    for (const Guide::Programme& pr : programmes) {
        // Starts a scrolled-off block one corner radius inside the column, so its rounded corners
        // fall under the clip and its edge looks straight, as if it went on. It also keeps the
        // rectangle from growing with the length of the programme.
        const int x0 = std::max(_xOf(pr.startMs), cw - cellRadius);
        const int x1 = _xOf(pr.stopMs);
        if (x1 - x0 < 2)
            continue;
        const QRect box(x0 + 1, y + cellGap, x1 - x0 - cellGap, rowHeight - 2 * cellGap - 1);
        const bool onNow = pr.startMs <= nowMs && nowMs < pr.stopMs;
        const bool past = pr.stopMs <= nowMs;
        // The focus is a copy, not a reference into the list, so it is recognised by its row and
        // start time.
        const bool focused = focusRow && pr.startMs == _focus.startMs && _focus.programme;
        QColor fill = Brand::color(onNow ? Brand::line : past ? Brand::panel : Brand::surface);
        if (focused)
            fill = Brand::color(showFocus ? Brand::accentDark : Brand::line);
        _fillRounded(p, box, fill);
        if (focused && showFocus) {
            p.setPen(QPen(Brand::color(Brand::accentHover), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), cellRadius, cellRadius);
        }
        // The text stays in sight while the programme's start is scrolled off.
        const int textLeft = std::max(box.left(), cw) + textPad;
        const int textWidth = box.right() - textPad - textLeft;
        // Too narrow for readable text: the block stays as plain colour.
        if (textWidth < 14)
            continue;
        const bool kept = past && keeps(r.archiveDays, pr.startMs, nowMs);
        p.setPen(Brand::color(past && !focused ? Brand::muted : Brand::text));
        _drawText(p, _titleFont, 0, pr.title, QRect(textLeft, y + 9, textWidth, 20));
        p.setPen(Brand::color(focused ? Brand::text : Brand::muted, focused ? 0.85 : 1.0));
        const QString times = _clockText(pr.startMs) + QStringLiteral(" – ") + _clockText(pr.stopMs);
        // The icon takes 20 pixels from the times, so a narrow block shows the times alone.
        if (kept && textWidth > 40) {
            Icon::paint(p, QRectF(textLeft, y + 33, 16, 16), Icon::history, Brand::color(Brand::cyan), 16);
            _drawText(p, _timeFont, 1, times, QRect(textLeft + 20, y + 31, textWidth - 20, 20));
        } else {
            _drawText(p, _timeFont, 1, times, QRect(textLeft, y + 31, textWidth, 20));
        }
    }
    // The focus on a stretch without programmes.
    if (focusRow && !_focus.programme) {
        const int x0 = std::max(_xOf(_focus.startMs), cw - cellRadius);
        const int x1 = _xOf(_focus.stopMs);
        const QRectF box(x0 + cellGap / 2.0, y + cellGap, x1 - x0 - cellGap, rowHeight - 2 * cellGap - 1);
        p.setPen(QPen(Brand::color(showFocus ? Brand::accentHover : Brand::line), 2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), cellRadius, cellRadius);
    }
    if (programmes.isEmpty()) {
        p.setPen(Brand::color(Brand::muted, 0.7));
        // _pending may be unset; the row then counts as having no information rather than as
        // loading.
        const bool pending = _pending && _pending(row);
        _drawText(p, _timeFont, 1,
                  pending ? QStringLiteral("Cargando programación…") : QStringLiteral("Sin información de programación"),
                  QRect(cw + 16, y, width() - cw - 32, rowHeight));
    }
    // Lifts the clip, which would otherwise cut the next row, the header and the line for the
    // present.
    p.restore();
}
