// The store's local side: binding to the line, the preference keys, and every
// query and change of the library.
#include "core/profiles.h"

#include "core/clock.h"
#include "core/models.h"
#include "core/panel.h"
#include "core/platform/prefs.h"
#include "core/profiles_json.h"
#include "core/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <qcoro/qcorotask.h>

namespace pj = profiles_json;
using std::chrono::milliseconds;

namespace {

// Each name is both a key of the library document and a member of what is exchanged with the
// panel, where _apply() drops keys outside this set. The values are JSON arrays kept as text: the
// favourites hold plain strings, the other four hold objects found by their "name".
const QString kVodResume = QStringLiteral("vod_resume_model");
const QString kEpisodeResume = QStringLiteral("episode_resume_model");
const QString kVodFavs = QStringLiteral("vod_fav_names");
const QString kSeriesFavs = QStringLiteral("series_fav_names");
const QString kSeriesRecent = QStringLiteral("series_recent_models");
const QString kSeriesLast = QStringLiteral("series_last_models");

// The folder of the avatar catalogue under the panel, as the panel index names it.
QString avatarFolder(const QString& panelBase)
{
    // The trailing slash is kept, since avatarUrl() appends the id straight to this folder: a path
    // of "a/b.json" gives "a/". A path without a slash gives lastIndexOf() -1, so left(0) leaves
    // just the base and its slash.
    const QString path = QString::fromLatin1(panelEndpoint(PanelService::Avatars).path);
    return panelBase + u'/' + path.left(path.lastIndexOf(u'/') + 1);
}

// The list without the objects named `name`; other elements stay.
Json without(const Json& list, const QString& name)
{
    Json out = Json::array();
    for (const Json& element : list)
        if (!(element.is_object() && asStr(field(element, "name")) == name))
            out.push_back(element);
    return out;
}

// Callers put the newest entry in front first, so what is cut off is the oldest.
void keepFirst(Json& list, size_t limit)
{
    if (list.size() > limit)
        list.erase(list.begin() + std::ptrdiff_t(limit), list.end());
}

} // namespace

const QStringList& ProfileStore::syncKeys()
{
    // hashOf() and merge() walk the keys in this order and stringify() keeps it, so another order
    // would give another hash for the same library.
    static const QStringList keys{kVodResume, kEpisodeResume, kVodFavs, kSeriesFavs, kSeriesRecent, kSeriesLast};
    return keys;
}

QString ProfileStore::defaultColor()
{
    return QStringLiteral("#E53935");
}

const QStringList& ProfileStore::defaultColors()
{
    static const QStringList colors{
        QStringLiteral("#E53935"), QStringLiteral("#8E24AA"), QStringLiteral("#1E88E5"), QStringLiteral("#00ACC1"),
        QStringLiteral("#43A047"), QStringLiteral("#FB8C00"), QStringLiteral("#F4511E"), QStringLiteral("#6D4C41"),
    };
    return colors;
}

// The avatar folder is built from the member because the parameter has already been moved from, so
// _panelBase has to be declared before _avatarBase in the class. Nothing is read from the
// preferences here; that waits for attach().
ProfileStore::ProfileStore(Session& session, Http& http, Prefs& prefs, QString panelBase, Clock& clock, QObject* parent)
    : QObject(parent), _session(session), _http(http), _prefs(prefs), _panelBase(std::move(panelBase)), _clock(clock),
      _currentColor(defaultColor()), _colors(defaultColors()), _avatarBase(avatarFolder(_panelBase))
{}

ProfileStore::~ProfileStore() = default;

