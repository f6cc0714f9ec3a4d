#pragma once
// The profile store: which profile of the signed-in line is watching, and that
// profile's library (favourites, resume positions, recent series, last
// episodes). Everything is written to the preferences at once; six lists of
// the library also live on the brand panel, one document per profile, so the
// line's other devices see the same library. A change of those lists is
// uploaded 4 s after the last one; the shell pulls the panel's copy.
//
// The documents are shared with other devices: key names, element shapes and
// the way lists are written as text must stay exactly as they are.
#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>
#include <utility>

class Clock;
class Http;
class Prefs;
class Session;
class TimerHandle;
class Movie;
class Series;

// A failed call to the panel, with the Spanish message the screens show.
class PanelException : public std::exception {
public:
    explicit PanelException(QString message);
    [[nodiscard]] const QString& message() const { return _message; }
    [[nodiscard]] const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

struct Profile {
    qint64 id = 0;
    QString name;
    QString color;
    bool kid = false;
    QString avatar; // avatar id, "" for none

    [[nodiscard]] static Profile fromJson(const Json& o);
    bool operator==(const Profile&) const = default;
};

struct AvatarInfo {
    QString id; // never empty
    QString name;
    bool operator==(const AvatarInfo&) const = default;
};

struct ResumeEntry {
    QString name;            // movie name, or the episode key
    qint64 lastPosition = 0; // ms
    int pro = 0;             // percentage watched
    QString tmdbId;          // "" for episodes

    [[nodiscard]] static ResumeEntry fromJson(const Json& o);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] std::chrono::milliseconds position() const { return std::chrono::milliseconds(lastPosition); }
};

struct LastEpisode {
    qint64 seriesId = 0;
    QString seriesName;
    QString cover;
    QString season;
    qint64 episodeId = 0;
    qint64 episodeNum = 0;
    QString title;
    QString ext;
    QString key;
    bool done = false;

    [[nodiscard]] static LastEpisode fromJson(const Json& o);
    [[nodiscard]] Json toJson() const;
    // The synchronised form: "name" first, the fields of toJson, "done", "ts".
    [[nodiscard]] Json toSyncJson(bool done, qint64 nowMs) const;
};

// The library document: library key -> JSON text of an array, in the order
// the keys were first set.
class LibraryDoc {
public:
    using Entry = std::pair<QString, QString>;

    LibraryDoc() = default;
    // Entries whose keys are already distinct (the members of one JSON object).
    explicit LibraryDoc(QList<Entry> distinct) : _entries(std::move(distinct)) {}

    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QString value(const QString& key) const; // "" when absent
    void set(const QString& key, const QString& text);     // in place, or appended
    [[nodiscard]] const QList<Entry>& entries() const { return _entries; }
    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    bool operator==(const LibraryDoc&) const = default;

private:
    QList<Entry> _entries;
};

enum class FavouriteKind { Live, Movies, Series };

class ProfileStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int uploadDelayMs = 4'000;
    static constexpr int pullGuardMs = 15'000;
    static constexpr int resumeLimit = 150;
    static constexpr int seriesLimit = 30;
    static constexpr int defaultMaxProfiles = 5;
    // The panel's "max" is read within 1..maxProfilesCap.
    static constexpr int maxProfilesCap = 100;

    [[nodiscard]] static const QStringList& syncKeys();
    [[nodiscard]] static QString defaultColor();
    [[nodiscard]] static const QStringList& defaultColors();

    ProfileStore(Session& session, Http& http, Prefs& prefs, QString panelBase, Clock& clock,
                 QObject* parent = nullptr);
    ~ProfileStore() override;

    // Binding to the signed-in line.
    QCoro::Task<void> attach();
    void clear();
    void skip();

    [[nodiscard]] bool chosen() const { return _chosen; }
    [[nodiscard]] const std::optional<QString>& boundAccount() const { return _boundAccount; }
    [[nodiscard]] qint64 currentId() const { return _currentId; }
    [[nodiscard]] const QString& currentName() const { return _currentName; }
    [[nodiscard]] const QString& currentColor() const { return _currentColor; }
    [[nodiscard]] bool currentKid() const { return _currentKid; }
    // currentKid() once bound; before, whether the profile remembered for the
    // signed-in line (the one binding will restore) is a kids profile.
    [[nodiscard]] bool rememberedKid() const;
    [[nodiscard]] const QString& currentAvatar() const { return _currentAvatar; }
    [[nodiscard]] const QString& syncedHash() const { return _syncedHash; }
    [[nodiscard]] qint64 remoteUpdated() const { return _remoteUpdated; }
    [[nodiscard]] const QList<Profile>& profiles() const { return _profiles; }
    [[nodiscard]] const QStringList& colors() const { return _colors; }
    [[nodiscard]] int maxProfiles() const { return _maxProfiles; }
    [[nodiscard]] const QString& avatarBase() const { return _avatarBase; }
    [[nodiscard]] const QList<AvatarInfo>& avatars() const { return _avatars; }
    [[nodiscard]] const QList<int>& liveFavs() const { return _liveFavs; }
    [[nodiscard]] const LibraryDoc& library() const { return _library; }
    [[nodiscard]] bool uploading() const { return _uploading; }
    [[nodiscard]] bool pulling() const { return _pulling; }

    // Queries: each decodes the list it needs on every call.
    [[nodiscard]] QStringList favMovieNames() const;
    [[nodiscard]] QStringList favSeriesNames() const;
    [[nodiscard]] QList<ResumeEntry> movieResumes() const;
    [[nodiscard]] std::optional<ResumeEntry> movieResume(const QString& name) const;
    [[nodiscard]] std::optional<ResumeEntry> episodeResume(const QString& key) const;
    [[nodiscard]] QStringList recentSeriesNames() const;
    [[nodiscard]] std::optional<LastEpisode> lastEpisodeOf(const QString& seriesName) const;
    [[nodiscard]] QList<LastEpisode> continueSeries() const;
    [[nodiscard]] bool isFavMovie(const QString& name) const;
    [[nodiscard]] bool isFavSeries(const QString& name) const;
    [[nodiscard]] bool isFavLive(int streamId) const;
    [[nodiscard]] static QString episodeKey(const QString& seriesName, const QString& season, const QString& title);

    // Changes.
    void saveMovieProgress(const Movie& movie, std::chrono::milliseconds position, std::chrono::milliseconds duration);
    void saveEpisodeProgress(const LastEpisode& episode, std::chrono::milliseconds position,
                             std::chrono::milliseconds duration);
    void addRecentSeries(const Series& series);
    void toggleFavMovie(const QString& name);
    void toggleFavSeries(const QString& name);
    void toggleFavLive(int streamId);

    // The panel. Calls the user started fail with PanelException; upload,
    // pull and loadAvatars never fail and log instead.
    QCoro::Task<QList<Profile>> loadProfiles();
    QCoro::Task<void> loadAvatars();
    QCoro::Task<void> createProfile(QString name, QString color, QString avatar, bool kid);
    QCoro::Task<void> updateProfile(qint64 id, QString name, QString color, QString avatar, bool kid);
    QCoro::Task<void> deleteProfile(qint64 id);
    [[nodiscard]] std::optional<QString> avatarUrl(const QString& avatarId) const;
    QCoro::Task<void> select(Profile profile);
    QCoro::Task<void> upload();
    QCoro::Task<void> pull();

    // The union of two documents; the first wins for entries both hold.
    [[nodiscard]] static LibraryDoc merge(const LibraryDoc& first, const LibraryDoc& second);
    // SHA-256 of the synchronised keys written as the line's other devices write them.
    [[nodiscard]] static QString hashOf(const LibraryDoc& document);
    // The synchronised keys of the library as they stand.
    [[nodiscard]] LibraryDoc snapshot() const;

