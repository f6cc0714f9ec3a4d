#pragma once
// The profiles service's answers, read into the store's values. Pure
// functions: the store runs them on a worker, the fuzz targets on their own.
#include "core/profiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// The panel's "updated" counter; 0 for a value no counter reaches.
[[nodiscard]] qint64 stampOf(const Json& answer);

// The members of a "data" object as text, for the keys in `keptKeys` and one
// other standing for all the rest.
[[nodiscard]] LibraryDoc documentFrom(const Json& data, const QStringList& keptKeys);

// The profiles of a listing; throws PanelException on an element that is not an object.
[[nodiscard]] QList<Profile> profilesFrom(const Json& list);
[[nodiscard]] QList<AvatarInfo> avatarsFrom(const Json& list);

// What a listing holds; not valid without its list of profiles.
struct Listing {
    bool valid = false;
    QList<Profile> profiles;
    QStringList colors;
    int max = ProfileStore::defaultMaxProfiles;
    QString avatarBase;
};
[[nodiscard]] Listing listingFrom(const Json& answer);

// A profile's library as the panel holds it, and its stamp.
struct Pulled {
    LibraryDoc document;
    qint64 updated = 0;
};
[[nodiscard]] Pulled pulledFrom(const Json& answer, const QStringList& keptKeys);
