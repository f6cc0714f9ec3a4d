#pragma once
// The grid browser shared by the movies and series sections: the category
// column, a header with the list's title, its number of titles, a search
// field and a sort menu, and the poster grid. The browser keeps no content of
// its own: the screen that owns it gives it the entries of the column and a
// function that turns (category, search text, sort) into the cards, and the
// browser calls that function on every redraw, each keystroke included.
#include "core/catalog_items.h"
#include "core/json.h"
#include "ui/category_list.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EmptyState;
class ImageCache;
class PosterGrid;
class QLabel;
class QStackedWidget;
class TextField;

enum class BrowserSort { server, az, recent, rating };

inline constexpr std::array<BrowserSort, 4> browserSorts = {BrowserSort::server, BrowserSort::az, BrowserSort::recent,
                                                            BrowserSort::rating};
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

// A list the catalogue does not hold (favourites, resumes), kept alive by the items.
template <class T> [[nodiscard]] Items<T> ownedItems(QList<T> records)
{
    auto owner = std::make_shared<const QList<T>>(std::move(records));
    const T* first = owner->constData();
    const qsizetype count = owner->size();
    return Items<T>(std::move(owner), first, nullptr, count);
}

// The records of a list that a search and a sort keep, in their order. Without
// a search in the list's own order the list is taken as it is, uncopied.
template <class T> class Picked {
public:
    Picked() = default;
    explicit Picked(Items<T> source) : _source(std::move(source)) {}
    Picked(Items<T> source, std::vector<quint32> order)
        : _source(std::move(source)), _order(std::make_shared<const std::vector<quint32>>(std::move(order)))
    {}

    [[nodiscard]] qsizetype size() const { return _order ? qsizetype(_order->size()) : _source.size(); }
    [[nodiscard]] const T& at(qsizetype i) const { return _order ? _source[(*_order)[size_t(i)]] : _source[i]; }
    // False when the source list itself is handed out.
    [[nodiscard]] bool copied() const { return bool(_order); }

private:
    Items<T> _source;
    std::shared_ptr<const std::vector<quint32>> _order;
};

namespace browser {

// A rating text as a number; anything that does not read as one counts as 0.
[[nodiscard]] double ratingValue(QStringView text);
// The search text's folded words (split at runs of blanks); none for a blank text.
[[nodiscard]] QStringList searchWords(const QString& search);

// Keeps the items whose folded title holds every word of the search, in their
// order, then sorts a copy by the chosen order (never the list itself). The
// sort need not be stable. titleOf and ratingOf give texts (QStringView),
// timeOf the integer the "recent" order reads.
template <class T, class TitleOf, class TimeOf, class RatingOf>
[[nodiscard]] Picked<T> _filterSort(Items<T> items, const QString& search, BrowserSort sort, TitleOf titleOf,
                                    TimeOf timeOf, RatingOf ratingOf)
{
    const QStringList words = searchWords(search);
    if (words.isEmpty() && sort == BrowserSort::server)
        return Picked<T>(std::move(items));

    std::vector<quint32> order;
    std::vector<QString> folded; // kept for the A - Z order, which compares them again
    const bool keepFolded = sort == BrowserSort::az;
    order.reserve(size_t(words.isEmpty() ? items.size() : 0));
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (words.isEmpty() && !keepFolded) {
            order.push_back(quint32(i));
            continue;
        }
        QString title = fold(titleOf(items[i]));
        const bool keep =
            std::all_of(words.begin(), words.end(), [&title](const QString& word) { return title.contains(word); });
        if (!keep)
            continue;
        order.push_back(quint32(i));
        if (keepFolded)
            folded.push_back(std::move(title));
    }

    switch (sort) {
    case BrowserSort::server: break;
    case BrowserSort::az: {
        // Sorted by position in `order`, so the folded titles line up with it.
        std::vector<quint32> at(order.size());
        for (size_t k = 0; k < at.size(); ++k)
            at[k] = quint32(k);
        std::sort(at.begin(), at.end(), [&folded](quint32 a, quint32 b) {
            return QStringView(folded[a]).compare(QStringView(folded[b]), Qt::CaseSensitive) < 0;
        });
        std::vector<quint32> sorted(order.size());
        for (size_t k = 0; k < at.size(); ++k)
            sorted[k] = order[at[k]];
        order = std::move(sorted);
        break;
    }
    case BrowserSort::recent: {
        std::vector<long long> times(size_t(items.size()));
        for (quint32 i : order)
            times[i] = timeOf(items[i]);
        std::sort(order.begin(), order.end(), [&times](quint32 a, quint32 b) { return times[b] < times[a]; });
        break;
    }
    case BrowserSort::rating: {
        std::vector<double> ratings(size_t(items.size()));
        for (quint32 i : order)
            ratings[i] = ratingValue(ratingOf(items[i]));
        std::sort(order.begin(), order.end(), [&ratings](quint32 a, quint32 b) { return ratings[b] < ratings[a]; });
        break;
    }
    }
    return Picked<T>(std::move(items), std::move(order));
}

} // namespace browser

class CatalogBrowser final : public QWidget {
    Q_OBJECT
public:
    using ItemsFunction = std::function<BrowserItems(const QString& category, const QString& search, BrowserSort sort)>;

    static inline const QString allId = QStringLiteral("__all");
    static constexpr int searchWidth = 260;

    // title: "Películas" or "Series"; emptyText: shown when a list without a
    // search text is empty.
    CatalogBrowser(ImageCache* images, QString title, QString emptyText, ItemsFunction items,
                   QWidget* parent = nullptr);
    ~CatalogBrowser() override;

    // New entries for the column; the selected category stays.
    void setEntries(std::vector<CategoryEntry> entries);
    // Asks the items function again and shows what it gives; the grid keeps its place.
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
    [[nodiscard]] PosterGrid* grid() const { return _grid; }
    [[nodiscard]] TextField* searchField() const { return _searchField; }
    [[nodiscard]] QWidget* clearButton() const { return _clear; }
    [[nodiscard]] QWidget* sortButton() const { return _sortButton; }
    // The empty state, when it shows instead of the grid.
    [[nodiscard]] EmptyState* emptyState() const;

private:
    void _setSearch(const QString& text);
    void _openSortMenu();

    QString _title;
    QString _emptyText;
    ItemsFunction _itemsFunction;
    std::vector<CategoryEntry> _entries;
    QString _cat = allId;
    QString _search;
    BrowserSort _sort = BrowserSort::server;
    BrowserItems _items;

    CategoryList* _categories;
    QLabel* _titleLabel;
    QLabel* _countLabel;
    TextField* _searchField;
    QWidget* _clear;
    QWidget* _sortButton;
    QStackedWidget* _body;
    PosterGrid* _grid;
    EmptyState* _empty;
};
