// The profile store against the fake panel: listing and changing profiles,
// switching between them, and two devices of one line keeping one library.
#include "profile_device.h"

#include "core/models.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Each movie built here carries the same tmdb_id, "11", so the tests tell them apart by name
// alone, and movieResume() is asked by name too.
Movie movie(const QString& name)
{
    return Movie::fromJson(Json{{"name", name.toStdString()}, {"tmdb_id", "11"}});
}

// Returns the requests the panel has recorded and empties the record, so each call covers just the
// time since the one before. Tests that ignore the result do it to start counting from zero.
std::vector<std::string> actions(fakeline::Server& server)
{
    std::vector<std::string> out = server.profiles().actions();
    server.profiles().clearActions();
    return out;
}

using Actions = std::vector<std::string>;

// Leaves the fault's action at its default; a test that wants to hit one kind of request sets it
// afterwards, as the refused "put" below does. With an empty body and html false, the app gets no
// error text to show.
fakeline::Fault fault(const std::string& path, int status, bool html = false, const std::string& body = {})
{
    fakeline::Fault f;
    f.path = path;
    f.status = status;
    f.htmlBody = html;
    f.body = body;
    return f;
}

// A library document as the panel keeps it: each list as a JSON text.
std::string dataOf(std::initializer_list<std::pair<const char*, const char*>> lists)
{
    // Starts from an explicit object, so that no lists at all give "{}" and not "null". The values
    // stay strings: the pair vod_fav_names and ["Otra"] becomes {"vod_fav_names":"[\"Otra\"]"}, a
    // JSON text inside a JSON text.
    Json data = Json::object();
    for (const auto& [key, text] : lists)
        data[key] = text;
    return data.dump();
}

} // namespace

class TestProfileSync : public QObject {
    Q_OBJECT

private:
    // Declared before the devices, because members are destroyed in reverse order and both devices
    // are built on this server.
    std::unique_ptr<fakeline::Server> _server;
    std::unique_ptr<ProfileDevice> _a;
    std::unique_ptr<ProfileDevice> _b;

    fakeline::PanelProfiles& panel() { return _server->profiles(); }

    // Builds a device on the running server and attaches its store, which the tests need before
    // they list or choose anything.
    std::unique_ptr<ProfileDevice> device()
    {
        auto d = std::make_unique<ProfileDevice>(*_server);
        // QVERIFY leaves its function with a plain return, which would not compile in one that
        // returns a value. Inside the lambda it still marks the test as failed, and the device is
        // returned either way.
        [&] { QVERIFY(runTask(d->store.attach()).ok()); }();
        return d;
    }

    // Puts the profile straight on the panel, under the account both devices share. No device
    // knows of it until its next listing.
    int64_t addProfile(const char* name, bool kid = false)
    {
        fakeline::PanelProfile p;
        p.name = name;
        p.kid = kid;
        return panel().add(_a->account(), p);
    }

    // Fetches a fresh listing each time, which leaves a "list" in the panel's record. An id the
    // panel does not have gives a default Profile rather than a failure.
    Profile listed(ProfileDevice& d, int64_t id)
    {
        [&] { QVERIFY(runTask(d.store.loadProfiles()).ok()); }();
        for (const Profile& p : d.store.profiles())
            if (p.id == id)
                return p;
        return {};
    }

    // Selecting needs the Profile as the panel lists it, so each choice costs one listing first.
    // That is why the expected actions after a choose() begin with "list".
    void choose(ProfileDevice& d, int64_t id)
    {
        const Outcome<void> out = runTask(d.store.select(listed(d, id)));
        QVERIFY2(out.ok(), qPrintable(out.error));
    }

    // The library on the panel, as the device would read it.
    QString remote(int64_t id, const char* key)
    {
        // Two layers are read: the stored document is parsed, and the value under the key comes
        // back as text, still JSON, such as ["Matrix"]. A key that is not there compares equal to
        // an empty QString.
        return asStr(field(parseJson(QByteArray::fromStdString(panel().data(_a->account(), id))), key));
    }

    // Runs the upload the debounce timer starts, to its end.
    void uploadFires(ProfileDevice& d)
    {
        // Moves the device's clock by the full delay, so a change made just before is due as well.
        // The upload must have begun when advance() returns: were uploading() still false then,
        // the wait would end at once.
        d.clock.advance(ProfileStore::uploadDelayMs);
        QVERIFY(QTest::qWaitFor([&] { return !d.store.uploading(); }));
    }

private slots:
    void init()
    {
        // The server has to be up before the devices, since device() attaches each store to it.
        _server = std::make_unique<fakeline::Server>();
        QVERIFY(_server->start(0));
        _a = device();
        _b = device();
    }

