/*
 * Shows one category of a catalogue as a poster grid, with a category column, a search field and a
 * sort menu around it. The three choices live in _cat, _search and _sort. A change to one of them
 * by the user is stored first, then redraw() hands all three to the items function and fills the
 * grid or the empty page from the answer, and last the grid goes back to its top. The browser does
 * no filtering or sorting itself. The header is laid out again on each resize, with the tools
 * beside the title or below it.
 */
#include "ui/browser.h"

#include "core/display_text.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/poster_grid.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One line of text cut with an ellipsis when the header is narrow.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel would ask for the width of its text here. A minimum of 0 lets the layout make the
    // label narrower than its title, which is when the ellipsis is needed.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // The text is cut at paint time for the current width, so text() keeps the whole title and a
    // wider window shows more of it again.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// The sort menu's box: panel fill, line-coloured border, the sort icon and
// the current order's label.
class SortButton final : public BrandButton {
public:
    explicit SortButton(const QString& text) : BrandButton(text, QSize(14, 0), 14, QFont::DemiBold, nullptr)
    {
        setGlyph(Icon::sort, Brand::color(Brand::muted));
    }

protected:
    void paintBackground(QPainter& p, const QRectF& box, qreal hover) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the centre of the 1 px pen in the middle of a pixel row. On whole
        // coordinates the antialiased line would smear over two rows.
        const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), hover * 0.6), 1));
        p.setBrush(mixColor(Brand::color(Brand::panel), Brand::color(Brand::surface), hover));
        p.drawRoundedRect(frame, Brand::fieldRadius, Brand::fieldRadius);
        if (focusRingShown())
            paintFocusRing(p, box, Brand::fieldRadius);
    }
};

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an order is added. A value outside the enum gives an empty label.
QString sortLabel(BrowserSort sort)
{
    switch (sort) {
    case BrowserSort::server: return QStringLiteral("Predeterminado");
    case BrowserSort::az: return QStringLiteral("A - Z");
    case BrowserSort::recent: return QStringLiteral("Más recientes");
    case BrowserSort::rating: return QStringLiteral("Mejor calificadas");
    }
    return {};
}

