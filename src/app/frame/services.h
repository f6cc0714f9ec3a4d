#pragma once
// What the screens reach: the long-lived services, built once by the entry.
// Views get this by reference through their constructors; there are no globals.
#include "core/settings.h"

#include <functional>

class Catalog;
class Clock;
class EventsStore;
class Fallas;
class GuideStore;
class Http;
class ImageCache;
class NowNext;
class Prefs;
class ProfileStore;
class RemoteConfig;
class Session;
class UrlOpener;
class Updater;

struct Services {
    RemoteConfig& config;
    Session& session;
    Catalog& catalog;
    ProfileStore& profiles;
    Http& http;
    Prefs& prefs;
    Clock& clock;
    UrlOpener& urls;
    // Failure reports and the speed measurement.
    Fallas& fallas;
    Settings settings;
    // Run by the login screen before each sign-in: forgets the previous
    // line's catalogue and profiles.
    std::function<void()> resetForSignIn;
    // Every network image (posters, logos, avatars); none in views built without one.
    ImageCache* images = nullptr;
    // The day's sports events; the signed-in shell starts and stops it. None
    // in views built without one.
    EventsStore* events = nullptr;
    // The self-update from the panel; none in views built without one.
    Updater* updater = nullptr;
    // The line's programme guide; none in views built without one.
    GuideStore* guide = nullptr;
    // The programme on now under the channel rows; none in views built without one.
    NowNext* nowNext = nullptr;
};