    void cleanup()
    {
        // The devices go first, while the server they were built on still exists.
        _a.reset();
        _b.reset();
        _server.reset();
    }

    // With no profile chosen before and no data on the panel for this one, the choice gives the
    // profile what the device already holds.
    void firstChoiceUploadsTheDeviceLibrary()
    {
        const int64_t id = addProfile("Ana");
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        _a->store.saveMovieProgress(movie(QStringLiteral("Alien")), 20min, 2h);
        // Taken before the choice, as the copy that both the store and the synced hash are
        // compared with afterwards.
        const LibraryDoc before = _a->store.snapshot();
        actions(*_server);

        QSignalSpy changed(&_a->store, &ProfileStore::profileChanged);
        choose(*_a, id);
        // The list comes from choose() itself; the get finds no library for Ana, and the put sends
        // the device's own.
        QCOMPARE(actions(*_server), Actions({"list", "get", "put"}));
        QVERIFY(_a->store.chosen());
        QCOMPARE(_a->store.currentId(), id);
        QCOMPARE(_a->store.currentName(), QStringLiteral("Ana"));
        QCOMPARE(_a->store.snapshot(), before);
        QCOMPARE(remote(id, "vod_fav_names"), QStringLiteral(R"(["Matrix"])"));
        // The synced hash is that of the library just sent, so the next upload or pull can tell
        // that nothing has changed here since.
        QCOMPARE(_a->store.syncedHash(), ProfileStore::hashOf(before));
        // The stamp is the one the panel gave this very put; with an older one the device would
        // take its own upload for news.
        QCOMPARE(_a->store.remoteUpdated(), panel().updated(_a->account(), id));
        QVERIFY(!changed.isEmpty());
        // What the next start needs to know is stored with the profile.
        QCOMPARE(_a->prefs.getInt(QStringLiteral("pf_id")), id);
        QCOMPARE(_a->prefs.getString(QStringLiteral("pf_hash")), _a->store.syncedHash());
        QCOMPARE(_a->prefs.getInt(QStringLiteral("pf_remote_ts")), _a->store.remoteUpdated());
    }

    // Both devices change the same profile's library, each unaware of the
    // other; after the uploads and pulls both hold everything, and for the
    // movie resumed on both the device that merged keeps its own position.
    void twoDevicesEndWithOneLibrary()
    {
        // Both devices start from the same empty library, so all that differs later comes from the
        // changes below.
        const int64_t id = addProfile("Ana");
        choose(*_a, id);
        choose(*_b, id);

        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        _a->store.saveMovieProgress(movie(QStringLiteral("Alien")), 10min, 2h);
        _a->store.saveMovieProgress(movie(QStringLiteral("Solo en A")), 5min, 2h);
        _b->store.toggleFavMovie(QStringLiteral("Heat"));
        _b->store.toggleFavSeries(QStringLiteral("Lost"));
        // Alien is at 10 minutes on A and at 50 on B. B is the one that will merge, so 50 is what
        // both must end with.
        _b->store.saveMovieProgress(movie(QStringLiteral("Alien")), 50min, 2h);

        uploadFires(*_a);
        // B uploads over A's newer document: its own entries first, A's kept.
        actions(*_server);
        uploadFires(*_b);
        // The get shows B that the panel's copy is newer than the one it knew; the put then sends
        // the merged lists, B's Heat followed by A's Matrix.
        QCOMPARE(actions(*_server), Actions({"get", "put"}));
        // A has changed nothing since its own upload, so this pull takes the merged library, and
        // Alien moves from 10 to 50 minutes here.
        QVERIFY(runTask(_a->store.pull()).ok());

        for (ProfileDevice* d : {_a.get(), _b.get()}) {
            QCOMPARE(d->store.favMovieNames(), QStringList({QStringLiteral("Heat"), QStringLiteral("Matrix")}));
            QCOMPARE(d->store.favSeriesNames(), QStringList({QStringLiteral("Lost")}));
            QCOMPARE(d->store.movieResume(QStringLiteral("Alien"))->position(), 50min);
            QVERIFY(d->store.movieResume(QStringLiteral("Solo en A")).has_value());
            // Equal hashes mean that neither device has a change waiting to go up.
            QCOMPARE(d->store.syncedHash(), ProfileStore::hashOf(d->store.snapshot()));
        }
        QCOMPARE(_a->store.library(), _b->store.library());
        QCOMPARE(remote(id, "vod_fav_names"), QStringLiteral(R"(["Heat","Matrix"])"));

        // Nothing changed since: pulls and uploads stay quiet.
        actions(*_server);
        // A has just pulled, so its guard has to run out first. B has made no pull() yet and needs
        // no wait.
        _a->clock.advance(ProfileStore::pullGuardMs);
        QVERIFY(runTask(_a->store.pull()).ok());
        QVERIFY(runTask(_b->store.pull()).ok());
        QVERIFY(runTask(_a->store.upload()).ok());
        // One get for each pull. The explicit upload() adds nothing, because A's library still has
        // the hash last synchronised.
        QCOMPARE(actions(*_server), Actions({"get", "get"}));
    }

