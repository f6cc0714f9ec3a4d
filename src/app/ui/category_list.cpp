/*
 * Draws the category rows straight onto the viewport and reports the id of the row the user
 * activates. _layout() measures the rows ahead of time and stores their tops and heights; hit
 * testing, painting and the scroll range read those stored rows, so a change of entries or width
 * must run it again. Stored positions are content coordinates, which the scroll value turns into
 * viewport ones. The selection is held as an id and as the index found for it, with a short fade
 * from the old row to the new one.
 */
#include "ui/category_list.h"

#include "core/display_text.h"
#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/hoverable.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int changeMs = 120;
constexpr qreal listMargin = 10; // above and below the rows
constexpr qreal sideMargin = 10;
constexpr qreal rowSpacing = 2;
constexpr qreal padX = 14, padY = 11;
constexpr qreal countGap = 10;
constexpr qreal radius = 10;
constexpr int labelPx = Brand::TextPx::body, countPx = Brand::TextPx::caption;

const QFont& labelFont(bool bold)
{
    static const QFont medium = brandFont(labelPx, QFont::Medium);
    static const QFont heavy = brandFont(labelPx, QFont::Bold);
    return bold ? heavy : medium;
}

const QFont& countFont()
{
    static const QFont font = brandFont(countPx);
    return font;
}

} // namespace

CategoryList::CategoryList(QWidget* parent) : VirtualList(changeMs, parent), _selectionAnim(new QVariantAnimation(this))
{
    setFixedWidth(_width);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // The panel colour runs under the scroll bar too.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::color(Brand::panel));
    setPalette(palette);
    setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(24);

    connect(this, &VirtualList::activated, this, [this](int index) { emit chosen(_entries[size_t(index)].id); });

    _selectionAnim->setDuration(changeMs);
    // Each step of the fade repaints only the two rows that take part in it; either index may be
    // -1, when nothing was or is selected.
    connect(_selectionAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _selectionProgress = v.toReal();
        for (int i : {_previousIndex, _selectedIndex})
            if (i >= 0)
                viewport()->update(itemRect(i));
    });
}

CategoryList::~CategoryList() = default;

// Another width changes the room for the labels, so where they wrap and how tall the rows are has
// to be worked out again.
void CategoryList::setColumnWidth(int width)
{
    if (width == _width)
        return;
    _width = width;
    setFixedWidth(width);
    _layout();
    viewport()->update();
}

QSize CategoryList::sizeHint() const
{
    return {_width, 480};
}

// The selected id outlives the swap and is looked up in the new entries. A running fade is
// dropped: its previous index would point at an unrelated row, and a progress of 1 shows the
// selection at full strength at once.
void CategoryList::setEntries(std::vector<CategoryEntry> entries)
{
    _entries = std::move(entries);
    tracker().reset();
    _selectedIndex = _indexOf(_selected);
    _previousIndex = -1;
    _selectionAnim->stop();
    _selectionProgress = 1;
    _layout();
}

void CategoryList::setSelected(const QString& id)
{
    if (id == _selected && _indexOf(id) == _selectedIndex)
        return;
    // The id is kept even when no entry has it, so that a later setEntries() that lists it finds
    // it selected.
    _selected = id;
    const int index = _indexOf(id);
    if (index == _selectedIndex)
        return;
    _previousIndex = _selectedIndex;
    _selectedIndex = index;
    _selectionAnim->stop();
    _selectionAnim->setStartValue(0.0);
    _selectionAnim->setEndValue(1.0);
    if (isVisible()) {
        _selectionProgress = 0;
        _selectionAnim->start();
    } else {
        _selectionProgress = 1;
    }
    viewport()->update();
}

// Gives -1 for an id that is not listed, and the first entry when an id occurs twice.
int CategoryList::_indexOf(const QString& id) const
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e.id == id; });
    return it == _entries.end() ? -1 : int(it - _entries.begin());
}

qreal CategoryList::_selection(int index) const
{
    if (index == _selectedIndex)
        return _selectionProgress;
    if (index == _previousIndex)
        return 1 - _selectionProgress;
    return 0;
}

void CategoryList::_layout()
{
    const qreal rowWidth = _width - 2 * sideMargin;
    const qreal lineHeight = QFontMetricsF(labelFont(true)).height();
    _rows.assign(_entries.size(), Row{});
    qreal y = listMargin;
    for (size_t i = 0; i < _entries.size(); ++i) {
        const CategoryEntry& e = _entries[i];
        Row& row = _rows[i];
        // At the default width of 250 a row is 230 wide and its label has 202, less the count's
        // width and a gap of 10 when there is a count.
        qreal room = rowWidth - 2 * padX;
        if (e.count >= 0)
            room -= QFontMetricsF(countFont()).horizontalAdvance(numberText(e.count)) + countGap;
        for (int bold = 0; bold < 2; ++bold)
            std::tie(row.line1[bold], row.line2[bold]) = twoLines(e.label, labelFont(bold), room);
        // A label that needs two lines in bold (the chosen row's look) breaks
        // where bold breaks it in both looks, so a row sized for two lines
        // always shows two, chosen or not.
        const bool twoLinesNeeded = !row.line2[0].isEmpty() || !row.line2[1].isEmpty();
        if (twoLinesNeeded && row.line2[0].isEmpty()) {
            row.line1[0] = row.line1[1];
            row.line2[0] = row.line2[1];
        }
        row.top = y;
        // Rounding up keeps the tops whole numbers, so rows meet the pixel grid. With a line
        // height of 19.2, one line gives 41.2, hence 42, and two give 60.4, hence 61.
        row.height = std::ceil((twoLinesNeeded ? 2 : 1) * lineHeight + 2 * padY);
        y += row.height + rowSpacing;
    }
    // The spacing after the last row is taken off again. Two rows of 42 leave y at 98, which gives
    // 98 - 2 + 10 = 106; with no rows only the two margins remain, 20.
    _contentHeight = y - (_rows.empty() ? 0 : rowSpacing) + listMargin;
    updateScrollRange();
}