signals:
    // Who is watching: the store bound, cleared or skipped, a profile chosen
    // or switched, or the current profile's own fields changed on the panel.
    // Everything of the library may differ after it.
    void profileChanged();
    // The line's profiles, colours or avatars as the panel lists them.
    void profilesListed();
    void favouritesChanged(FavouriteKind kind);
    // Resume places, last episodes or recent series.
    void progressChanged();
    // The panel's copy of the library was taken in and differs from what was here.
    void libraryPulled();

private:
    struct Remote;

    [[nodiscard]] static bool _isEmpty(const LibraryDoc& document);
    // Whether the stored profile belongs to this line's account.
    [[nodiscard]] bool _remembers(const std::optional<QString>& account) const;

    // One exchange with the profiles service; the answer is read on a worker
    // by `read` (a large answer never holds up the window) and its "error" checked.
    template <typename T> QCoro::Task<T> _api(QString action, Json fields, T (*read)(const Json&));
    QCoro::Task<Remote> _get(qint64 id);
    QCoro::Task<void> _put(qint64 id, LibraryDoc document);
    QCoro::Task<void> _reconcile(qint64 id, bool applyHere);
    // True when the library differs afterwards.
    void _switchTo(const LibraryDoc& document, qint64 updated);
    bool _apply(const LibraryDoc& document);

    [[nodiscard]] QString _acc16() const;
    [[nodiscard]] QString _localKey() const;
    [[nodiscard]] LibraryDoc _readData() const;
    void _loadLocal();
    void _writeData();
    void _writeLastEpisodes();
    void _saveCurrent();
    // After a change made here: stored at once, uploaded after the last of a burst.
    void _changed();
    void _store(const QString& key, const Json& list);
    // True when the list changed.
    bool _saveResume(const QString& key, const QString& name, std::chrono::milliseconds position,
                     std::chrono::milliseconds duration, const QString& tmdbId);
    void _toggle(const QString& key, const QString& name);
    [[nodiscard]] QStringList _names(const QString& key) const;
    [[nodiscard]] std::optional<ResumeEntry> _resume(const QString& key, const QString& name) const;

    Session& _session;
    Http& _http;
    Prefs& _prefs;
    QString _panelBase;
    Clock& _clock;
    bool _prefsHeld = false;

    std::optional<QString> _boundAccount;
    LibraryDoc _library;
    qint64 _currentId = 0;
    QString _currentName;
    QString _currentColor;
    bool _currentKid = false;
    QString _currentAvatar;
    QString _syncedHash;
    qint64 _remoteUpdated = 0;
    bool _chosen = false;
    QList<Profile> _profiles;
    QStringList _colors;
    int _maxProfiles = defaultMaxProfiles;
    QString _avatarBase;
    QList<AvatarInfo> _avatars;
    QList<int> _liveFavs;
    QList<std::pair<QString, LastEpisode>> _lastEpisodes; // by series name, first stored first
    std::unique_ptr<TimerHandle> _uploadTimer;
    bool _loadingAvatars = false;
    bool _uploading = false;
    bool _pulling = false;
    qint64 _lastPull = 0; // ms since the epoch
};