    // Here B pulls before its debounce timer is due, so the pull has to carry B's changes up as
    // well as bring A's down.
    void pullMergesLocalChangesFirst()
    {
        const int64_t id = addProfile("Ana");
        choose(*_a, id);
        choose(*_b, id);
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        _a->store.saveMovieProgress(movie(QStringLiteral("Alien")), 10min, 2h);
        uploadFires(*_a);

        _b->store.toggleFavMovie(QStringLiteral("Heat"));
        _b->store.saveMovieProgress(movie(QStringLiteral("Alien")), 70min, 2h);
        actions(*_server);
        QVERIFY(runTask(_b->store.pull()).ok());
        // B's clock has not moved since its changes, so this put comes from the pull and not from
        // the timer.
        QCOMPARE(actions(*_server), Actions({"get", "put"}));
        QCOMPARE(_b->store.favMovieNames(), QStringList({QStringLiteral("Heat"), QStringLiteral("Matrix")}));
        // B does the merging, so its 70 minutes win over the 10 that A uploaded.
        QCOMPARE(_b->store.movieResume(QStringLiteral("Alien"))->position(), 70min);
        // Compared as text: what B keeps and what the panel stores must be the same characters,
        // since hashes are taken over the library.
        QCOMPARE(remote(id, "vod_resume_model"), _b->store.library().value(QStringLiteral("vod_resume_model")));
        QCOMPARE(_b->store.remoteUpdated(), panel().updated(_a->account(), id));
    }

    // With no local change to protect, a newer library on the panel replaces the device's own, and
    // nothing is sent back.
    void unchangedDeviceOnlyTakesNewerData()
    {
        const int64_t id = addProfile("Ana");
        choose(*_a, id);
        const std::string other =
            dataOf({{"vod_fav_names", R"(["Otra"])"},
                    {"vod_resume_model", R"([{"name":"Up","last_position":90000,"pro":1.0,"tmdb_id":"7"}])"}});
        // Stands for another device's upload: the panel's data changes under a new stamp, which
        // setData returns, while A knows nothing of it.
        const int64_t stamp = panel().setData(_a->account(), id, other);
        actions(*_server);
        QSignalSpy pulled(&_a->store, &ProfileStore::libraryPulled);
        QVERIFY(runTask(_a->store.pull()).ok());
        QCOMPARE(actions(*_server), Actions({"get"}));
        // The signal tells the rest of the app that the library was replaced, so it must come once
        // for a pull that changed something.
        QCOMPARE(pulled.size(), 1);
        QCOMPARE(_a->store.favMovieNames(), QStringList({QStringLiteral("Otra")}));
        // Kept as it came, so the hash matches the one the other device computed.
        QCOMPARE(_a->store.library().value(QStringLiteral("vod_resume_model")),
                 QStringLiteral(R"([{"name":"Up","last_position":90000,"pro":1.0,"tmdb_id":"7"}])"));
        QCOMPARE(_a->store.remoteUpdated(), stamp);
        QCOMPARE(_a->prefs.getInt(QStringLiteral("pf_remote_ts")), stamp);

        // Within 15 s a second pull asks nothing.
        _a->clock.advance(ProfileStore::pullGuardMs - 1);
        QVERIFY(runTask(_a->store.pull()).ok());
        QVERIFY(actions(*_server).empty());
        // This millisecond completes the guard: pullGuardMs - 1 and 1 make exactly pullGuardMs,
        // and at that age a pull may ask again.
        _a->clock.advance(1);
        QVERIFY(runTask(_a->store.pull()).ok());
        QCOMPARE(actions(*_server), Actions({"get"}));

        // A newer copy that holds what this device holds already changes nothing here.
        panel().setData(_a->account(), id, other);
        _a->clock.advance(ProfileStore::pullGuardMs);
        QVERIFY(runTask(_a->store.pull()).ok());
        // The same lists under a newer stamp: the stamp is taken over, so that the next comparison
        // starts from it.
        QCOMPARE(_a->store.remoteUpdated(), panel().updated(_a->account(), id));
        // Still the one signal of the first pull, as neither of the two later answers altered the
        // library.
        QCOMPARE(pulled.size(), 1);
    }

