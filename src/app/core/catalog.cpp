/*
 * Holds a line's live, movie and series lists as one immutable view, and fills it from the disk
 * cache or from six downloads. ensureLoaded() reads the cache on a worker and falls back to
 * _download(); a stale or damaged cache is shown first and then renewed by refresh(). New content
 * goes through _apply(), which swaps the shared _view, and the accessors build Items on that view,
 * so items already handed out outlive a swap. reset() raises _epoch, and each coroutine compares
 * it after a wait, so work begun before a reset changes no content.
 */
#include "core/catalog.h"

#include "core/catalog_data.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/platform/thread_priority.h"
#include "core/session.h"
#include "core/xtream.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <array>
#include <exception>
#include <stdexcept>

namespace {

// Built outside the coroutines: GCC 12 miscompiles string literals in brace
// lists inside them.
QString stepText(size_t key)
{
    // The position means the same list here, in listParams(), in the downloaded texts and in
    // kCatalogKeys: 3 is the movies in all of them. A new or moved list has to change in every one
    // of these together.
    switch (key) {
    case 0: return QStringLiteral("Cargando categorías de TV...");
    case 1: return QStringLiteral("Cargando canales...");
    case 2: return QStringLiteral("Cargando categorías de películas...");
    case 3: return QStringLiteral("Cargando películas...");
    case 4: return QStringLiteral("Cargando categorías de series...");
    case 5: return QStringLiteral("Cargando series...");
    }
    return {};
}

QString organizingText()
{
    return QStringLiteral("Organizando...");
}

Xtream::Params listParams(size_t key)
{
    static const char* const actions[] = {"get_live_categories", "get_live_streams",      "get_vod_categories",
                                          "get_vod_streams",     "get_series_categories", "get_series"};
    // The position is not checked against the six actions, so callers must stay within 0 to 5.
    Xtream::Params params;
    params.append({QStringLiteral("action"), QString::fromLatin1(actions[key])});
    return params;
}

// What the user reads: the Spanish message of a failure that carries one; any
// other exception (out of memory, a library's own text) is logged as it is
// and shown as a plain Spanish sentence.
QString failureText(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const XtreamException*>(&e))
        return x->message();
    logLine("catalog", QString::fromUtf8(e.what()));
    return QStringLiteral("No se pudo cargar el contenido de la línea.");
}