// Members are initialised in the order the class declares them, not the order written here: _title
// must come before _searchField and _sort before _sortButton, because their initialisers read
// them. The hint is built from _title since the title parameter has been moved from by then. The
// constructor does not call the items function, so the grid gets its first titles from a later
// redraw().
CatalogBrowser::CatalogBrowser(ImageCache* images, QString title, EmptyTextFunction emptyText, ItemsFunction items,
                               QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _emptyText(std::move(emptyText)), _itemsFunction(std::move(items)),
      _categories(new CategoryList), _titleLabel(new ElidedLabel), _countLabel(new QLabel),
      _searchField(new TextField(QStringLiteral("Buscar en %1").arg(_title.toLower()))),
      _clear(new IconButton(Icon::close, 32)), _sortButton(new SortButton(sortLabel(_sort))), _body(new QStackedWidget),
      _grid(new PosterGrid(images)), _empty(new EmptyState(Icon::movieFilter, QString()))
{
    fillWithBackground(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_categories);

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title and tools share one row while there is room; a narrow window puts
    // the tools on a row of their own rather than squeezing the title.
    _header = new QGridLayout;
    _header->setContentsMargins(28, 22, 28, 12);
    _header->setHorizontalSpacing(16);
    _header->setVerticalSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    _titleLabel->setFont(brandFont(Brand::TextPx::screenTitle, QFont::Black));
    // Ignored makes the layout disregard the title's preferred width: the label takes what the
    // column has left, and a long category name cannot push the tools aside.
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _titleLabel->setFixedHeight(QFontMetrics(_titleLabel->font()).height());
    QPalette white = _titleLabel->palette();
    white.setColor(QPalette::WindowText, Brand::color(Brand::text));
    _titleLabel->setPalette(white);
    _countLabel->setFont(brandFont(Brand::TextPx::small));
    QPalette muted = _countLabel->palette();
    muted.setColor(QPalette::WindowText, Brand::color(Brand::muted));
    _countLabel->setPalette(muted);
    titles->addWidget(_titleLabel);
    titles->addWidget(_countLabel);
    _header->addLayout(titles, 0, 0);
    // The title column takes the spare width, which keeps the tools at the right edge while they
    // share its row.
    _header->setColumnStretch(0, 1);

    _tools = new QWidget;
    auto* tools = new QHBoxLayout(_tools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(12);
    // The field's resting label is its hint: it rests inside the empty box.
    _searchField->setLeadingIcon(Icon::search);
    _searchField->setTrailingWidget(_clear);
    _searchField->setFixedWidth(searchWidth);
    _clear->hide();
    _clear->setToolTip(QStringLiteral("Borrar"));
    tools->addWidget(_searchField, 0, Qt::AlignBottom);
    _sortButton->setToolTip(QStringLiteral("Ordenar"));
    // As tall as the field's box, and as wide as its widest order, so that
    // choosing another order moves nothing.
    _sortButton->setFixedHeight(TextField::boxHeight);
    int sortWidth = 0;
    for (BrowserSort sort : browserSorts) {
        static_cast<QAbstractButton*>(_sortButton)->setText(sortLabel(sort));
        sortWidth = std::max(sortWidth, _sortButton->sizeHint().width());
    }
    // The measuring loop leaves the last order's label on the button, so the current one is put
    // back.
    static_cast<QAbstractButton*>(_sortButton)->setText(sortLabel(_sort));
    _sortButton->setFixedWidth(sortWidth);
    tools->addWidget(_sortButton, 0, Qt::AlignBottom);
    // A first placement beside the title, so that the tools are in the grid from the start.
    // resizeEvent() decides again once the real width is known.
    placeHeaderTools(_header, _tools, false);
    column->addLayout(_header);

    _body->addWidget(_grid);
    _body->addWidget(_empty);
    column->addWidget(_body, 1);
    row->addWidget(main, 1);

    connect(_categories, &CategoryList::chosen, this, [this](const QString& id) { selectCategory(id); });
    connect(_searchField, &TextField::textChanged, this, [this](const QString& text) { _setSearch(text); });
    connect(qobject_cast<QAbstractButton*>(_clear), &QAbstractButton::clicked, this, [this] {
        _searchField->setText(QString());
        _setSearch(QString());
    });
    connect(qobject_cast<QAbstractButton*>(_sortButton), &QAbstractButton::clicked, this, [this] { _openSortMenu(); });
    connect(_grid, &PosterGrid::activated, this, [this](int index) {
        // The index comes from the grid and is checked against the items held now before it is
        // used.
        if (index < 0 || index >= _items.count)
            return;
        // The action may open a page that redraws this browser under it.
        const BrowserItem item = _items.at(index);
        if (item.onTap)
            item.onTap();
    });
}

CatalogBrowser::~CatalogBrowser() = default;

// Replaces the column and the heading but leaves the titles in the grid alone: they follow _cat
// with the next redraw().
void CatalogBrowser::setEntries(std::vector<CategoryEntry> entries)
{
    // A category the column no longer lists (other kids rules, a refresh)
    // would leave an empty grid under no chosen entry: the whole list shows.
    const bool listed =
        std::any_of(entries.begin(), entries.end(), [this](const CategoryEntry& e) { return e.id == _cat; });
    // allId is exempt because it is itself the fallback: it stays chosen even when the new entries
    // do not list it.
    const bool fallBack = !listed && _cat != allId;
    if (fallBack)
        _cat = allId;
    // Copied before the move below, which leaves the parameter without its entries. headerTitle()
    // looks up the label in this copy, so it must be set before the heading is.
    _entries = entries;
    _categories->setEntries(std::move(entries));
    _categories->setSelected(_cat);
    _titleLabel->setText(headerTitle());
    if (fallBack)
        _grid->scrollToTop();
}

// Reads the items anew for the current category, search and order. It keeps the scroll position to
// its callers, so that a refresh of the same list need not send the user back to the top.
void CatalogBrowser::redraw()
{
    _items = _itemsFunction ? _itemsFunction(_cat, _search, _sort) : BrowserItems();
    _titleLabel->setText(headerTitle());
    _countLabel->setText(countText());
    if (_items.count <= 0) {
        _grid->setItems(0, {});
        // A search without results names the search text. An empty category gets the text of the
        // function given at construction, or none if there is no such function.
        _empty->setContent(Icon::movieFilter, _search.isEmpty()
                                                  ? (_emptyText ? _emptyText(_cat) : QString())
                                                  : QStringLiteral("Sin resultados para \"%1\"").arg(_search));
        _body->setCurrentWidget(_empty);
        return;
    }
    // The lambda holds its own copy of the items, so it does not depend on _items, which the next
    // redraw() replaces. Each call works on a local item, and the moves empty just that one.
    _grid->setItems(_items.count, [items = _items](int index) {
        BrowserItem item = items.at(index);
        return PosterData{std::move(item.title), std::move(item.imageUrl), std::move(item.rating), item.progress,
                          item.favourite};
    });
    _body->setCurrentWidget(_grid);
}

QString CatalogBrowser::headerTitle() const
{
    for (const CategoryEntry& e : _entries)
        if (e.id == _cat)
            return e.label;
    return _title;
}

// The leading :: is needed because this member hides the free function of the same name. A
// negative count is shown as 0.
QString CatalogBrowser::countText() const
{
    return ::countText(qMax(0, _items.count), u"título", u"títulos");
}

// Null while the grid is the page on show, so callers must check the result.
EmptyState* CatalogBrowser::emptyState() const
{
    return _body->currentWidget() == _empty ? _empty : nullptr;
}

void CatalogBrowser::selectCategory(const QString& id)
{
    // _cat is set first because redraw() reads it for the items, the heading and the empty text.
    // Choosing the current category again also reloads it and returns to the top.
    _cat = id;
    _categories->setSelected(id);
    redraw();
    _grid->scrollToTop();
}

void CatalogBrowser::setSort(BrowserSort sort)
{
    _sort = sort;
    static_cast<QAbstractButton*>(_sortButton)->setText(sortLabel(sort));
    redraw();
    // Another order is another list: it starts at its first titles.
    _grid->scrollToTop();
}

bool CatalogBrowser::toolsBelowTitle() const
{
    return headerToolsBelow(_header);
}

// The tools move below when the title would get less than minTitleWidth. At a width of 1000 with a
// column of 344 and side margins of 28 each, 600 remain. Tools 400 wide and the spacing of 16
// leave 184 for the title, so they stay beside it if minTitleWidth is at most 184.
void CatalogBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QMargins m = _header->contentsMargins();
    const int room = width() - _categories->width() - m.left() - m.right();
    placeHeaderTools(_header, _tools,
                     room < minTitleWidth + _header->horizontalSpacing() + _tools->sizeHint().width());
}

void CatalogBrowser::_setSearch(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Runs before the early return and follows the trimmed text, so a field with nothing but
    // spaces shows no clear button.
    _clear->setVisible(!trimmed.isEmpty());
    // Typing a space after a word changes the field but not the search, and must neither reload
    // the list nor scroll it. This also ends the second call when the clear button's setText() has
    // already reported the empty text.
    if (trimmed == _search)
        return;
    _search = trimmed;
    redraw();
    _grid->scrollToTop();
}

void CatalogBrowser::_openSortMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sortMenu"));
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing. Each opening builds a new one, with the check mark on the order in force.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 8px; }"));
    // An action group is exclusive by default, so one order at a time is checked.
    auto* group = new QActionGroup(menu);
    for (BrowserSort sort : browserSorts) {
        QAction* action = menu->addAction(sortLabel(sort));
        action->setCheckable(true);
        action->setChecked(sort == _sort);
        group->addAction(action);
        // triggered comes from a choice by the user and not from setChecked() above, so building
        // the menu does not reload the list.
        connect(action, &QAction::triggered, this, [this, sort] { setSort(sort); });
    }
    menu->popup(_sortButton->mapToGlobal(QPoint(0, _sortButton->height() + 4)));
}
