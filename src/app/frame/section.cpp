/*
 * Holds back redraws nobody would see: a request sets one pending flag, which is cleared by a
 * single refresh() once the section is current and visible. Entering, being shown and each new
 * request all end in the same check.
 */
#include "frame/section.h"

#include "core/catalog.h"
#include "core/profiles.h"
#include "frame/services.h"

Section::Section(QWidget* parent) : QWidget(parent) {}

void Section::entered()
{
    // Set ahead of onEntered(), so a refreshWhenInView() made there already finds the section
    // current.
    _current = true;
    onEntered();
    _refreshIfStale();
}

void Section::left()
{
    _current = false;
    onLeft();
}

void Section::refreshWhenInView()
{
    _stale = true;
    _refreshIfStale();
}

void Section::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Back from under a page, or the window restored.
    _refreshIfStale();
}

void Section::_refreshIfStale()
{
    if (!_stale || !inView())
        return;
    // Cleared first, so a request made during refresh() is not wiped afterwards.
    _stale = false;
    refresh();
}

void Section::followTitles(const Services& services, FavouriteKind kind)
{
    const auto stale = [this] { refreshWhenInView(); };
    connect(&services.catalog, &Catalog::contentChanged, this, stale);
    connect(&services.profiles, &ProfileStore::favouritesChanged, this, [stale, kind](FavouriteKind changed) {
        if (changed == kind)
            stale();
    });
    connect(&services.profiles, &ProfileStore::progressChanged, this, stale);
    connect(&services.profiles, &ProfileStore::libraryPulled, this, stale);
    connect(&services.profiles, &ProfileStore::profileChanged, this, stale);
}