    void burstOfChangesUploadsOnce()
    {
        const int64_t id = addProfile("Ana");
        choose(*_a, id);
        actions(*_server);
        // The changes fall at 0, 1000 and 2000 ms, and the loop ends with the clock at 3000, when
        // the last one is 1000 ms old.
        for (const char* name : {"A", "B", "C"}) {
            _a->store.toggleFavMovie(QString::fromLatin1(name));
            _a->clock.advance(1000);
        }
        // Brings the last change to an age of uploadDelayMs - 1, one millisecond short. The first
        // is by then uploadDelayMs + 1999 old, so an upload here would mean that later changes do
        // not restart the delay.
        _a->clock.advance(ProfileStore::uploadDelayMs - 1001);
        QVERIFY(actions(*_server).empty());
        uploadFires(*_a);
        QCOMPARE(actions(*_server), Actions({"get", "put"}));
        // New favourites go to the front, so the order is the reverse of the one they were added
        // in.
        QCOMPARE(remote(id, "vod_fav_names"), QStringLiteral(R"(["C","B","A"])"));
    }

    // A change that is still waiting for its upload must not be lost, nor land in the next
    // profile, when the user switches.
    void switchingProfilesStoresTheOldLibraryFirst()
    {
        const int64_t ana = addProfile("Ana");
        const int64_t luis = addProfile("Luis");
        const int64_t nuevo = addProfile("Nuevo");
        panel().setData(_a->account(), luis, dataOf({{"series_fav_names", R"(["Lost"])"}}));
        choose(*_a, ana);
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        _a->store.toggleFavLive(5);
        actions(*_server);

        choose(*_a, luis);
        // After the listing, the get and put store Ana's change, with no help from the clock; only
        // then does the last get fetch Luis's library.
        QCOMPARE(actions(*_server), Actions({"list", "get", "put", "get"}));
        QCOMPARE(remote(ana, "vod_fav_names"), QStringLiteral(R"(["Matrix"])"));
        QCOMPARE(_a->store.currentName(), QStringLiteral("Luis"));
        QVERIFY(_a->store.favMovieNames().isEmpty());
        QCOMPARE(_a->store.favSeriesNames(), QStringList({QStringLiteral("Lost")}));
        QVERIFY(_a->store.liveFavs().isEmpty()); // each profile's own, on this device

        // A profile without data starts empty, and gets nothing of the last one.
        choose(*_a, nuevo);
        // Unlike the first choice on a device without a profile, which uploads what is there, a
        // switch from Luis must not hand his library to an empty profile.
        QVERIFY(_a->store.library().isEmpty());
        QCOMPARE(remote(nuevo, "vod_fav_names"), QString());

        choose(*_a, ana);
        QCOMPARE(_a->store.favMovieNames(), QStringList({QStringLiteral("Matrix")}));
        // The live favourite that was absent under Luis is back.
        QCOMPARE(_a->store.liveFavs(), QList<int>({5}));
    }

    // Leaving a profile whose library another device changed since this one
    // last synchronised must not put the older copy back.
    void leavingAProfileKeepsTheOtherDevicesChanges()
    {
        const int64_t ana = addProfile("Ana");
        const int64_t luis = addProfile("Luis");
        choose(*_a, ana);
        choose(*_b, ana);
        // From here the panel will hold something newer than A has seen, while A's own copy of Ana
        // is still the empty one.
        _b->store.toggleFavMovie(QStringLiteral("De B"));
        uploadFires(*_b);

        choose(*_a, luis);
        // A had no change of its own in Ana, so leaving her must not write; a put of A's copy
        // would have emptied this list.
        QCOMPARE(remote(ana, "vod_fav_names"), QStringLiteral(R"(["De B"])"));
        // Left unsent on purpose: the switch back to Ana is what has to carry it up to Luis.
        _a->store.toggleFavMovie(QStringLiteral("De A en Luis"));
        choose(*_a, ana);
        QCOMPARE(_a->store.favMovieNames(), QStringList({QStringLiteral("De B")}));
        QCOMPARE(remote(luis, "vod_fav_names"), QStringLiteral(R"(["De A en Luis"])"));
    }

    // Choosing the current profile again synchronises it. The order is the opposite of an
    // upload's, which puts the device's entries first.
    void choosingTheSameProfileAgainMergesPanelFirst()
    {
        const int64_t id = addProfile("Ana");
        choose(*_a, id);
        panel().setData(_a->account(), id, dataOf({{"vod_fav_names", R"(["Remota"])"}}));
        _a->store.toggleFavMovie(QStringLiteral("Local"));
        actions(*_server);
        choose(*_a, id);
        // The get brings Remota and the put sends the merged list; since the profile does not
        // change, there is no second get for another library.
        QCOMPARE(actions(*_server), Actions({"list", "get", "put"}));
        QCOMPARE(_a->store.favMovieNames(), QStringList({QStringLiteral("Remota"), QStringLiteral("Local")}));
        QCOMPARE(remote(id, "vod_fav_names"), QStringLiteral(R"(["Remota","Local"])"));

        // Nothing new on either side: no put.
        choose(*_a, id);
        QCOMPARE(actions(*_server), Actions({"list", "get"}));
    }

