/*
 * Shows the filtered live channels as rows of one fixed height, painting only those in view and
 * finding positions by arithmetic on the row number. Painting also fills the gaps it meets: a
 * missing logo starts a request that later repaints its row, and fitted names go into a cache.
 * Both are keyed by row number, so rowsChanged() has to follow whenever the filter puts other
 * channels in the rows. Scrolling, showing and hiding tell the programme source which streams are
 * in view. Star clicks are caught in the event filter, ahead of the row handling, and reported as
 * a signal.
 */
#include "ui/channel_list.h"

#include "core/image_cache.h"
#include "core/now_next.h"
#include "ui/brand_theme.h"
#include "ui/cards.h"
#include "ui/channel_list_filter.h"
#include "ui/common.h"
#include "ui/hoverable.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int highlightMs = 150;
constexpr qreal sideMargin = 8, rowGap = 2, radius = 12;
constexpr qreal numberColumn = 42, logoSize = 42, plainLogoSize = 36, gap = 10, starBox = 36, starPx = 22;
constexpr int numberPx = Brand::TextPx::caption, namePx = Brand::TextPx::body;
// The programme's progress line: thin, so it reads as a mark and not a control.
constexpr qreal onNowBar = 3, onNowBarGap = 3;

const QFont& numberFont()
{
    static const QFont font = brandFont(numberPx);
    return font;
}

const QFont& nameFont()
{
    static const QFont font = brandFont(namePx, QFont::DemiBold);
    return font;
}

} // namespace

ChannelList::ChannelList(ImageCache* cache, const ChannelListFilter& filter, QWidget* parent)
    : VirtualList(highlightMs, parent), _cache(cache), _filter(filter)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With this set Qt no longer clears the viewport before a paint, so paintEvent() must cover
    // the whole exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(rowHeight / 2);
    setDoubleActivation(true);
    // Installed after the tracker's, so this filter sees the star's clicks first.
    viewport()->installEventFilter(this);
    updateScrollRange();
}

ChannelList::~ChannelList()
{
    qDeleteAll(_tickets);
}

int ChannelList::count() const
{
    return int(_filter.size());
}

// Logo requests, fitted names and a pressed star are all remembered by row number, and would be
// applied to the wrong channels once the rows change.
void ChannelList::rowsChanged()
{
    qDeleteAll(_tickets);
    _tickets.clear();
    _names.clear();
    _starPressed = -1;
    tracker().reset();
    updateScrollRange();
    tracker().refreshHover();
}

// Favourites are asked for again on every paint, so a repaint is enough after one changes.
void ChannelList::refresh()
{
    viewport()->update();
}

// The selection is a stream id and not a row, so it stays with its channel when the filter
// changes.
void ChannelList::setSelected(std::optional<int> streamId)
{
    if (streamId == _selected)
        return;
    _selected = streamId;
    viewport()->update();
}

void ChannelList::setIsFavourite(std::function<bool(int)> isFavourite)
{
    _isFavourite = std::move(isFavourite);
    viewport()->update();
}

QRect ChannelList::itemRect(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return QRect(0, row * rowHeight - verticalScrollBar()->value(), viewport()->width(), rowHeight);
}

// Without the star and the number column, and with a smaller logo, names get more room, so the
// ones already fitted are thrown away.
void ChannelList::setPlain(bool plain)
{
    _plain = plain;
    _names.clear();
    viewport()->update();
}

void ChannelList::setNowNext(NowNext* nowNext)
{
    if (nowNext == _nowNext)
        return;
    if (_nowNext) {
        // An empty list withdraws what this view had asked of the old source.
        _nowNext->want(this, {});
        disconnect(_nowNext, nullptr, this, nullptr);
    }
    _nowNext = nowNext;
    if (_nowNext)
        connect(_nowNext, &NowNext::changed, viewport(), qOverload<>(&QWidget::update));
    _wantRows();
    viewport()->update();
}

