#pragma once
// The grid browser shared by the movies and series sections: the category
// column, a header with the list's title, its number of titles, a search
// field and a sort menu, and the poster grid. The browser keeps no content of
// its own: the screen that owns it gives it the entries of the column and a
// function that turns (category, search text, sort) into the cards, and the
// browser calls that function on every redraw, each keystroke included.
#include "core/list_order.h"
#include "ui/category_list.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class EmptyState;
class ImageCache;
class PosterGrid;
class QGridLayout;
class QLabel;
class QStackedWidget;
class TextField;

[[nodiscard]] QString sortLabel(BrowserSort sort);

struct BrowserItem {
    QString title;
    QString imageUrl;
    QString rating;
    std::optional<qreal> progress; // none: no strip
    bool favourite = false;
    std::function<void()> onTap;
};

// What the grid shows: how many cards, and each card when it comes into view.
struct BrowserItems {
    int count = 0;
    std::function<BrowserItem(int index)> at;
};

class CatalogBrowser final : public QWidget {
    Q_OBJECT
public:
    using ItemsFunction = std::function<BrowserItems(const QString& category, const QString& search, BrowserSort sort)>;
    // What an empty list says, by category (each special list its own).
    using EmptyTextFunction = std::function<QString(const QString& category)>;

    static inline const QString allId = QStringLiteral("__all");
    static constexpr int searchWidth = 260;
    // Below this much room for the title, the search and sort go under it.
    static constexpr int minTitleWidth = 220;

    // title: "Películas" or "Series"; emptyText: shown when a list without a
    // search text is empty.
    CatalogBrowser(ImageCache* images, QString title, EmptyTextFunction emptyText, ItemsFunction items,
                   QWidget* parent = nullptr);
    ~CatalogBrowser() override;

    // New entries for the column; the selected category stays while they
    // list it, and the whole list takes its place otherwise.
    void setEntries(std::vector<CategoryEntry> entries);
    // Asks the items function again and shows what it gives; the grid keeps
    // its place (a new order or search text starts at the top).
    void redraw();

    void selectCategory(const QString& id);
    void setSort(BrowserSort sort);

    [[nodiscard]] const QString& category() const { return _cat; }
    [[nodiscard]] const QString& search() const { return _search; }
    [[nodiscard]] BrowserSort sort() const { return _sort; }
    [[nodiscard]] const BrowserItems& items() const { return _items; }
    [[nodiscard]] QString headerTitle() const;
    [[nodiscard]] QString countText() const;
    [[nodiscard]] CategoryList* categories() const { return _categories; }
    [[nodiscard]] QLabel* titleLabel() const { return _titleLabel; }
    [[nodiscard]] PosterGrid* grid() const { return _grid; }
    [[nodiscard]] TextField* searchField() const { return _searchField; }
    [[nodiscard]] QWidget* clearButton() const { return _clear; }
    [[nodiscard]] QWidget* sortButton() const { return _sortButton; }
    // The empty state, when it shows instead of the grid.
    [[nodiscard]] EmptyState* emptyState() const;
    [[nodiscard]] bool toolsBelowTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setSearch(const QString& text);
    void _openSortMenu();

    QString _title;
    EmptyTextFunction _emptyText;
    ItemsFunction _itemsFunction;
    std::vector<CategoryEntry> _entries;
    QString _cat = allId;
    QString _search;
    BrowserSort _sort = BrowserSort::server;
    BrowserItems _items;

    CategoryList* _categories;
    QGridLayout* _header;
    QWidget* _tools;
    QLabel* _titleLabel;
    QLabel* _countLabel;
    TextField* _searchField;
    QWidget* _clear;
    QWidget* _sortButton;
    QStackedWidget* _body;
    PosterGrid* _grid;
    EmptyState* _empty;
};