// The account key names a directory: it is a digest, but it is checked anyway
// so that nothing but letters and digits ever reaches a path.
bool isPlainName(const QString& name)
{
    // An empty name would make the cache's parent directory pass for an account's own.
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        // Compared as plain ASCII ranges, since QChar's own letter test also accepts letters such
        // as ñ. Dots and slashes fail here, so a name like "../x" cannot climb out of the cache
        // directory.
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

template <class T>
Items<T> allOf(const std::shared_ptr<const CatalogView>& view, const QList<T>& records, const ListFacts& facts)
{
    // With no index the items are the records themselves in list order, so the count is that of
    // the whole list. The view is handed over to keep the records' memory alive.
    return Items<T>(view, records.constData(), nullptr, records.size(), &facts.names);
}

template <class T>
Items<T> visibleOf(const std::shared_ptr<const CatalogView>& view, const QList<T>& records, const ListFacts& facts,
                   const VisibleList& list)
{
    // When nothing is hidden the records are used directly, and list.visible is not consulted.
    if (list.everything)
        return allOf(view, records, facts);
    return Items<T>(view, records.constData(), list.visible.data(), qsizetype(list.visible.size()), &facts.names);
}

template <class T>
Items<T> indexed(const std::shared_ptr<const CatalogView>& view, const QList<T>& records, const ListFacts& facts,
                 const std::vector<quint32>& index)
{
    return Items<T>(view, records.constData(), index.data(), qsizetype(index.size()), &facts.names);
}

template <class T>
Items<T> groupOf(const std::shared_ptr<const CatalogView>& view, const QList<T>& records, const ListFacts& facts,
                 const VisibleList& list, QStringView categoryId)
{
    // An unknown category gives empty items. A known one gives a group number, which cuts a slice
    // out of byGroup: with groupStart {0, 3, 5}, group 1 covers byGroup[3] and byGroup[4].
    // groupStart therefore needs one entry more than there are groups, or the last group would
    // read past its end.
    const auto it = facts.groupOf.constFind(categoryId);
    if (it == facts.groupOf.cend())
        return {};
    const quint32 begin = list.groupStart[*it];
    const quint32 end = list.groupStart[*it + 1];
    return Items<T>(view, records.constData(), list.byGroup.data() + begin, qsizetype(end - begin), &facts.names);
}

// Records picked by position, in the order asked; the positions live as long
// as the items.
struct Picks {
    // Holds the records' memory, which the items point into, even after the catalogue has moved on
    // to another view.
    std::shared_ptr<const CatalogView> view;
    std::vector<quint32> positions;
};

template <class T>
Items<T> picked(const std::shared_ptr<const CatalogView>& view, const QList<T>& records, const ListFacts& facts,
                std::vector<quint32> positions)
{
    // The positions are moved into shared storage before their address is taken, as the items keep
    // a bare pointer to them.
    auto picks = std::make_shared<Picks>(Picks{view, std::move(positions)});
    // Both are read before picks is moved from: the order in which arguments are evaluated is not
    // fixed, and inside the call picks could already be null.
    const quint32* index = picks->positions.data();
    const auto count = qsizetype(picks->positions.size());
    return Items<T>(std::move(picks), records.constData(), index, count, &facts.names);
}

// The position of the visible record with this key: the last one, or the last
// visible before it; kNoRecord when none shows.
template <class Matches>
quint32 lastVisibleAt(quint64 hash, Matches matches, const ListFacts& facts, const VisibleList& list)
{
    // Several records may share a key. If records 4 and 9 have the same name and 9 is hidden, the
    // search finds 9, follows sameKeyBefore to 4 and returns that. The matcher compares the real
    // key, because two different keys can have the same hash.
    for (quint32 i = facts.lastByKey.find(hash, matches); i != kNoRecord; i = facts.sameKeyBefore[i]) {
        if (list.shows(i))
            return i;
    }
    return kNoRecord;
}

template <class T, class Matches>
std::optional<T> lastVisible(quint64 hash, Matches matches, const QList<T>& records, const ListFacts& facts,
                             const VisibleList& list)
{
    const quint32 i = lastVisibleAt(hash, matches, facts, list);
    return i == kNoRecord ? std::nullopt : std::optional<T>(records[qsizetype(i)]);
}

// The visible record of each key, in the keys' order; keys that show none are left out.
template <class T, class Key, class Same>
Items<T> pickedByKey(const std::shared_ptr<const CatalogView>& view, const QList<T>& records, const ListFacts& facts,
                     const VisibleList& list, const QList<Key>& keys, Same same)
{
    // The result can be shorter than the keys, so its positions do not line up with theirs. A key
    // asked for twice gives its record twice: A, B, A with B hidden yields two items, both A.
    std::vector<quint32> positions;
    positions.reserve(size_t(keys.size()));
    for (const Key& key : keys) {
        const quint32 i = lastVisibleAt(
            keyHash(key), [&](quint32 r) { return same(records[qsizetype(r)], key); }, facts, list);
        if (i != kNoRecord)
            positions.push_back(i);
    }
    return picked(view, records, facts, std::move(positions));
}

// The worker's jobs are started from plain functions: GCC 12 mishandles lambda
// captures inside coroutines.
QFuture<DiskLoad> loadOnWorker(QThreadPool& pool, QString dir, std::optional<KidRules> rules)
{
    // The rules are copied into the job, so a change of profile while it runs cannot alter them
    // under the worker. _apply() makes up for such a change afterwards.
    return QtConcurrent::run(&pool, threads::inBackground([dir = std::move(dir), rules = std::move(rules)] {
        return loadCatalogDirectory(dir, rules);
    }));
}

QFuture<DownloadLoad> storeOnWorker(QThreadPool& pool, std::array<QByteArrayList, 6> texts,
                                    std::optional<KidRules> rules, QString dir, qint64 stampMs, QString knownDigest,
                                    bool partial)
{
    // The lambda is mutable so that the texts can be moved out of it into the parser; in a const
    // one the move would quietly become a copy. The job can thus run only once.
    return QtConcurrent::run(
        &pool, threads::inBackground([texts = std::move(texts), rules = std::move(rules), dir = std::move(dir), stampMs,
                                      knownDigest = std::move(knownDigest), partial]() mutable {
            return parseAndStore(std::move(texts), rules, dir, stampMs, knownDigest, partial);
        }));
}

// Whether an answer, as it arrived in pieces, starts as a JSON array does.
bool opensList(const QByteArrayList& pieces)
{
    // Looks no further than the first byte that is neither the mark nor white space, even when
    // these are spread over several pieces: EF BB BF, a line break and "[" give true, while "{" or
    // "<" gives false. An empty or blank answer is no list either. Passing says nothing about the
    // rest of the text, which the worker still has to parse.
    static constexpr char bom[] = "\xEF\xBB\xBF";
    int at = 0; // a byte-order mark is skipped at the very start only
    for (const QByteArray& piece : pieces)
        for (const char c : piece) {
            if (at >= 0 && at < 3 && c == bom[at]) {
                ++at;
                continue;
            }
            at = -1;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return c == '[';
        }
    return false;
}

} // namespace