// While the list is hidden the range is -1 to -1 and the loop adds nothing, so the source is
// handed an empty list.
void ChannelList::_wantRows()
{
    if (!_nowNext)
        return;
    QList<int> ids;
    const auto [first, last] = isVisible() ? visibleRange() : std::pair{-1, -1};
    for (int row = first; row >= 0 && row <= last; ++row)
        ids.append(_filter.at(row).streamId());
    _nowNext->want(this, ids);
}

void ChannelList::showEvent(QShowEvent* event)
{
    VirtualList::showEvent(event);
    _wantRows();
}

// A page over the list, or a closed chooser: its rows are no longer asked for.
void ChannelList::hideEvent(QHideEvent* event)
{
    VirtualList::hideEvent(event);
    _wantRows();
}

const QFont& ChannelList::onNowFont()
{
    static const QFont font = brandFont(Brand::TextPx::caption);
    return font;
}

// The height paintOnNow() fills: a text line, a gap of 3 and a bar of 3. The two must stay in
// step, because paintEvent() centres the block by this value.
qreal ChannelList::onNowHeight()
{
    return QFontMetricsF(onNowFont()).height() + onNowBarGap + onNowBar;
}

void ChannelList::paintOnNow(QPainter& p, const QRectF& area, const QString& title, qreal progress, bool onAccent)
{
    const qreal textHeight = QFontMetricsF(onNowFont()).height();
    p.setFont(onNowFont());
    p.setPen(onAccent ? Brand::color(Brand::text, 0.85) : Brand::color(Brand::muted));
    p.drawText(QRectF(area.left(), area.top(), area.width(), textHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    const QRectF bar(area.left(), area.top() + textHeight + onNowBarGap, area.width(), onNowBar);
    if (!onAccent) {
        ProgressStrip::paint(p, bar, progress);
        return;
    }
    // The strip's cyan hardly shows on the accent: the text colour instead.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::text, 0.3));
    p.drawRoundedRect(bar, 1.5, 1.5);
    p.setBrush(Brand::color(Brand::text));
    // Progress is held between 0 and 1 so that the bar stays inside its track: on a width of 200,
    // 0.25 fills 50 and 1.4 fills all 200.
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * std::clamp<qreal>(progress, 0, 1), bar.height()), 1.5,
                      1.5);
    p.restore();
}

// The click area is 36 pixels square, roomier than the star of size 22 drawn in it. In a viewport
// 300 wide it runs from 248 to 284. It is empty in plain mode, so no position can hit a star
// there.
QRect ChannelList::starRect(int row) const
{
    const QRect r = itemRect(row);
    if (r.isEmpty() || _plain)
        return {};
    const qreal right = r.right() + 1 - sideMargin - 8;
    return QRectF(right - starBox, r.center().y() + 0.5 - starBox / 2, starBox, starBox).toAlignedRect();
}

int ChannelList::itemAt(const QPoint& pos) const
{
    // A point above the viewport has to be turned away here: with the list scrolled, the division
    // below would give a row that is out of sight.
    if (pos.x() < 0 || pos.x() >= viewport()->width() || pos.y() < 0)
        return -1;
    const int row = (pos.y() + verticalScrollBar()->value()) / rowHeight;
    return row < count() ? row : -1;
}

std::pair<int, int> ChannelList::itemsBetween(qreal top, qreal bottom) const
{
    const int n = count();
    if (n == 0 || bottom <= top)
        return {-1, -1};
    const int first = qMax(0, int(top) / rowHeight);
    const int last = qMin(n - 1, int(std::ceil(bottom)) / rowHeight);
    return first <= last ? std::pair{first, last} : std::pair{-1, -1};
}

// A favourite shows its star at all times, another channel only while its row is highlighted; the
// tooltip asks this so as not to appear over an empty spot.
bool ChannelList::starShown(int row) const
{
    if (row < 0 || row >= count() || _plain)
        return false;
    return (_isFavourite && _isFavourite(_filter.at(row).streamId())) || tracker().highlighted(row);
}

