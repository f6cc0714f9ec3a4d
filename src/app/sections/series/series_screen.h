#pragma once
// The series section: the grid browser over the catalogue's series. The
// column lists everything, what the profile watched lately, its favourites,
// the series with new episodes and then the catalogue's categories; a card
// opens the series' page. Redrawn whenever the catalogue or the profile store
// changes, so hearts follow at once.
#include "core/catalog_items.h"
#include "core/models.h"
#include "core/name_filter.h"
#include "frame/section.h"
#include "ui/browser.h"

#include <QSet>
#include <QWidget>

struct Services;

class SeriesScreen final : public Section {
    Q_OBJECT
public:
    static inline const QString recentlyWatchedId = QStringLiteral("__resume");
    static inline const QString favouritesId = QStringLiteral("__fav");
    static inline const QString newEpisodesId = QStringLiteral("__recent");

    explicit SeriesScreen(Services& services, QWidget* parent = nullptr);
    ~SeriesScreen() override;

    [[nodiscard]] CatalogBrowser* browser() const { return _browser; }
    // What an empty list says: each special list and the categories their own.
    [[nodiscard]] QString emptyText(const QString& category) const;

protected:
    void refresh() override { _rebuild(); }

private:
    void _rebuild();
    [[nodiscard]] Items<Series> _source(const QString& category) const;
    [[nodiscard]] BrowserItems _items(const QString& category, const QString& search, BrowserSort sort);
    [[nodiscard]] BrowserItem _card(const Series& series);

    Services& _services;
    // The profile's lists as the catalogue holds them, taken once per change.
    Items<Series> _recentlyWatched;
    Items<Series> _favourites;
    QSet<QString> _favouriteNames;
    // The last searches of the list shown, so each key typed narrows the one before.
    NameFilterMemo _filterMemo;
    CatalogBrowser* _browser;
};