    void listingTakesThePanelsChoices()
    {
        const int64_t id = addProfile("Ana");
        choose(*_a, id);
        panel().setColors({"#111111", "#222222"});
        panel().setMax(3);
        panel().setAvatarBase("http://cdn.example/av/");
        // No loadProfiles() follows, so the colours, the maximum and the new name checked below
        // all have to arrive through updateProfile() itself.
        QVERIFY(runTask(_a->store.updateProfile(id, QStringLiteral("Ana María"), QStringLiteral("#222222"),
                                                QStringLiteral("gato"), true))
                    .ok());
        QCOMPARE(_a->store.colors(), QStringList({QStringLiteral("#111111"), QStringLiteral("#222222")}));
        QCOMPARE(_a->store.maxProfiles(), 3);
        QCOMPARE(_a->store.currentName(), QStringLiteral("Ana María"));
        QVERIFY(_a->store.currentKid());
        QCOMPARE(_a->store.currentAvatar(), QStringLiteral("gato"));
        // The stored name follows the change too, or the next start would show the old one.
        QCOMPARE(_a->prefs.getString(QStringLiteral("pf_name")), QStringLiteral("Ana María"));
        // Only an https base replaces the panel's own folder.
        QCOMPARE(*_a->store.avatarUrl(QStringLiteral("gato")),
                 QString::fromStdString(_server->baseUrl()) + QStringLiteral("/panel/avatars/gato.png"));
        // A profile without an avatar has no address to load, rather than one that ends in a
        // nameless file.
        QVERIFY(!_a->store.avatarUrl(QString()).has_value());
        panel().setAvatarBase("https://cdn.example/av/");
        QVERIFY(runTask(_a->store.loadProfiles()).ok());
        // The address is the base, the avatar's id and ".png", joined in that order.
        QCOMPARE(*_a->store.avatarUrl(QStringLiteral("gato")), QStringLiteral("https://cdn.example/av/gato.png"));
    }

    void profileChangesReachThePanel()
    {
        QVERIFY(
            runTask(_a->store.createProfile(QStringLiteral("Ana"), QStringLiteral("#E53935"), QString(), false)).ok());
        QVERIFY(runTask(_a->store.createProfile(QStringLiteral("Niños"), QStringLiteral("#1E88E5"),
                                                QStringLiteral("panda"), true))
                    .ok());
        // The list is read straight after the two creations, with no explicit listing between
        // them.
        QCOMPARE(_a->store.profiles().size(), 2);
        const Profile kids = _a->store.profiles().last();
        QCOMPARE(kids.name, QStringLiteral("Niños"));
        QVERIFY(kids.kid);
        QCOMPARE(kids.avatar, QStringLiteral("panda"));
        QVERIFY(runTask(_a->store.deleteProfile(kids.id)).ok());
        QCOMPARE(_a->store.profiles().size(), 1);

        // One profile is left after the deletion, so a maximum of 1 leaves no room for another.
        panel().setMax(1);
        const Outcome<void> full =
            runTask(_a->store.createProfile(QStringLiteral("Otro"), QStringLiteral("#E53935"), QString(), false));
        QCOMPARE(full.error, QStringLiteral("Llegaste al máximo de perfiles de tu línea"));
    }

    void avatarCatalogue()
    {
        QVERIFY(runTask(_a->store.loadProfiles()).ok());
        // The listing starts the load of the catalogue but may finish before it arrives, hence the
        // wait.
        QVERIFY(QTest::qWaitFor([&] { return !_a->store.avatars().isEmpty(); }));
        QCOMPARE(_a->store.avatars().size(), 8);
        QVERIFY(_a->store.avatars().contains(AvatarInfo{QStringLiteral("buho"), QStringLiteral("Búho")}));

        // A catalogue that does not come is asked for again by the next listing.
        _server->setFault(fault("/panel/avatars/avatars.json", 404));
        // A missing catalogue is no error to the caller: the task ends well and the list just
        // stays empty.
        QVERIFY(runTask(_b->store.loadAvatars()).ok());
        QVERIFY(_b->store.avatars().isEmpty());
        _server->clearFaults();
        QVERIFY(runTask(_b->store.loadProfiles()).ok());
        QVERIFY(QTest::qWaitFor([&] { return _b->store.avatars().size() == 8; }));
    }

