#pragma once
// The signed-in line's whole content: live channels, movies and series with
// their categories. Downloaded list by list, kept raw in a cache directory per
// account, parsed on a worker thread of its own, filtered by the kids rules in
// force and indexed. At the next start the cache is used at once, without any
// request, and refreshed in the background once it is stale. Never fails its
// callers: a failed first load shows as status() Error with errorText().
//
// Lists come as Items: read-only views that keep the content they came from
// alive, so a list or a search result stays valid (and unchanged) while held,
// whatever the catalogue does meanwhile.
#include "core/catalog_items.h"
#include "core/kids.h"
#include "core/models.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class Clock;
class Session;
struct CatalogView;
struct DiskLoad;

enum class CatalogStatus { Idle, Loading, Ready, Error };
// The lists the content is made of, in the order they are fetched.
enum class CatalogList { LiveCategories, Live, MovieCategories, Movies, SeriesCategories, Series };

class Catalog final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 liveMaxAgeMs = 6 * 3600 * 1000;
    static constexpr qint64 vodMaxAgeMs = 12 * 3600 * 1000;
    static constexpr int recentLimit = 40;
    static constexpr int liveHitLimit = 60;
    static constexpr int movieHitLimit = 120;
    static constexpr int seriesHitLimit = 120;

    // `supportDir` is the per-user application-support directory; the cache
    // lives in its "cache" folder, one directory per account.
    Catalog(Session& session, Clock& clock, QString supportDir, QObject* parent = nullptr);
    ~Catalog() override;

    // "<per-user application support>"
    [[nodiscard]] static QString defaultSupportDir();

    QCoro::Task<void> ensureLoaded();
    QCoro::Task<void> refresh();
    // Forgets the content without notifying; the kids rules stay.
    void reset();
    // Equal rules change nothing and do not notify; otherwise the content
    // changes (announced only when `notify`).
    void setKidRules(std::optional<KidRules> rules, bool notify = true);

    [[nodiscard]] CatalogStatus status() const { return _status; }
    // The signed-in account's lists are all on disk (an earlier run left
    // them), so a load reads them instead of downloading. A few file checks.
    [[nodiscard]] bool hasCache() const;
    [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
    // What of the content held could not be read ("No se pudieron cargar las
    // series."): a first load shows the lists that came as lists and leaves
    // the others empty; "" when every list was read.
    [[nodiscard]] const QString& unreadableText() const { return _unreadableText; }
    // That list is one of them: what shows empty may not be empty at all.
    [[nodiscard]] bool unreadable(CatalogList list) const { return _unreadable[size_t(list)]; }
    [[nodiscard]] const QString& progressText() const { return _progressText; }
    [[nodiscard]] bool refreshing() const { return _refreshing; }
    // Why the last refresh failed, in the user's words; none when it went through.
    [[nodiscard]] const std::optional<QString>& refreshFailure() const { return _refreshFailure; }
    [[nodiscard]] const std::optional<QString>& loadedFor() const { return _loadedFor; }
    [[nodiscard]] const std::optional<KidRules>& kidRules() const { return _kidRules; }

    // As served.
    [[nodiscard]] const QList<Category>& allLiveCategories() const;
    [[nodiscard]] const QList<Category>& allMovieCategories() const;
    [[nodiscard]] const QList<Category>& allSeriesCategories() const;
    [[nodiscard]] Items<LiveChannel> allLive() const;
    [[nodiscard]] Items<Movie> allMovies() const;
    [[nodiscard]] Items<Series> allSeries() const;

    // Visible: what the kids rules in force let through, in the server's order.
    [[nodiscard]] const QList<Category>& liveCategories() const;
    [[nodiscard]] const QList<Category>& movieCategories() const;
    [[nodiscard]] const QList<Category>& seriesCategories() const;
    [[nodiscard]] Items<LiveChannel> live() const;
    [[nodiscard]] Items<Movie> movies() const;
    [[nodiscard]] Items<Series> series() const;

    // The visible items of a category (empty for an id no visible item has).
    [[nodiscard]] Items<LiveChannel> liveIn(QStringView categoryId) const;
    [[nodiscard]] Items<Movie> moviesIn(QStringView categoryId) const;
    [[nodiscard]] Items<Series> seriesIn(QStringView categoryId) const;
    // The visible item; the later one wins where ids or names repeat. Names
    // are those a profile's library keeps: as sent (rawName()).
    [[nodiscard]] std::optional<LiveChannel> liveById(int streamId) const;
    [[nodiscard]] std::optional<Movie> movieByName(QStringView name) const;
    [[nodiscard]] std::optional<Series> seriesByName(QStringView name) const;
    // The visible record of each id or name, in the order given; those that
    // do not show are left out (favourites, resumes).
    [[nodiscard]] Items<LiveChannel> liveByIds(const QList<int>& streamIds) const;
    [[nodiscard]] Items<Movie> moviesNamed(const QStringList& names) const;
    [[nodiscard]] Items<Series> seriesNamed(const QStringList& names) const;

    // Visible live categories whose folded name contains "evento", by id.
    [[nodiscard]] const QStringList& eventCategoryIds() const;
    [[nodiscard]] Items<LiveChannel> eventChannels() const;
    [[nodiscard]] Items<LiveChannel> liveWithoutEvents() const;
    [[nodiscard]] const QList<Category>& visibleLiveCategories() const;

    // At most 40 each, newest first, one per title key.
    [[nodiscard]] Items<Movie> recentMovies() const;
    [[nodiscard]] Items<Series> recentSeries() const;

    // Every word of the folded query in the folded name; at most 60 channels,
    // 120 movies and 120 series; nothing for fewer than 2 characters.
    [[nodiscard]] SearchResults search(const QString& query) const;

    // A title without case, accents, bracketed parts, quality and language tags
    // and punctuation, so that versions of one film share it.
    [[nodiscard]] static QString titleKey(QStringView title);

signals:
    // status(), errorText(), unreadableText() or refreshing().
    void statusChanged();
    // progressText(): the step of a download.
    void progressChanged();
    // What the lists hold, or what the kids rules let through. A refresh that
    // brings the same lists does not change the content.
    void contentChanged();

private:
    struct Download;

    [[nodiscard]] QString _dir(const QString& cacheId) const;
    [[nodiscard]] bool _isStale(const std::optional<QByteArray>& meta) const;
    QCoro::Task<DiskLoad> _loadFromDisk(QString dir);
    enum class Downloaded { Dropped, Unchanged, Changed };
    QCoro::Task<Downloaded> _download(quint64 epoch);
    // Logs which list came back as something else and fails the download.
    [[noreturn]] static void _invalidList(size_t key);
    static void _logInvalidList(size_t key);
    void _setProgress(QString text);
    void _apply(std::shared_ptr<const CatalogView> view);

    Session& _session;
    Clock& _clock;
    QString _supportDir;
    QThreadPool _workers;

    CatalogStatus _status = CatalogStatus::Idle;
    std::optional<QString> _errorText;
    QString _unreadableText;
    std::array<bool, 6> _unreadable{};
    QString _progressText;
    bool _refreshing = false;
    std::optional<QString> _refreshFailure;
    std::optional<QString> _loadedFor;
    std::optional<KidRules> _kidRules;
    std::shared_ptr<const CatalogView> _view;
    QString _digest; // of the lists in _view; "" when unknown
    // Moves on at every reset: work started before it no longer touches the catalogue.
    quint64 _epoch = 0;
};