// The view starts as an empty catalogue rather than null, so the accessors can use _view without a
// check before anything is loaded.
Catalog::Catalog(Session& session, Clock& clock, QString supportDir, QObject* parent)
    : QObject(parent), _session(session), _clock(clock), _supportDir(std::move(supportDir)),
      _view(CatalogView::build(CatalogData::empty(), std::nullopt))
{
    // Two jobs may run side by side; a further one waits its turn.
    _workers.setMaxThreadCount(2);
}

Catalog::~Catalog()
{
    // Blocks until running jobs end, so a store to disk is not cut off halfway. The coroutines
    // waiting for them find their QPointer null and leave without touching the object.
    _workers.waitForDone();
}

QString Catalog::defaultSupportDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Catalog::_dir(const QString& cacheId) const
{
    // Throws instead of returning an empty path. The coroutines call this inside a try or let the
    // exception pass to their caller, and failureText() turns it into the general sentence for the
    // user.
    if (!isPlainName(cacheId))
        throw std::runtime_error("invalid account key");
    return _supportDir + QStringLiteral("/cache/") + cacheId;
}

bool Catalog::hasCache() const
{
    const QString id = _session.cacheId();
    // Checked first because _dir() would throw for such a name, whereas here it just means there
    // is no cache.
    if (!isPlainName(id))
        return false;
    const QString dir = _dir(id) + u'/';
    // One missing file is enough for a no. Only existence is tested, so a damaged file still
    // counts as cached.
    for (const char* key : kCatalogKeys)
        if (!QFileInfo::exists(dir + QLatin1String(key) + QStringLiteral(".json")))
            return false;
    return true;
}

bool Catalog::_isStale(const std::optional<QByteArray>& meta) const
{
    // Without readable stamps the age is unknown, and the cache counts as old.
    if (!meta)
        return true;
    const Json stamps = parseJson(*meta);
    if (stamps.is_discarded())
        return true;
    const qint64 now = _clock.nowMs();
    // Live and vod have separate age limits, and either one being exceeded renews all six lists,
    // as _download() has no partial fetch.
    return now - asInt(field(stamps, "live")) > liveMaxAgeMs || now - asInt(field(stamps, "vod")) > vodMaxAgeMs;
}