QCoro::Task<void> ProfileStore::attach()
{
    // Until this is set the write methods leave the preferences alone. It comes before the early
    // return, so it holds even when there is no account to bind.
    _prefsHeld = true;
    const std::optional<QString> account = _session.account();
    // Two absent accounts also compare equal, so a repeated call for the same state neither
    // reloads nor emits.
    if (account == _boundAccount)
        co_return;
    _boundAccount = account;
    _chosen = false;
    // Id 0 means no profile, which keeps upload() and pull() from doing anything. The empty hash
    // equals no SHA-256 text, so the library counts as changed until an exchange has set it.
    if (!_remembers(account)) {
        _currentId = 0;
        _currentName.clear();
        _currentKid = false;
        _currentAvatar.clear();
        _syncedHash.clear();
        _remoteUpdated = 0;
    } else {
        _currentId = _prefs.getInt(QStringLiteral("pf_id"), 0);
        _currentName = _prefs.getString(QStringLiteral("pf_name"));
        _currentColor = _prefs.getString(QStringLiteral("pf_color"), defaultColor());
        _currentKid = _prefs.getBool(QStringLiteral("pf_kid"), false);
        _currentAvatar = _prefs.getString(QStringLiteral("pf_avatar"));
        _syncedHash = _prefs.getString(QStringLiteral("pf_hash"));
        _remoteUpdated = _prefs.getInt(QStringLiteral("pf_remote_ts"), 0);
    }
    // A kids profile that was in use opens straight away; leaving it needs the PIN.
    if (_currentId > 0 && _currentKid)
        _chosen = true;
    // The order matters: _readData() builds its key from the bound account, and _loadLocal() also
    // needs the profile id settled above.
    _library = _readData();
    _loadLocal();
    emit profileChanged();
}

// The pf_ keys describe one account at a time, the one _saveCurrent() wrote along with them. For
// another account, or none, they must not be used.
bool ProfileStore::_remembers(const std::optional<QString>& account) const
{
    return account && _prefs.getString(QStringLiteral("pf_account")) == *account;
}

bool ProfileStore::rememberedKid() const
{
    // Once bound, the field is the current answer. Before attach() the same answer is taken from
    // the preferences, and a stored id of 0 counts as no profile, whatever pf_kid says.
    if (_boundAccount)
        return _currentKid;
    return _remembers(_session.account()) && _prefs.getInt(QStringLiteral("pf_id"), 0) > 0 &&
           _prefs.getBool(QStringLiteral("pf_kid"), false);
}

// Forgets the account in memory only: the preferences stay, so a later attach() to the same
// account finds its profile and library again. Resetting the timer drops a waiting upload, and a
// _reconcile() or _put() still under way finds its id no longer current and stops.
void ProfileStore::clear()
{
    _uploadTimer.reset();
    _boundAccount.reset();
    _currentId = 0;
    _currentKid = false;
    _currentAvatar.clear();
    _library = {};
    _liveFavs.clear();
    _lastEpisodes.clear();
    _profiles.clear();
    _chosen = false;
    emit profileChanged();
}

void ProfileStore::skip()
{
    // Counts as a choice without touching the profile id. It is not stored, so binding to another
    // account starts from unchosen again.
    _chosen = true;
    emit profileChanged();
}

QString ProfileStore::_acc16() const
{
    return _boundAccount ? _boundAccount->left(16) : QStringLiteral("none");
}

QString ProfileStore::_localKey() const
{
    // With account text starting "0123456789abcdef" and profile 7 this gives "0123456789abcdef_7".
    // Live favourites and last episodes are kept per profile this way, while the library is kept
    // per account, so a change of id must be followed by _loadLocal().
    return _acc16() + u'_' + QString::number(_currentId);
}

LibraryDoc ProfileStore::_readData() const
{
    const QString key = QStringLiteral("lib_") + _acc16();
    if (!_prefs.contains(key))
        return {};
    const Json doc = parseJson(_prefs.getString(key).toUtf8());
    if (doc.is_discarded() || !doc.is_object())
        return {};
    LibraryDoc library;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // One member that is not text voids the whole document: the result is an empty library,
        // not a partial one.
        if (!it.value().is_string())
            return {};
        library.set(QString::fromStdString(it.key()), asStr(it.value()));
    }
    return library;
}

void ProfileStore::_loadLocal()
{
    // Cleared before reading, so a profile with nothing stored starts empty instead of showing the
    // previous profile's entries.
    _liveFavs.clear();
    _lastEpisodes.clear();
    const Json favs = parseJson(_prefs.getString(QStringLiteral("livefav_") + _localKey()).toUtf8());
    if (favs.is_array()) {
        for (const Json& id : favs) {
            const int streamId = int(asInt(id));
            // An id listed twice would survive toggleFavLive(), which removes a single occurrence.
            if (!_liveFavs.contains(streamId))
                _liveFavs.append(streamId);
        }
    }
    const Json last = parseJson(_prefs.getString(QStringLiteral("lastep_") + _localKey()).toUtf8());
    if (last.is_object())
        for (auto it = last.begin(); it != last.end(); ++it)
            _lastEpisodes.append({QString::fromStdString(it.key()), LastEpisode::fromJson(it.value())});
}