    // The rows follow one order of rules: an error text in a JSON object wins, an object without
    // one gives the status, and an answer that is no JSON object counts as no connection.
    void panelFailuresCarryTheirMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("message");
        QTest::newRow("error text") << 500 << QStringLiteral(R"({"error":"Panel en mantenimiento"})") << false
                                    << QStringLiteral("Panel en mantenimiento");
        QTest::newRow("no error text") << 503 << QStringLiteral(R"({"ok":false})") << false
                                       << QStringLiteral("Error 503");
        QTest::newRow("not JSON, 200") << 200 << QString() << true
                                       << QStringLiteral("No se pudo conectar con el servidor");
        QTest::newRow("not JSON, 500") << 500 << QString() << true
                                       << QStringLiteral("No se pudo conectar con el servidor");
        QTest::newRow("a JSON list") << 200 << QStringLiteral("[1]") << false
                                     << QStringLiteral("No se pudo conectar con el servidor");
        // An object where the list belongs is refused, whereas a missing or null member is
        // accepted as an empty list by the test further down.
        QTest::newRow("profiles not a list") << 200 << QStringLiteral(R"({"profiles":{"id":1}})") << false
                                             << QStringLiteral("Respuesta no válida del servidor");
        // Status 200 and a well-formed list do not help: an error text makes the whole answer a
        // failure.
        QTest::newRow("error text, 200") << 200 << QStringLiteral(R"({"profiles":[],"error":"Cuenta bloqueada"})")
                                         << false << QStringLiteral("Cuenta bloqueada");
    }

    void panelFailuresCarryTheirMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, html);
        QFETCH(QString, message);
        // Names no action, so whatever is asked of this path gets the same answer.
        _server->setFault(fault("/panel/perfiles.php", status, html, body.toStdString()));
        const Outcome<QList<Profile>> out = runTask(_a->store.loadProfiles());
        QVERIFY(!out.ok());
        QCOMPARE(out.error, message);
    }

    // A new line's panel has no list to send yet.
    void aListingWithoutProfilesIsEmpty_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("no member") << QStringLiteral(R"({"max":3})");
        QTest::newRow("null") << QStringLiteral(R"({"profiles":null,"max":3})");
    }

    void aListingWithoutProfilesIsEmpty()
    {
        // One profile is listed first, so that the empty list at the end shows the old one was
        // really replaced.
        addProfile("Ana");
        QVERIFY(runTask(_a->store.loadProfiles()).ok());
        QCOMPARE(_a->store.profiles().size(), 1);
        QFETCH(QString, body);
        _server->setFault(fault("/panel/perfiles.php", 200, false, body.toStdString()));
        const Outcome<QList<Profile>> out = runTask(_a->store.loadProfiles());
        QVERIFY2(out.ok(), qPrintable(out.error));
        QVERIFY(out.value->isEmpty());
        QVERIFY(_a->store.profiles().isEmpty());
        // The rest of the answer still counts when the list is absent.
        QCOMPARE(_a->store.maxProfiles(), 3);
    }

    // The upload that ends a first choice fails: the device still shows the
    // profile it was on (none here), and so it is remembered.
    void aChoiceWhoseUploadFailsKeepsTheProfileShown()
    {
        // Each field checked below is set to something other than its default, so that any of them
        // leaking into the device's state would show.
        fakeline::PanelProfile kid;
        kid.name = "Peques";
        kid.color = "#43A047";
        kid.kid = true;
        kid.avatar = "oso";
        const int64_t peques = panel().add(_b->account(), kid);
        // Listed before the fault is set, so the choice below starts from a good Profile.
        const Profile chosen = listed(*_b, peques);
        // Gives the device something to upload; the choice then has to end with the put that is
        // refused.
        _b->store.toggleFavMovie(QStringLiteral("Matrix"));
        fakeline::Fault refused = fault("/panel/perfiles.php", 500, false, R"({"error":"No se pudo guardar"})");
        // Only the put fails. The get still works, which takes the choice as far as its last step.
        refused.action = "put";
        _server->setFault(refused);

        const Outcome<void> out = runTask(_b->store.select(chosen));
        QCOMPARE(out.error, QStringLiteral("No se pudo guardar"));
        QCOMPARE(_b->store.currentId(), peques); // the panel's answer named it already
        // The id alone does not make a profile chosen: name, colour, kids flag and avatar stay as
        // they were, in memory and in the preferences.
        QVERIFY(!_b->store.chosen());
        QCOMPARE(_b->store.currentName(), QString());
        QCOMPARE(_b->store.currentColor(), ProfileStore::defaultColor());
        QVERIFY(!_b->store.currentKid());
        QCOMPARE(_b->store.currentAvatar(), QString());
        QVERIFY(!_b->prefs.getBool(QStringLiteral("pf_kid"), false));
        QCOMPARE(_b->prefs.getString(QStringLiteral("pf_avatar")), QString());

        // Once the panel takes it, the same choice goes through.
        _server->clearFaults();
        choose(*_b, peques);
        QCOMPARE(_b->store.currentName(), QStringLiteral("Peques"));
        QVERIFY(_b->store.currentKid());
    }

    // A kill can come between any two writes of the preferences. At each of
    // them during a switch from Ana to Luis, the next start (choosing either
    // profile) leaves both libraries on the panel as they were.
    void aSwitchSurvivesAKillAtEveryWrite()
    {
        const int64_t ana = addProfile("Ana");
        const int64_t luis = addProfile("Luis");
        choose(*_a, luis);
        _a->store.toggleFavMovie(QStringLiteral("Tron"));
        uploadFires(*_a);
        choose(*_a, ana);
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        uploadFires(*_a);
        // Both documents as they stand with all uploads done; every restart below has to leave
        // them exactly so.
        const std::string anaData = panel().data(_a->account(), ana);
        const std::string luisData = panel().data(_a->account(), luis);
        // Were the two the same, a library stored under the wrong profile would go unnoticed.
        QVERIFY(anaData != luisData);

        const QString path = _a->dir.filePath(QStringLiteral("prefs.ini"));
        QList<QByteArray> states;
        // Keeps the whole file as it is at each flush, so every entry is a state in which a kill
        // could have left the disk.
        _a->prefs.setFlushObserver([&] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                states << file.readAll();
        });
        choose(*_a, luis);
        // The observer may be taken away only after the last write; removed earlier, it would miss
        // the final states.
        _a->prefs.waitWritten();
        _a->prefs.setFlushObserver({});
        QVERIFY(!states.isEmpty());

        for (qsizetype i = 0; i < states.size(); ++i) {
            // Either profile may be picked after the restart: one continues the switch, the other
            // goes back on it.
            for (const int64_t next : {ana, luis}) {
                // A fresh folder for each run, so that no restart sees what an earlier one wrote.
                QTemporaryDir dir;
                const QString copy = dir.filePath(QStringLiteral("prefs.ini"));
                QFile file(copy);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(states[i]);
                // QFile buffers its writes, so the file has to be closed before the restarted
                // device reads it.
                file.close();
                ProfileDevice restarted(*_server, copy);
                QVERIFY(runTask(restarted.store.attach()).ok());
                choose(restarted, next);
                // Gives a wrongly pending upload the time to go out, so that its damage would be
                // on the panel before the comparison.
                uploadFires(restarted);
                QVERIFY2(panel().data(_a->account(), ana) == anaData,
                         qPrintable(QStringLiteral("Ana after write %1").arg(i)));
                QVERIFY2(panel().data(_a->account(), luis) == luisData,
                         qPrintable(QStringLiteral("Luis after write %1").arg(i)));
            }
        }
    }

    // A put answered 200 with an error was not stored; numbers past their
    // meaning are read within it.
    void oddAnswersAreReadSafely()
    {
        const int64_t ana = addProfile("Ana");
        choose(*_a, ana);
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        const QString hash = _a->store.syncedHash();
        const qint64 stamp = _a->store.remoteUpdated();
        _server->setFault(fault("/panel/perfiles.php", 200, false, R"({"error":"No se pudo guardar"})"));
        uploadFires(*_a);
        // The hash stays at the last good synchronisation, so Matrix still counts as a change to
        // send.
        QCOMPARE(_a->store.syncedHash(), hash);
        QCOMPARE(_a->store.remoteUpdated(), stamp);

        // A further change starts the debounce timer again after the failed upload.
        _a->store.toggleFavMovie(QStringLiteral("Tron"));
        _server->setFault(fault("/panel/perfiles.php", 200, false, R"({"updated":1e300})"));
        uploadFires(*_a);
        QVERIFY(_a->store.syncedHash() != hash);
        // 1e300 does not fit a 64-bit integer and is read as 0, while the changed hash shows that
        // the upload itself was accepted.
        QCOMPARE(_a->store.remoteUpdated(), qint64(0));

        _server->setFault(fault("/panel/perfiles.php", 200, false, R"({"profiles":[],"max":1e18})"));
        QVERIFY(runTask(_a->store.loadProfiles()).ok());
        // 1e18 comes down to the cap, and the -4 below goes up to 1, so the maximum stays between
        // 1 and maxProfilesCap.
        QCOMPARE(_a->store.maxProfiles(), ProfileStore::maxProfilesCap);
        _server->setFault(fault("/panel/perfiles.php", 200, false, R"({"profiles":[],"max":-4})"));
        QVERIFY(runTask(_a->store.loadProfiles()).ok());
        QCOMPARE(_a->store.maxProfiles(), 1);

        // Keys the app does not keep: a copy holding them is not the app's
        // own, so the device's merged library replaces it.
        _server->clearFaults();
        const int64_t luis = addProfile("Luis");
        panel().setData(_a->account(), luis, "{\"tema\":\"\",\"x\":[1],\"vod_fav_names\":\"[\\\"Alien\\\"]\"}");
        choose(*_a, luis);
        QCOMPARE(_a->store.favMovieNames(), QStringList{QStringLiteral("Alien")});
        choose(*_a, luis); // chosen again: the device's copy and the panel's are brought together
        QCOMPARE(QByteArray::fromStdString(panel().data(_a->account(), luis)),
                 QByteArray("{\"vod_fav_names\":\"[\\\"Alien\\\"]\"}"));
        choose(*_a, ana);

        // A library larger than any could be is not taken in, and says why.
        _server->clearFaults();
        // Listed while the panel still answers properly, so the oversized body meets the choice
        // and not the listing.
        const Profile again = listed(*_a, ana);
        const LibraryDoc library = _a->store.library();
        std::string huge = "{\"updated\":99,\"data\":{\"vod_fav_names\":\"[]\",\"pad\":\"";
        // 4u << 20 is 4194304 bytes of padding inside a JSON text that is otherwise complete, so
        // size alone is the reason to refuse it.
        huge.append(4u << 20, 'x');
        _server->setFault(fault("/panel/perfiles.php", 200, false, huge + "\"}}"));
        const Outcome<void> out = runTask(_a->store.select(again));
        QCOMPARE(out.error, QStringLiteral("La respuesta del servidor es demasiado grande."));
        QCOMPARE(_a->store.library(), library);
    }

    void failuresLeaveTheLibraryAsItWas()
    {
        const int64_t ana = addProfile("Ana");
        const int64_t luis = addProfile("Luis");
        choose(*_a, ana);
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        const LibraryDoc library = _a->store.library();
        const QString hash = _a->store.syncedHash();
        // Fetched before the panel starts to fail, since listed() needs a working panel.
        const Profile luisProfile = listed(*_a, luis);

        _server->setFault(fault("/panel/perfiles.php", 500));
        uploadFires(*_a);
        QVERIFY(runTask(_a->store.pull()).ok()); // never fails its caller
        const Outcome<void> out = runTask(_a->store.select(luisProfile));
        QCOMPARE(out.error, QStringLiteral("No se pudo conectar con el servidor"));
        QCOMPARE(_a->store.library(), library);
        // The unchanged hash is what keeps Matrix marked as unsent through three failures: an
        // upload, a pull and a switch.
        QCOMPARE(_a->store.syncedHash(), hash);
        QCOMPARE(_a->store.currentName(), QStringLiteral("Ana"));

        // Once the panel answers again the change still goes up.
        _server->clearFaults();
        _a->store.toggleFavMovie(QStringLiteral("Heat"));
        uploadFires(*_a);
        // Matrix, whose upload failed, goes up together with Heat, because a put carries the whole
        // list.
        QCOMPARE(remote(ana, "vod_fav_names"), QStringLiteral(R"(["Heat","Matrix"])"));

        // Without a line there is nobody to ask.
        _a->store.clear();
        QCOMPARE(runTask(_a->store.loadProfiles()).error, QStringLiteral("sin cuenta"));
    }

    // Skipping counts as a choice, but there is no profile on the panel to exchange a library
    // with.
    void noProfileMeansNoExchange()
    {
        addProfile("Ana");
        _a->store.skip();
        QVERIFY(_a->store.chosen());
        _a->store.toggleFavMovie(QStringLiteral("Matrix"));
        actions(*_server);
        uploadFires(*_a);
        QVERIFY(runTask(_a->store.pull()).ok());
        QVERIFY(actions(*_server).empty());
        // The change is still kept on the device, as the same JSON text that a panel document
        // would hold.
        QCOMPARE(_a->prefs.getString(_a->libraryKey()),
                 QString::fromStdString(dataOf({{"vod_fav_names", R"(["Matrix"])"}})));
    }
};

// The class has its Q_OBJECT in a .cpp file, so the moc output is included at the end, after the
// class is defined.
QTEST_MAIN(TestProfileSync)
#include "tst_profile_sync.moc"