QCoro::Task<void> Catalog::ensureLoaded()
{
    // A load under way or already finished for this account makes the call a no-op. After an error
    // the status is neither Loading nor Ready, so calling again retries.
    const QString id = _session.cacheId();
    if (_status == CatalogStatus::Loading || (_loadedFor == id && _status == CatalogStatus::Ready))
        co_return;

    // The object may be destroyed or reset during any co_await below. self and epoch live in the
    // coroutine's frame, so they can be tested afterwards without touching members of a dead
    // object; self must be tested first.
    QPointer<Catalog> self(this);
    const quint64 epoch = _epoch;
    _loadedFor = id;
    _status = CatalogStatus::Loading;
    _errorText.reset();
    emit statusChanged();

    QString failure;
    try {
        const QString dir = _dir(id);
        const DiskLoad disk = co_await _loadFromDisk(dir);
        if (!self || _epoch != epoch)
            co_return;
        // A reported disk error ends the load as a failure; only a cache that is merely incomplete
        // goes on to the download.
        if (!disk.error.isEmpty())
            throw XtreamException(disk.error);
        if (disk.complete) {
            // Content, digest and the notes on unreadable lists are all in place before the
            // signals, so a listener that reacts to Ready finds the matching data.
            _apply(disk.view);
            _digest = disk.digest;
            _unreadableText = unreadableListsText(disk.unreadable);
            _unreadable = disk.unreadable;
            emit contentChanged();
            _status = CatalogStatus::Ready;
            emit statusChanged();
            // A list file that held no list is fetched again at once.
            if (disk.damaged || _isStale(disk.meta))
                refresh();
            // The refresh is not awaited: it runs on by itself after this load has ended, and it
            // catches its own exceptions.
            co_return;
        }
        // The order matters: the download's result is a plain value, and self is tested before
        // _epoch is read.
        if (co_await _download(epoch) == Downloaded::Dropped || !self || _epoch != epoch)
            co_return;
        _status = CatalogStatus::Ready;
        emit statusChanged();
        co_return;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // The failure is carried out of the try block and reported only if the same load still counts;
    // after a reset it would put an error on another account's screen.
    if (!self || _epoch != epoch)
        co_return;
    _status = CatalogStatus::Error;
    _errorText = failure;
    emit statusChanged();
}

QCoro::Task<void> Catalog::refresh()
{
    // One refresh at a time: a second call returns at once and does not wait for the first.
    if (_refreshing)
        co_return;
    QPointer<Catalog> self(this);
    const quint64 epoch = _epoch;
    _refreshing = true;
    emit statusChanged();

    std::optional<QString> failure;
    try {
        const Downloaded done = co_await _download(epoch);
        if (!self)
            co_return;
        // A refresh can also rescue a catalogue whose first load failed. A dropped download leaves
        // the status to whoever did the reset.
        if (done != Downloaded::Dropped && _status != CatalogStatus::Ready)
            _status = CatalogStatus::Ready;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    // Null after a success or a drop, so an earlier failure is cleared here.
    _refreshFailure = failure;
    if (failure) {
        logLine("refresh", *failure);
        // With content already shown, a failed refresh is only noted in _refreshFailure and the
        // status stays Ready. The epoch is compared because a download can also fail by exception
        // after a reset, without reaching its own check.
        if (_epoch == epoch && _status != CatalogStatus::Ready) {
            _status = CatalogStatus::Error;
            _errorText = *failure;
        }
    }
    // Reached after a drop too; left set, the flag would block every later refresh.
    _refreshing = false;
    _setProgress(QString());
    emit statusChanged();
}

void Catalog::_setProgress(QString text)
{
    if (text == _progressText)
        return;
    _progressText = std::move(text);
    emit progressChanged();
}

void Catalog::reset()
{
    // Makes downloads and loads still in flight stale; they notice after their next wait.
    ++_epoch;
    _loadedFor.reset();
    _status = CatalogStatus::Idle;
    _unreadableText.clear();
    _unreadable = {};
    // The kids rules survive a reset and apply to the next account's lists as well.
    _apply(CatalogView::build(CatalogData::empty(), _kidRules));
    // With the old digest kept, a download of the same lists would count as unchanged and the
    // emptied view would stay empty.
    _digest.clear();
}

void Catalog::setKidRules(std::optional<KidRules> rules, bool notify)
{
    // Equal rules change nothing and send no signal, even with notify set.
    if (rules == _kidRules)
        return;
    _kidRules = std::move(rules);
    // The parsed data is shared between the old and the new view; only the filtering is done
    // again, here on the caller's thread.
    _view = CatalogView::build(_view->data, _kidRules);
    if (notify)
        emit contentChanged();
}

void Catalog::_apply(std::shared_ptr<const CatalogView> view)
{
    // The worker applied the rules in force when it started; they may have changed since.
    if (view->rules != _kidRules)
        view = CatalogView::build(view->data, _kidRules);
    // Items handed out earlier keep the previous view alive through their own pointer; it is freed
    // when the last of them goes.
    _view = std::move(view);
}

QCoro::Task<DiskLoad> Catalog::_loadFromDisk(QString dir)
{
    QFuture<DiskLoad> load = loadOnWorker(_workers, std::move(dir), _kidRules);
    co_return co_await load;
}

// Downloads the six lists, parses them and stores them. Dropped when a reset
// came in between: then nothing of the catalogue has been touched. The same
// lists as those held leave the content as it is.
QCoro::Task<Catalog::Downloaded> Catalog::_download(quint64 epoch)
{
    // Leaves in three ways: Dropped when the object or the epoch is gone, an exception for a
    // failure, otherwise Changed or Unchanged.
    QPointer<Catalog> self(this);
    // With nothing held yet, lists that came back as something else are
    // shown empty beside those that came as lists; content held is better
    // than that, so a refresh with such a list keeps it.
    const bool partial = _status != CatalogStatus::Ready;
    // Taken once before the first wait, so all six requests use the same sign-in.
    const Xtream xtream = _session.xtream();
    // The account is fixed now: a sign-in to another line meanwhile must not
    // steer these lists into its directory.
    const QString dir = _dir(_session.cacheId());
    std::array<QByteArrayList, 6> texts;
    // One list after another, so the progress text names the list being fetched. The checks after
    // each wait stop the remaining requests soon after a reset.
    for (size_t k = 0; k < texts.size(); ++k) {
        _setProgress(stepText(k));
        texts[k] = co_await xtream.getChunks(listParams(k), Xtream::listTimeoutMs, Xtream::listIdleMs);
        if (!self || _epoch != epoch)
            co_return Downloaded::Dropped;
        // A web page or an error object is no list: no need to fetch the rest,
        // unless the rest is what a first load will show.
        if (!opensList(texts[k])) {
            // Throws, which ends the download with the held content untouched.
            if (!partial)
                _invalidList(k);
            _logInvalidList(k);
        }
    }
    _setProgress(organizingText());

    // The rules and the digest are read now, after the downloads, so the worker gets the current
    // ones. The digest lets it recognise the lists already held, in which case it returns no view.
    QFuture<DownloadLoad> parsed =
        storeOnWorker(_workers, std::move(texts), _kidRules, dir, _clock.nowMs(), _digest, partial);
    const DownloadLoad load = co_await parsed;
    if (!self || _epoch != epoch)
        co_return Downloaded::Dropped;
    // Catches what opensList() could not see, such as a text that starts with "[" but is no valid
    // list.
    if (load.invalidList >= 0)
        _invalidList(size_t(load.invalidList));
    const Downloaded done = load.view ? Downloaded::Changed : Downloaded::Unchanged;
    if (load.view) {
        _apply(load.view);
        _digest = load.digest;
        _unreadableText = unreadableListsText(load.unreadable);
        _unreadable = load.unreadable;
        emit contentChanged();
    }
    // Thrown last on purpose of order: the new content is already applied and announced, so a full
    // disk costs the cache but not the lists on screen.
    if (!load.writeError.isEmpty())
        throw XtreamException(load.writeError);
    co_return done;
}

void Catalog::_logInvalidList(size_t key)
{
    logLine("catalog", QStringLiteral("%1 no es una lista").arg(QLatin1String(kCatalogKeys[key])));
}

void Catalog::_invalidList(size_t key)
{
    _logInvalidList(key);
    // Does not return. The message is the one failureText() passes on to the user, while the log
    // line names the list.
    throw XtreamException(QStringLiteral("Respuesta inválida del servidor"));
}

// The three allCategories lists ignore the kids rules. The reference points into the current data,
// which a refresh or reset may free, so it must not be kept across either.
const QList<Category>& Catalog::allLiveCategories() const
{
    return _view->data->liveCategories;
}
const QList<Category>& Catalog::allMovieCategories() const
{
    return _view->data->movieCategories;
}
const QList<Category>& Catalog::allSeriesCategories() const
{
    return _view->data->seriesCategories;
}
Items<LiveChannel> Catalog::allLive() const
{
    return allOf(_view, _view->data->live, _view->data->liveFacts);
}
Items<Movie> Catalog::allMovies() const
{
    return allOf(_view, _view->data->movies, _view->data->movieFacts);
}
Items<Series> Catalog::allSeries() const
{
    return allOf(_view, _view->data->series, _view->data->seriesFacts);
}

// These references belong to the view itself, so a change of kids rules is enough to invalidate
// them, even though the data stays the same.
const QList<Category>& Catalog::liveCategories() const
{
    return _view->liveCategories;
}
const QList<Category>& Catalog::movieCategories() const
{
    return _view->movieCategories;
}
const QList<Category>& Catalog::seriesCategories() const
{
    return _view->seriesCategories;
}
// Unlike the category references, the items share ownership of the view and stay valid, though
// unchanged, after a refresh.
Items<LiveChannel> Catalog::live() const
{
    return visibleOf(_view, _view->data->live, _view->data->liveFacts, _view->live);
}
Items<Movie> Catalog::movies() const
{
    return visibleOf(_view, _view->data->movies, _view->data->movieFacts, _view->movies);
}
Items<Series> Catalog::series() const
{
    return visibleOf(_view, _view->data->series, _view->data->seriesFacts, _view->series);
}

Items<LiveChannel> Catalog::liveIn(QStringView categoryId) const
{
    return groupOf(_view, _view->data->live, _view->data->liveFacts, _view->live, categoryId);
}

Items<Movie> Catalog::moviesIn(QStringView categoryId) const
{
    return groupOf(_view, _view->data->movies, _view->data->movieFacts, _view->movies, categoryId);
}

Items<Series> Catalog::seriesIn(QStringView categoryId) const
{
    return groupOf(_view, _view->data->series, _view->data->seriesFacts, _view->series, categoryId);
}

// With several channels of the same id, the last one the kids rules let through is returned; none
// if all are hidden.
std::optional<LiveChannel> Catalog::liveById(int streamId) const
{
    const CatalogData& d = *_view->data;
    return lastVisible(
        keyHash(streamId), [&](quint32 i) { return d.live[i].streamId() == streamId; }, d.live, d.liveFacts,
        _view->live);
}

std::optional<Movie> Catalog::movieByName(QStringView name) const
{
    // Compared with the raw name, exactly as the server's list has it, so a name altered for
    // display would not match.
    const CatalogData& d = *_view->data;
    return lastVisible(
        keyHash(name), [&](quint32 i) { return d.movies[i].rawName() == name; }, d.movies, d.movieFacts, _view->movies);
}

std::optional<Series> Catalog::seriesByName(QStringView name) const
{
    const CatalogData& d = *_view->data;
    return lastVisible(
        keyHash(name), [&](quint32 i) { return d.series[i].rawName() == name; }, d.series, d.seriesFacts,
        _view->series);
}

Items<LiveChannel> Catalog::liveByIds(const QList<int>& streamIds) const
{
    const CatalogData& d = *_view->data;
    return pickedByKey(_view, d.live, d.liveFacts, _view->live, streamIds,
                       [](const LiveChannel& c, int id) { return c.streamId() == id; });
}

Items<Movie> Catalog::moviesNamed(const QStringList& names) const
{
    const CatalogData& d = *_view->data;
    return pickedByKey(_view, d.movies, d.movieFacts, _view->movies, names,
                       [](const Movie& m, const QString& name) { return m.rawName() == name; });
}

Items<Series> Catalog::seriesNamed(const QStringList& names) const
{
    const CatalogData& d = *_view->data;
    return pickedByKey(_view, d.series, d.seriesFacts, _view->series, names,
                       [](const Series& s, const QString& name) { return s.rawName() == name; });
}

const QStringList& Catalog::eventCategoryIds() const
{
    return _view->eventCategoryIds;
}
Items<LiveChannel> Catalog::eventChannels() const
{
    return indexed(_view, _view->data->live, _view->data->liveFacts, _view->eventChannels);
}
Items<LiveChannel> Catalog::liveWithoutEvents() const
{
    return indexed(_view, _view->data->live, _view->data->liveFacts, _view->liveWithoutEvents);
}
const QList<Category>& Catalog::visibleLiveCategories() const
{
    return _view->visibleLiveCategories;
}
Items<Movie> Catalog::recentMovies() const
{
    return indexed(_view, _view->data->movies, _view->data->movieFacts, _view->movies.recent);
}
Items<Series> Catalog::recentSeries() const
{
    return indexed(_view, _view->data->series, _view->data->seriesFacts, _view->series.recent);
}

// Runs over the view current at the call, so the kids rules in force at that moment apply.
SearchResults Catalog::search(const QString& query) const
{
    return searchView(_view, query);
}