void ProfileStore::_writeData()
{
    if (!_prefsHeld)
        return;
    Json doc = Json::object();
    // The values are lists already written as text, so they go in as JSON strings, not as nested
    // arrays; _readData() expects just that.
    for (const auto& [key, text] : _library.entries())
        doc[key.toStdString()] = text.toStdString();
    _prefs.setString(QStringLiteral("lib_") + _acc16(), pj::stringifyText(doc));
}

void ProfileStore::_writeLastEpisodes()
{
    if (!_prefsHeld)
        return;
    Json doc = Json::object();
    for (const auto& [name, episode] : _lastEpisodes)
        doc[name.toStdString()] = episode.toJson();
    _prefs.setString(QStringLiteral("lastep_") + _localKey(), pj::stringifyText(doc));
}

void ProfileStore::_saveCurrent()
{
    if (!_prefsHeld || !_boundAccount)
        return;
    // Written as one batch because the fields only make sense together. The hash and the panel's
    // stamp are kept too, so that after a restart a change that was not uploaded still shows as a
    // difference.
    const Prefs::Batch together(_prefs);
    _prefs.setString(QStringLiteral("pf_account"), *_boundAccount);
    _prefs.setInt(QStringLiteral("pf_id"), _currentId);
    _prefs.setString(QStringLiteral("pf_name"), _currentName);
    _prefs.setString(QStringLiteral("pf_color"), _currentColor);
    _prefs.setBool(QStringLiteral("pf_kid"), _currentKid);
    _prefs.setString(QStringLiteral("pf_avatar"), _currentAvatar);
    _prefs.setString(QStringLiteral("pf_hash"), _syncedHash);
    _prefs.setInt(QStringLiteral("pf_remote_ts"), _remoteUpdated);
}

void ProfileStore::_changed()
{
    // Stored at once, while the upload waits. _syncedHash is left as it was: its difference from
    // the library's new hash is what tells upload() there is something to send.
    _writeData();
    // A burst of changes leads to one upload, after the last of them.
    _uploadTimer = _clock.start(uploadDelayMs, false, [this] { upload(); });
}

void ProfileStore::_store(const QString& key, const Json& list)
{
    // Changes the library in memory only; the caller follows with _changed() to store it and plan
    // the upload.
    _library.set(key, pj::stringifyText(list));
}

// ---- queries

QStringList ProfileStore::_names(const QString& key) const
{
    QStringList names;
    // Elements that are not text, and empty names, are left out. As _toggle() writes back what it
    // gets from here, they also disappear from the stored list at the next toggle.
    for (const Json& element : pj::array(_library.value(key)))
        if (element.is_string() && !element.get_ref<const std::string&>().empty())
            names << asStr(element);
    return names;
}

QStringList ProfileStore::favMovieNames() const
{
    return _names(kVodFavs);
}

QStringList ProfileStore::favSeriesNames() const
{
    return _names(kSeriesFavs);
}

QList<ResumeEntry> ProfileStore::movieResumes() const
{
    QList<ResumeEntry> out;
    for (const Json& element : pj::array(_library.value(kVodResume)))
        if (element.is_object())
            out << ResumeEntry::fromJson(element);
    return out;
}

std::optional<ResumeEntry> ProfileStore::_resume(const QString& key, const QString& name) const
{
    // The first match wins, which is the newest entry, since saving inserts at the front.
    for (const Json& element : pj::array(_library.value(key)))
        if (element.is_object() && asStr(field(element, "name")) == name)
            return ResumeEntry::fromJson(element);
    return std::nullopt;
}

std::optional<ResumeEntry> ProfileStore::movieResume(const QString& name) const
{
    return _resume(kVodResume, name);
}