QStringList CategoryList::shownLines(int index) const
{
    if (index < 0 || index >= int(_rows.size()))
        return {};
    const bool bold = index == _selectedIndex;
    const Row& row = _rows[size_t(index)];
    QStringList out{row.line1[bold]};
    if (!row.line2[bold].isEmpty())
        out << row.line2[bold];
    return out;
}

int CategoryList::keepInViewMargin() const
{
    return int(listMargin);
}

std::pair<int, int> CategoryList::itemsBetween(qreal top, qreal bottom) const
{
    // Tops rise with the index, so a binary search finds the first row that starts below the given
    // top. The row before it counts too if it reaches past that top, which it does not when the
    // top falls in the gap after it.
    auto it = std::upper_bound(_rows.begin(), _rows.end(), top, [](qreal v, const Row& r) { return v < r.top; });
    if (it != _rows.begin() && (it - 1)->top + (it - 1)->height > top)
        --it;
    const int first = int(it - _rows.begin());
    int last = first - 1;
    for (; it != _rows.end() && it->top < bottom; ++it)
        ++last;
    return last >= first ? std::pair{first, last} : std::pair{-1, -1};
}

QRect CategoryList::itemRect(int index) const
{
    if (index < 0 || index >= int(_rows.size()))
        return {};
    const Row& row = _rows[size_t(index)];
    return QRectF(sideMargin, row.top - verticalScrollBar()->value(), _width - 2 * sideMargin, row.height)
        .toAlignedRect();
}

int CategoryList::itemAt(const QPoint& pos) const
{
    const qreal y = pos.y() + verticalScrollBar()->value();
    // The side margins and the gaps between rows belong to no row. With 42-pixel rows at 10 and
    // 54, a y of 53 finds the first row, which ended at 52, and gives -1.
    if (pos.x() < sideMargin || pos.x() >= _width - sideMargin)
        return -1;
    const auto it = std::upper_bound(_rows.begin(), _rows.end(), y, [](qreal v, const Row& r) { return v < r.top; });
    if (it == _rows.begin())
        return -1;
    const Row& row = *(it - 1);
    return y < row.top + row.height ? int(it - 1 - _rows.begin()) : -1;
}

void CategoryList::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), Brand::color(Brand::panel));
    p.setRenderHint(QPainter::Antialiasing);
    const int scroll = verticalScrollBar()->value();
    const qreal top = e->rect().top() + scroll, bottom = e->rect().bottom() + scroll + 1;
    auto it = std::upper_bound(_rows.begin(), _rows.end(), top, [](qreal v, const Row& r) { return v < r.top; });
    if (it != _rows.begin())
        --it;
    const QColor accentFill = Brand::color(Brand::accent, 0.22);
    for (; it != _rows.end() && it->top < bottom; ++it) {
        const int index = int(it - _rows.begin());
        const CategoryEntry& entry = _entries[size_t(index)];
        const QRectF box = QRectF(itemRect(index));
        const qreal h = tracker().highlight(index);
        const qreal s = _selection(index);
        // The hover fill gives way to the accent as the selection fades in, so a hovered row that
        // gets chosen changes without a jump.
        const QColor fill = mixColor(Brand::color(Brand::surface, h), accentFill, s);
        p.setPen(s > 0 ? QPen(Brand::color(Brand::accent, s), 1) : Qt::NoPen);
        p.setBrush(fill);
        if (fill.alpha() > 0 || s > 0)
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // The keyboard's row wears the ring, so it reads beside the selection.
        if (index == tracker().current() && hasFocus())
            paintKeyboardRing(p, box, radius, h);

        const bool bold = index == _selectedIndex;
        const Row& row = *it;
        QRectF text = box.adjusted(padX, padY, -padX, -padY);
        if (entry.count >= 0) {
            p.setFont(countFont());
            p.setPen(Brand::color(Brand::muted));
            const QString count = numberText(entry.count);
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, count);
            // _layout() took the same amount off the room, so the lines get the width they were
            // fitted for.
            text.setRight(text.right() - QFontMetricsF(countFont()).horizontalAdvance(count) - countGap);
        }
        p.setFont(labelFont(bold));
        p.setPen(Brand::color(Brand::text));
        const QString& line1 = row.line1[bold];
        const QString& line2 = row.line2[bold];
        if (line2.isEmpty()) {
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, line1);
        } else {
            const qreal lh = text.height() / 2;
            p.drawText(QRectF(text.left(), text.top(), text.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, line1);
            p.drawText(QRectF(text.left(), text.top() + lh, text.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, line2);
        }
    }
}

// The keyboard starts on the selected row.
void CategoryList::focusInEvent(QFocusEvent* e)
{
    // A row that is already current is left alone; with neither a current nor a selected row, the
    // first one is taken.
    if (current() < 0 && !_entries.empty())
        tracker().setCurrent(qMax(0, _selectedIndex));
    VirtualList::focusInEvent(e);
}
