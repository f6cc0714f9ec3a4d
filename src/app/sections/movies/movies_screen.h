#pragma once
// The movies section: the grid browser over the catalogue's movies. The
// column lists everything, what the profile is watching, its favourites, the
// newest arrivals and then the catalogue's categories; a card opens the
// movie's page. Redrawn whenever the catalogue or the profile store changes,
// so hearts and resume strips follow at once.
#include "core/catalog_items.h"
#include "core/models.h"
#include "core/name_filter.h"
#include "frame/section.h"
#include "ui/browser.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

struct Services;

class MoviesScreen final : public Section {
    Q_OBJECT
public:
    static inline const QString resumeId = QStringLiteral("__resume");
    static inline const QString favouritesId = QStringLiteral("__fav");
    static inline const QString recentId = QStringLiteral("__recent");

    explicit MoviesScreen(Services& services, QWidget* parent = nullptr);
    ~MoviesScreen() override;

    [[nodiscard]] CatalogBrowser* browser() const { return _browser; }
    // What an empty list says: each special list and the categories their own.
    [[nodiscard]] QString emptyText(const QString& category) const;

protected:
    void refresh() override { _rebuild(); }

private:
    void _rebuild();
    [[nodiscard]] Items<Movie> _source(const QString& category) const;
    [[nodiscard]] BrowserItems _items(const QString& category, const QString& search, BrowserSort sort);
    [[nodiscard]] BrowserItem _card(const Movie& movie);

    Services& _services;
    // The profile's lists as the catalogue holds them, and what the cards
    // read, taken once per change rather than once per painted card.
    Items<Movie> _resumes;
    Items<Movie> _favourites;
    QSet<QString> _favouriteNames;
    QHash<QString, int> _watched; // movie name -> percentage
    // The last searches of the list shown, so each key typed narrows the one before.
    NameFilterMemo _filterMemo;
    CatalogBrowser* _browser;
};