std::optional<ResumeEntry> ProfileStore::episodeResume(const QString& key) const
{
    return _resume(kEpisodeResume, key);
}

QStringList ProfileStore::recentSeriesNames() const
{
    QStringList names;
    for (const Json& element : pj::array(_library.value(kSeriesRecent)))
        if (element.is_object())
            names << asStr(field(element, "name"));
    return names;
}

std::optional<LastEpisode> ProfileStore::lastEpisodeOf(const QString& seriesName) const
{
    // The synced list comes first because it can hold progress from another device. The device's
    // own list answers for series missing there, such as one cut off by the limit or saved without
    // a known duration.
    for (const Json& element : pj::array(_library.value(kSeriesLast)))
        if (element.is_object() && asStr(field(element, "name")) == seriesName)
            return LastEpisode::fromJson(element);
    for (const auto& [name, episode] : _lastEpisodes)
        if (name == seriesName)
            return episode;
    return std::nullopt;
}

QList<LastEpisode> ProfileStore::continueSeries() const
{
    // Synced entries lead in their stored order, and the device's own follow for series not among
    // them.
    QList<LastEpisode> synced;
    QStringList syncedNames;
    for (const Json& element : pj::array(_library.value(kSeriesLast))) {
        if (!element.is_object())
            continue;
        synced << LastEpisode::fromJson(element);
        syncedNames << synced.last().seriesName;
    }
    const QStringList recent = recentSeriesNames();
    auto rank = [&](const QString& name) {
        const qsizetype at = recent.indexOf(name);
        // A series not among the recent ones goes to the end. With recent A, B and local entries
        // B, X, A the ranks are 1, 9999, 0, giving A, B, X; the stable sort keeps the stored order
        // among equal ranks.
        return at < 0 ? qsizetype(9999) : at;
    };
    QList<LastEpisode> local;
    for (const auto& [name, episode] : _lastEpisodes)
        if (!syncedNames.contains(name))
            local << episode;
    std::stable_sort(local.begin(), local.end(), [&](const LastEpisode& a, const LastEpisode& b) {
        return rank(a.seriesName) < rank(b.seriesName);
    });
    return synced + local;
}

bool ProfileStore::isFavMovie(const QString& name) const
{
    return favMovieNames().contains(name);
}

bool ProfileStore::isFavSeries(const QString& name) const
{
    return favSeriesNames().contains(name);
}

bool ProfileStore::isFavLive(int streamId) const
{
    return _liveFavs.contains(streamId);
}

QString ProfileStore::episodeKey(const QString& seriesName, const QString& season, const QString& title)
{
    // Joined without separators: "Show", "1" and "Pilot" give "Show1Pilot". Resume entries are
    // looked up by exact text, so a lookup needs the same parts in the same form as the saved key.
    return seriesName + season + title;
}

// ---- changes