int ChannelList::_starAt(const QPoint& pos) const
{
    const int row = itemAt(pos);
    return row >= 0 && starRect(row).contains(pos) ? row : -1;
}

// Names are fitted when first painted and kept for one width; any other width empties the cache.
// Use the returned reference before the next call, which may clear or grow the hash.
ChannelList::Lines& ChannelList::_lines(int row, qreal width)
{
    if (width != _namesWidth) {
        _names.clear();
        _namesWidth = width;
    }
    auto it = _names.find(row);
    if (it == _names.end()) {
        if (_names.size() > 4000) // a long scroll: keep the memory to what is near
            _names.clear();
        auto [first, second] = twoLines(_filter.at(row).name().toString(), nameFont(), width);
        it = _names.insert(row, Lines{std::move(first), std::move(second), {}, {}, {}});
    }
    return *it;
}

void ChannelList::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    const QRect area = e->rect();
    p.fillRect(area, Brand::color(Brand::background));
    const int n = count();
    if (n == 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const int scroll = verticalScrollBar()->value();
    const int first = qMax(0, (area.top() + scroll) / rowHeight);
    const int last = qMin(n - 1, (area.bottom() + scroll) / rowHeight);
    const qreal dpr = viewport()->devicePixelRatioF();
    const QColor selectedFill = Brand::color(Brand::accent, 0.22);
    const qreal lineHeight = QFontMetricsF(nameFont()).height();
    const qint64 nowMs = _nowNext ? _nowNext->nowMs() : 0;

    for (int row = first; row <= last; ++row) {
        const LiveChannel& channel = _filter.at(row);
        const QRectF box = QRectF(itemRect(row)).adjusted(sideMargin, rowGap / 2, -sideMargin, -rowGap / 2);
        const qreal h = tracker().highlight(row);
        const bool selected = _selected && *_selected == channel.streamId();
        if (selected) {
            p.setPen(QPen(Brand::color(Brand::accent), 1));
            p.setBrush(selectedFill);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        } else if (h > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(Brand::color(Brand::surface, h));
            p.drawRoundedRect(box, radius, radius);
        }
        // The keyboard's row wears the ring, so it reads beside the selection.
        if (row == tracker().current() && hasFocus())
            paintKeyboardRing(p, box, radius, h);

        qreal x = box.left() + 6;
        if (_plain) {
            x += 4;
        } else if (channel.num() >= 1) {
            p.setFont(numberFont());
            p.setPen(Brand::color(Brand::muted));
            p.drawText(QRectF(x, box.top(), numberColumn, box.height()), Qt::AlignCenter,
                       QString::number(channel.num()));
        }
        // The column is reserved even for a channel without a number, so the logos stay in line.
        if (!_plain)
            x += numberColumn + 4;

        const qreal logoPx = _plain ? plainLogoSize : logoSize;
        const QRectF logo(x, box.center().y() - logoPx / 2, logoPx, logoPx);
        const QString url = channel.streamIcon().toString();
        QImage image;
        if (_cache && ImageCache::isNetworkUrl(url)) {
            const ImageSpec spec = ChannelLogo::imageSpec(url, logoPx, dpr);
            image = _cache->find(spec);
            // A row asks only when it has no request under way and the address has not failed
            // recently; otherwise each repaint would start another fetch.
            if (image.isNull() && !_tickets.contains(row) && !_cache->failedRecently(url)) {
                // The callback leaves the picture it is given aside: it drops the row's ticket and
                // repaints the row, and that paint asks the cache again.
                auto* ticket = new ImageTicket(_cache->fetch(spec, [this, row](const QImage&) {
                    delete _tickets.take(row);
                    viewport()->update(itemRect(row));
                }));
                _tickets.insert(row, ticket);
            }
        }
        ChannelLogo::paint(p, logo, channel.name().toString(), image.isNull() ? nullptr : &image);
        x += logoPx + gap + 2;

        const QRectF star = QRectF(starRect(row));
        // In a viewport 300 wide a name starts at 114 and ends at 242, six short of the star,
        // which leaves 128. In plain mode it runs from 66 to 280, which leaves 214.
        const qreal nameRight = _plain ? box.right() - 12 : star.left() - 6;
        const qreal nameWidth = qMax<qreal>(20, nameRight - x);
        Lines& lines = _lines(row, nameWidth);
        p.setFont(nameFont());
        p.setPen(Brand::color(Brand::text));
        // With a programme on air the name gets a single line and the programme goes under it;
        // without one the name may take two lines.
        if (const NowNext::Programme* on = _nowNext ? _nowNext->onNow(channel.streamId()) : nullptr) {
            // Fitted once per row and programme, not on every paint.
            if (lines.single.isEmpty())
                lines.single =
                    QFontMetricsF(nameFont()).elidedText(_filter.at(row).name().toString(), Qt::ElideRight, nameWidth);
            if (lines.programme != on->title) {
                lines.programme = on->title;
                lines.programmeLine = QFontMetricsF(onNowFont()).elidedText(on->title, Qt::ElideRight, nameWidth);
            }
            const qreal top = box.center().y() - (lineHeight + onNowHeight()) / 2;
            p.drawText(QRectF(x, top, nameWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines.single);
            paintOnNow(p, QRectF(x, top + lineHeight, nameWidth, onNowHeight()), lines.programmeLine,
                       on->progress(nowMs));
        } else {
            const qreal textHeight = (lines.second.isEmpty() ? 1 : 2) * lineHeight;
            const QRectF text(x, box.center().y() - textHeight / 2, nameWidth, textHeight);
            p.drawText(QRectF(text.left(), text.top(), nameWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       lines.first);
            if (!lines.second.isEmpty())
                p.drawText(QRectF(text.left(), text.top() + lineHeight, nameWidth, lineHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, lines.second);
        }

        if (_plain)
            continue;
        const bool favourite = _isFavourite && _isFavourite(channel.streamId());
        if (favourite)
            Icon::paint(p, star, Icon::star, Brand::color(Brand::amber), starPx);
        else if (h > 0)
            Icon::paint(p, star, Icon::starOutline, Brand::color(Brand::muted, h), starPx);
    }
}

// Requests for rows that left the view are withdrawn, so a fast scroll leaves
// no queue of logo downloads behind it.
void ChannelList::viewMoved()
{
    // Done ahead of the early return, because the programmes in view change even when no logo is
    // pending.
    _wantRows();
    if (_tickets.isEmpty())
        return;
    const auto [first, last] = visibleRange();
    dropTicketsOutside(_tickets, first, last);
}

bool ChannelList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport())
        return VirtualList::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick double click arrives as this event. Taking it as a press makes
    // it count for the star and keeps it from the row handling.
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        const int row = m->button() == Qt::LeftButton ? _starAt(m->position().toPoint()) : -1;
        if (row < 0)
            break;
        _starPressed = row;
        // Consumed, so that a press on the star does not also count as a press on the row.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        const int pressed = std::exchange(_starPressed, -1);
        if (pressed < 0)
            break;
        // A toggle needs press and release on the same star: sliding off before letting go cancels
        // it, yet the release is still consumed because its press was.
        if (m->button() == Qt::LeftButton && _starAt(m->position().toPoint()) == pressed)
            emit favouriteToggled(pressed);
        return true;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = _starAt(help->pos());
        if (row < 0 || !starShown(row)) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const bool favourite = _isFavourite && _isFavourite(_filter.at(row).streamId());
        // The star's rectangle is passed along so that Qt hides the tooltip once the pointer
        // leaves it.
        QToolTip::showText(help->globalPos(),
                           favourite ? QStringLiteral("Quitar de favoritos") : QStringLiteral("Agregar a favoritos"),
                           viewport(), starRect(row));
        return true;
    }
    default: break;
    }
    return VirtualList::eventFilter(watched, event);
}