bool ProfileStore::_saveResume(const QString& key, const QString& name, milliseconds position, milliseconds duration,
                               const QString& tmdbId)
{
    const qint64 durationMs = duration.count();
    // Without a duration neither the end nor a percentage can be worked out, so the list is left
    // alone.
    if (durationMs <= 0)
        return false;
    const qint64 positionMs = position.count();
    // The earlier of two limits counts. In a two-hour film (7,200,000 ms) the share decides, past
    // 6,984,000 ms; in a five-minute clip (300,000 ms) the last ten seconds do, past 290,000 ms,
    // before 97% at 291,000.
    const bool finished = durationMs - positionMs < 10'000 || double(positionMs) / double(durationMs) > 0.97;
    // This works on a copy: the early return below leaves the stored entry in place, while a
    // finished title is stored without its entry and so stops being offered.
    Json list = without(pj::array(_library.value(key)), name);
    if (!finished) {
        // A short look is not a place to come back to; an older entry stays as it was.
        if (positionMs < 60'000)
            return false;
        // A whole percentage, rounded down: 2,700,000 of 7,200,000 ms gives 37.
        const int pro = int(std::clamp<qint64>(positionMs * 100 / durationMs, 0, 100));
        Json element;
        if (key == kVodResume) {
            element = ResumeEntry{name, positionMs, pro, tmdbId}.toJson();
        } else {
            // Members are written in the order they are added, and that order is part of the text
            // that is hashed and compared between devices.
            element = Json::object();
            element["last_position"] = positionMs;
            element["name"] = name.toStdString();
            element["pro"] = pro;
        }
        list.insert(list.begin(), std::move(element));
    }
    keepFirst(list, resumeLimit);
    _store(key, list);
    _changed();
    return true;
}

void ProfileStore::saveMovieProgress(const Movie& movie, milliseconds position, milliseconds duration)
{
    if (_saveResume(kVodResume, movie.rawName().toString(), position, duration, movie.tmdbId().toString()))
        emit progressChanged();
}

void ProfileStore::saveEpisodeProgress(const LastEpisode& episode, milliseconds position, milliseconds duration)
{
    // The last episode changes whatever the resume list does: one notice.
    _saveResume(kEpisodeResume, episode.key, position, duration, QString());

    // Replaced in place, so each series keeps one entry and its position in the list.
    auto it = std::find_if(_lastEpisodes.begin(), _lastEpisodes.end(),
                           [&](const auto& entry) { return entry.first == episode.seriesName; });
    if (it != _lastEpisodes.end())
        it->second = episode;
    else
        _lastEpisodes.append({episode.seriesName, episode});
    // Stored before the duration is looked at, so the episode is remembered on this device even
    // when its length is unknown.
    _writeLastEpisodes();

    const qint64 durationMs = duration.count();
    if (durationMs <= 0) {
        emit progressChanged();
        return;
    }
    const qint64 positionMs = position.count();
    // Wider limits than for the resume entry: in a 20-minute episode (1,200,000 ms) this holds
    // past 1,110,000 ms, while the resume entry stays until past 1,164,000. An episode can
    // therefore be done and still have a place to come back to.
    const bool done = durationMs - positionMs < 90'000 || double(positionMs) / double(durationMs) > 0.95;
    // Removing the series before inserting it in front keeps one entry for it and the newest
    // first.
    Json list = without(pj::array(_library.value(kSeriesLast)), episode.seriesName);
    list.insert(list.begin(), episode.toSyncJson(done, _clock.nowMs()));
    keepFirst(list, seriesLimit);
    _store(kSeriesLast, list);
    _changed();
    emit progressChanged();
}

void ProfileStore::addRecentSeries(const Series& series)
{
    // A series opened again moves to the front instead of appearing twice; continueSeries() takes
    // its ranking from this order.
    Json list = without(pj::array(_library.value(kSeriesRecent)), series.rawName().toString());
    list.insert(list.begin(), series.toRecentJson());
    keepFirst(list, seriesLimit);
    _store(kSeriesRecent, list);
    _changed();
    emit progressChanged();
}

void ProfileStore::_toggle(const QString& key, const QString& name)
{
    QStringList names = _names(key);
    // From B, A, toggling C gives C, B, A, and toggling B then gives C, A. No limit is applied,
    // unlike the resume and series lists.
    if (!names.removeOne(name))
        names.prepend(name);
    Json list = Json::array();
    for (const QString& n : names)
        list.push_back(n.toStdString());
    _store(key, list);
    _changed();
}

void ProfileStore::toggleFavMovie(const QString& name)
{
    _toggle(kVodFavs, name);
    // Sent after the list has changed, so a listener that asks isFavMovie() gets the new answer.
    emit favouritesChanged(FavouriteKind::Movies);
}

void ProfileStore::toggleFavSeries(const QString& name)
{
    _toggle(kSeriesFavs, name);
    emit favouritesChanged(FavouriteKind::Series);
}

void ProfileStore::toggleFavLive(int streamId)
{
    // New channels go to the end, unlike film and series favourites. They are not part of the
    // library, so there is no _changed() and no upload: they stay on this device, under the
    // current profile.
    if (!_liveFavs.removeOne(streamId))
        _liveFavs.append(streamId);
    if (_prefsHeld) {
        Json list = Json::array();
        for (int id : _liveFavs)
            list.push_back(id);
        _prefs.setString(QStringLiteral("livefav_") + _localKey(), pj::stringifyText(list));
    }
    emit favouritesChanged(FavouriteKind::Live);
}
