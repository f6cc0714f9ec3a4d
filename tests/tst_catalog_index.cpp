// What the catalogue answers once loaded: the visible lists under the kids
// rules, the indexes, the recent lists and the search. The content comes from
// a fresh cache, the way it arrives at a normal start.
#include "test_support.h"

#include "core/catalog.h"
#include "core/kids.h"
#include "core/session.h"
#include "detail.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

using Lists = QMap<QString, QByteArray>;

// These serve both as the keys of a fixture's JSON object and as the file names in the cache
// folder, so Shelf::load can copy one to the other without a table.
const char* const kKeys[] = {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"};

// Reads a JSON object from the test data folder and turns each top-level value back into the bytes
// of its own list. A file that can't be opened ends the whole run through qFatal, since no test
// could say anything useful without it.
Lists fixture(const char* name)
{
    QFile file(qEnvironmentVariable("MIRALTV_TEST_DATA") + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    const Json doc = parseJson(file.readAll());
    Lists out;
    for (const auto& [key, value] : doc.items())
        out.insert(QString::fromStdString(key), dumpJson(value));
    return out;
}

// A catalogue whose cache holds the given lists, loaded as at a start.
struct Shelf {
    // Members are built in the order they are declared below, not the order written here: prefs
    // needs dir, session needs http, prefs and secrets, and catalog needs session, clock and dir.
    // Moving a declaration below one of its users would hand out an object not yet built.
    Shelf()
        : prefs(dir.filePath(QStringLiteral("prefs.ini"))), session(nullptr, http, prefs, secrets),
          catalog(session, clock, dir.path())
    {}

    // Writes the six list files and their stamps into the session's cache folder, then has the
    // catalogue load from there. Returns false when a file can't be opened or the catalogue does
    // not end up Ready, so callers wrap it in QVERIFY.
    bool load(const Lists& lists)
    {
        const QString cache = dir.filePath(QStringLiteral("cache/") + session.cacheId());
        QDir().mkpath(cache);
        for (const char* key : kKeys) {
            QFile f(cache + u'/' + QLatin1String(key) + QStringLiteral(".json"));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            // A list the caller left out is written as an empty array, so a test can name just the
            // lists it cares about.
            f.write(lists.value(QLatin1String(key), "[]"));
        }
        QFile meta(cache + QStringLiteral("/meta.json"));
        if (!meta.open(QIODevice::WriteOnly))
            return false;
        // The stamps are the manual clock's own present, so the cached lists have no age when the
        // catalogue looks at them.
        meta.write("{\"live\":" + QByteArray::number(clock.nowMs()) + ",\"vod\":" + QByteArray::number(clock.nowMs()) +
                   '}');
        // QFile buffers its writes, and meta is still in scope when the catalogue reads the
        // folder; without the close it could find an empty file. The list files are closed as each
        // f goes out of scope.
        meta.close();
        // Drops whatever an earlier load left, so that ensureLoaded has to read the files just
        // written. Kids rules set before this call stay in force.
        catalog.reset();
        return runTask(catalog.ensureLoaded()).ok() && catalog.status() == CatalogStatus::Ready;
    }

    // Declared first and so destroyed last: the folder outlives the preferences and the catalogue
    // that use paths inside it.
    QTemporaryDir dir;
    Http http;
    Prefs prefs;
    MemorySecretStore secrets;
    ManualClock clock;
    Session session;
    Catalog catalog;
};

template <class T> QStringList namesOf(const Items<T>& items)
{
    QStringList out;
    for (const T& item : items)
        out << item.name().toString();
    return out;
}

// A lookup that finds nothing becomes "(none)", so a failed comparison prints a readable text
// instead of reading an empty optional.
template <class T> QString nameOf(const std::optional<T>& item)
{
    return item ? item->name().toString() : QStringLiteral("(none)");
}

QStringList namesOf(const QList<Category>& categories)
{
    QStringList out;
    for (const Category& c : categories)
        out << c.categoryName;
    return out;
}

// The title key exactly as its regular expressions read.
QString referenceKey(const QString& title)
{
    // Kept apart from t as the answer for titles that the steps below wipe out completely.
    // Lowering comes first because the accent table and the patterns hold lower-case letters only.
    const QString lower = title.toLower();
    QString t = lower;
    const QString from = QStringLiteral("áàäâãéèëêíìïîóòöôõúùüûñç");
    const QString to = QStringLiteral("aaaaaeeeeiiiiooooouuuunc");
    // from and to run in parallel, 24 characters each: the letter at place i in one becomes the
    // letter at place i in the other. Adding to one means adding to the other at the same place.
    for (qsizetype i = 0; i < from.size(); ++i)
        t.replace(from[i], to[i]);
    // Either closing sign ends either opening one, at the first found. In "a [x) y] (b c)) d" this
    // takes out "[x)" and "(b c)"; the stray signs left over go with the symbols, giving "a y d".
    static const QRegularExpression brackets(QStringLiteral("[\\[(][^\\])]*[\\])]"));
    // The word boundaries keep "hdtv" and "720px" whole. An underscore counts as a word character,
    // so "hd_tv" holds no separate "hd" at this point.
    static const QRegularExpression tags(
        QStringLiteral("\\b(4k|uhd|fhd|hd|sd|1080p?|720p?|latino|castellano|subtitulad[ao]|dual)\\b"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // The order matters. Brackets must go while their signs are still there, and tags before
    // symbols become blanks: turned round, "hd_tv" would first read "hd tv" and then lose its
    // "hd".
    t.replace(brackets, QStringLiteral(" "));
    t.replace(tags, QStringLiteral(" "));
    t.replace(others, QStringLiteral(" "));
    t = t.trimmed();
    // "(HD)" is all bracket and leaves nothing, so its key is the lowered title "(hd)". Without
    // this, all such titles would share one empty key.
    return t.isEmpty() ? lower : t;
}

// The search as a plain walk over every visible name.
template <class T> QStringList scanned(const Items<T>& items, const QStringList& words, int limit)
{
    QStringList out;
    for (const T& item : items) {
        // Checked before each name, so the result is the first hits in list order and never more
        // than limit.
        if (out.size() >= limit)
            break;
        const QString name = fold(item.name());
        // Each word is looked for on its own anywhere in the name, so order doesn't matter and
        // words may overlap. The words must come already folded, as only the name is folded here.
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return name.contains(w); }))
            out << item.name().toString();
    }
    return out;
}

// Generated lists in the JSON form the fake line sends, under the names the cache uses. The
// arguments are fixed, so each test that calls this works on the same content.
Lists demoLists()
{
    using namespace fakeline;
    const Catalogue c = Catalogue::generate(CatalogueSize::preset(Size::Demo), 11, true, true);
    const std::string base = "http://127.0.0.1:1";
    // The length is passed along and the bytes are copied, so the result outlives the temporary
    // string it was made from.
    const auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    return {{"live_cat", bytes(detail::categoriesJson(c.liveCategories, true))},
            {"live", bytes(detail::streamsJson(c, detail::ListKind::Live, base, true, {}))},
            {"vod_cat", bytes(detail::categoriesJson(c.vodCategories, true))},
            {"vod", bytes(detail::streamsJson(c, detail::ListKind::Vod, base, true, {}))},
            {"series_cat", bytes(detail::categoriesJson(c.seriesCategories, true))},
            {"series", bytes(detail::streamsJson(c, detail::ListKind::Series, base, true, {}))}};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Tests that need a catalogue build their own Shelf, so no cache, rules or
// preferences pass from one to the next.
class TstCatalogIndex : public QObject {
    Q_OBJECT

private slots:
    void titleKey_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");

        QTest::newRow("year and quality") << "Dune (2021) [4K]"
                                          << "dune";
        QTest::newRow("upper case and resolution") << "DUNE 1080p"
                                                   << "dune";
        QTest::newRow("language") << "Dune - Latino"
                                  << "dune";
        QTest::newRow("only a bracketed part") << "(HD)"
                                               << "(hd)";
        QTest::newRow("only a tag") << "Subtitulada"
                                    << "subtitulada";
        // None of these is a tag with a word boundary on both sides, so all four words stay.
        QTest::newRow("tags as parts of words") << "HDR SDK 720px hdtv"
                                                << "hdr sdk 720px hdtv";
        QTest::newRow("underscore joins a word") << "hd_tv"
                                                 << "hd tv";
        QTest::newRow("both endings") << "Roma subtitulado Subtitulada dual"
                                      << "roma";
        QTest::newRow("accents") << "Acción Total: Ñandú"
                                 << "accion total nandu";
        QTest::newRow("unclosed bracket") << "(Sin cerrar"
                                          << "sin cerrar";
        QTest::newRow("mixed brackets") << "a [x) y] (b c)) d"
                                        << "a y d";
        // Æ and Ω have no entry in the accent table, so they are dropped like symbols and the rest
        // of the word remains.
        QTest::newRow("letters outside the table") << "ÆON Flux ΩMEGA"
                                                   << "on flux mega";
        // Nothing here survives the symbol step, so the lowered title comes back with its signs: Ø
        // is merely lowered to ø.
        QTest::newRow("nothing left but symbols") << "¡¿Ø?!"
                                                  << "¡¿ø?!";
        QTest::newRow("empty") << ""
                               << "";
    }

    // Checks the reference against the same written keys as the catalogue, so that it can be
    // relied on as the measure in the next test.
    void titleKey()
    {
        QFETCH(QString, title);
        QFETCH(QString, key);
        QCOMPARE(Catalog::titleKey(title), key);
        QCOMPARE(referenceKey(title), key);
    }

    // The key is built by hand for speed; it must agree with the expressions on
    // every name a line may send.
    void titleKeyAgreesWithTheExpressions()
    {
        const Lists lists = demoLists();
        const Json movies = parseJson(lists.value("vod"));
        const Json series = parseJson(lists.value("series"));
        int checked = 0;
        for (const Json* list : {&movies, &series}) {
            for (const Json& item : *list) {
                const QString name = asStr(field(item, "name"));
                QCOMPARE(Catalog::titleKey(name), referenceKey(name));
                ++checked;
            }
        }
        // Had the lists come out empty, the loop would have compared nothing and still passed.
        QVERIFY(checked > 1000);
    }

    void listsAndLookups()
    {
        Shelf s;
        QVERIFY(s.load(fixture("catalog_small.json")));
        const Catalog& c = s.catalog;

        QCOMPARE(c.live().size(), 9);
        QCOMPARE(namesOf(c.liveIn(u"2")), (QStringList{"Gol Total", "Gol Total HD", "Dibus TV (copia)"}));
        QCOMPARE(namesOf(c.liveIn(u"5")), QStringList{"Canal Ñandú"});
        QCOMPARE(namesOf(c.liveIn(u"99")), QStringList{"Huérfano"});
        QVERIFY(c.liveIn(u"nope").isEmpty());
        QCOMPARE(c.moviesIn(u"1001").size(), 5);
        QCOMPARE(namesOf(c.seriesIn(u"2002")), QStringList{"Pipo y sus amigos"});

        // Repeated ids and names: the later one wins; both stay in the lists.
        QCOMPARE(nameOf(c.liveById(11)), QStringLiteral("Gol Total HD"));
        QCOMPARE(nameOf(c.liveById(13)), QStringLiteral("Evento 2"));
        QVERIFY(!c.liveById(404));
        // Two films are called "Coco", and the later one, 6, answers here. The recent list below
        // keeps 5 instead, because it chooses by date and not by place.
        QCOMPARE(c.movieByName(u"Coco")->streamId(), 6);
        QVERIFY(!c.movieByName(u"coco"));
        QCOMPARE(c.seriesByName(u"La Casa de Papel")->seriesId(), 1);

        QCOMPARE(c.eventCategoryIds(), (QStringList{"1", "3"}));
        QCOMPARE(namesOf(c.eventChannels()), (QStringList{"PPV Boxeo", "Evento 1", "Evento 2"}));
        // The nine channels split into the three of the event categories and these six, still in
        // server order.
        QCOMPARE(namesOf(c.liveWithoutEvents()),
                 (QStringList{"Gol Total", "Dibus TV", "Gol Total HD", "Canal Ñandú", "Huérfano", "Dibus TV (copia)"}));
        QCOMPARE(namesOf(c.visibleLiveCategories()), (QStringList{"Deportes", "Infantil", "Noticias"}));

        // Newest first, one per title key: the three Dune versions count once.
        QCOMPARE(namesOf(c.recentMovies()), (QStringList{"DUNE 1080p", "Coco", "Acción Total"}));
        QCOMPARE(c.recentMovies()[1].streamId(), 5);
        QCOMPARE(namesOf(c.recentSeries()), (QStringList{"Pipo y sus amigos", "La Casa de Papel"}));
    }

    // Profiles' libraries keep titles as the server sent them, so that every
    // device of the line knows them by the same text; the lookups for them
    // go by that text, while lists and search show it decoded.
    void lookupsGoByTheNameAsSent()
    {
        Shelf s;
        QVERIFY(s.load({{"vod", R"([{"stream_id":1,"name":" Tom &amp; Jerry "},{"stream_id":2,"name":"Alien"}])"},
                        {"series", R"([{"series_id":3,"name":"Mar &amp; Tierra"}])"}}));
        const Catalog& c = s.catalog;
        QCOMPARE(namesOf(c.movies()), (QStringList{"Tom & Jerry", "Alien"}));
        // The name was sent with a blank at each end, yet is found without them: the lookup text
        // is trimmed but its entities are left as they are.
        QCOMPARE(c.movieByName(u"Tom &amp; Jerry")->streamId(), 1);
        QVERIFY(!c.movieByName(u"Tom & Jerry"));
        // The answer follows the order of the names asked for, not of the catalogue, and the
        // decoded spelling, which matches nothing, is passed over.
        QCOMPARE(namesOf(c.moviesNamed(
                     {QStringLiteral("Alien"), QStringLiteral("Tom &amp; Jerry"), QStringLiteral("Tom & Jerry")})),
                 (QStringList{"Alien", "Tom & Jerry"}));
        QCOMPARE(c.seriesByName(u"Mar &amp; Tierra")->seriesId(), 3);
        QCOMPARE(namesOf(c.seriesNamed({QStringLiteral("Mar &amp; Tierra")})), QStringList{"Mar & Tierra"});
        QCOMPARE(namesOf(c.search(QStringLiteral("tom & jer")).movies), QStringList{"Tom & Jerry"});
    }

    void recentListsStopAtForty()
    {
        QByteArray movies = "[";
        // Sixty films under fifty title keys: numbers 50 to 59 repeat Film 0 to 9 with "[4K]",
        // which the key ignores. A higher i means a later date.
        for (int i = 0; i < 60; ++i)
            movies += (i ? "," : "") + QByteArray("{\"name\":\"Film ") + QByteArray::number(i % 50) +
                      (i >= 50 ? " [4K]" : "") + "\",\"added\":" + QByteArray::number(1000 + i) + '}';
        movies += ']';
        Shelf s;
        QVERIFY(s.load({{"vod", movies}}));
        const QStringList recent = namesOf(s.catalog.recentMovies());
        QCOMPARE(recent.size(), 40);
        // The newest ten are the [4K] versions of Film 0 to 9; their plain versions never come.
        QCOMPARE(recent.first(), QStringLiteral("Film 9 [4K]"));
        // Places 0 to 9 hold films 59 down to 50, so place 10 is film 49. The thirty plain ones
        // that fit run from 49 down to 20, which makes Film 20 the last.
        QCOMPARE(recent.at(10), QStringLiteral("Film 49"));
        QCOMPARE(recent.last(), QStringLiteral("Film 20"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("movies");
        QTest::addColumn<QStringList>("series");

        QTest::newRow("one letter") << "a" << QStringList() << QStringList() << QStringList();
        // The blanks are trimmed before the length is judged, so this counts as one letter and
        // finds nothing.
        QTest::newRow("one letter with blanks") << "  d  " << QStringList() << QStringList() << QStringList();
        QTest::newRow("without accents") << "accion" << QStringList() << QStringList{"Acción Total"} << QStringList();
        QTest::newRow("words in order") << "casa papel" << QStringList() << QStringList()
                                        << QStringList{"La Casa de Papel"};
        QTest::newRow("words in any order")
            << "  PAPEL   casa " << QStringList() << QStringList() << QStringList{"La Casa de Papel"};
        QTest::newRow("every word needed") << "casa perro" << QStringList() << QStringList() << QStringList();
        QTest::newRow("inside words") << "pel" << QStringList() << QStringList() << QStringList{"La Casa de Papel"};
        QTest::newRow("accented query") << "ÑANDÚ" << QStringList{"Canal Ñandú"} << QStringList() << QStringList();
        QTest::newRow("two kinds, server order")
            << "tot" << QStringList{"Gol Total", "Gol Total HD"} << QStringList{"Acción Total"} << QStringList();
        // The two-character minimum applies to the whole query, not to each word. "Evento 1" and
        // "Dibus TV" hold both a v and a t; "PPV Boxeo" has no t and stays out.
        QTest::newRow("one-letter words")
            << "v t" << QStringList{"Evento 1", "Evento 2", "Dibus TV", "Dibus TV (copia)"} << QStringList()
            << QStringList();
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, live);
        QFETCH(QStringList, movies);
        QFETCH(QStringList, series);
        Shelf s;
        QVERIFY(s.load(fixture("catalog_small.json")));
        const SearchResults r = s.catalog.search(query);
        QCOMPARE(namesOf(r.live), live);
        QCOMPARE(namesOf(r.movies), movies);
        QCOMPARE(namesOf(r.series), series);
        // isEmpty must speak for all three kinds together, so a hit in just one has to make it
        // false.
        QCOMPARE(r.isEmpty(), live.isEmpty() && movies.isEmpty() && series.isEmpty());
    }

    void searchKeepsTheFirstHits()
    {
        // Builds a list of entries that carry a name and nothing else, numbered from 0 so that a
        // hit's place in the list can be read from its name.
        const auto many = [](const char* name, int count) {
            QByteArray list = "[";
            for (int i = 0; i < count; ++i)
                list += (i ? "," : "") + QByteArray("{\"name\":\"") + name + ' ' + QByteArray::number(i) + "\"}";
            return list + ']';
        };
        Shelf s;
        QVERIFY(s.load({{"live", many("Canal", 70)}, {"vod", many("Película", 500)}, {"series", many("Serie", 130)}}));
        QCOMPARE(s.catalog.search(QStringLiteral("canal 0")).live.size(), 7); // 0, 10, ... 60
        // Each kind is cut at its own limit: 60 channels, 120 films and 120 series.
        QCOMPARE(s.catalog.search(QStringLiteral("canal")).live.size(), 60);
        const SearchResults movies = s.catalog.search(QStringLiteral("pelicula"));
        QCOMPARE(movies.movies.size(), 120);
        QCOMPARE(movies.movies.first().name(), u"Película 0");
        QCOMPARE(movies.movies.last().name(), u"Película 119");
        QCOMPARE(s.catalog.search(QStringLiteral("serie")).series.size(), 120);
    }

    // The search skips names through a summary of their letter pairs; whatever
    // it skips, a plain walk over the names must not find either.
    void searchAgreesWithAWalk()
    {
        Shelf s;
        QVERIFY(s.load(demoLists()));
        Catalog& c = s.catalog;
        QStringList queries{QStringLiteral("el"),      QStringLiteral("ño"),  QStringLiteral("4k"),
                            QStringLiteral("lat: la"), QStringLiteral("x y"), QStringLiteral("zq"),
                            QStringLiteral("canal 2"), QStringLiteral("é e")};
        // The fixed seed gives the same queries on each run, so a disagreement can be reproduced.
        QRandomGenerator random(5);
        const Items<Movie> movies = c.allMovies();
        for (int i = 0; i < 150; ++i) {
            const QString name = fold(movies[qsizetype(random.bounded(quint32(movies.size())))].name());
            const qsizetype at = qsizetype(random.bounded(quint32(name.size())));
            // Takes two to seven characters from a random place. Near the end of the name mid
            // returns fewer, possibly just one, which is why the loop below skips short queries.
            queries << name.mid(at, 2 + random.bounded(6));
            // Joins the start and the end of a name as two words: "dune" gives "dun ne", which
            // still matches because the words may overlap.
            queries << name.mid(0, 3) + u' ' + name.right(2);
        }
        for (const bool kids : {false, true}) {
            // The second round repeats the queries with the rules that an empty configuration
            // gives. Many come from names hidden by then, and the search must not bring those
            // back.
            c.setKidRules(kids ? std::optional(KidRules::fromConfig(Json())) : std::nullopt);
            for (const QString& q : std::as_const(queries)) {
                const QString folded = fold(q.trimmed());
                // The search answers nothing to fewer than two characters, while the walk would
                // find plenty, so the two can't be compared there.
                if (folded.size() < 2)
                    continue;
                const QStringList words = folded.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                const SearchResults r = c.search(q);
                // The walk goes over the visible list, so both sides are under the same kids
                // rules, and its limit must equal the one the search uses for that kind.
                QCOMPARE(namesOf(r.live), scanned(c.live(), words, 60));
                QCOMPARE(namesOf(r.movies), scanned(c.movies(), words, 120));
                QCOMPARE(namesOf(r.series), scanned(c.series(), words, 120));
            }
        }
    }

    void kidsRulesHideEverywhere()
    {
        Shelf s;
        QVERIFY(s.load(fixture("catalog_small.json")));
        Catalog& c = s.catalog;
        // Set up before the rules change, since a spy records only the signals sent after it was
        // made.
        QSignalSpy changed(&c, &Catalog::contentChanged);
        c.setKidRules(KidRules::fromConfig(Json()));
        QCOMPARE(changed.size(), 1);

        QCOMPARE(namesOf(c.liveCategories()), QStringList{"Infantil"});
        QCOMPARE(namesOf(c.movieCategories()), QStringList{"Familia"});
        QCOMPARE(namesOf(c.seriesCategories()), QStringList{"Infantil"});
        QCOMPARE(namesOf(c.live()), QStringList{"Dibus TV"});
        QCOMPARE(namesOf(c.movies()), QStringList{"Coco"});
        QCOMPARE(namesOf(c.series()), QStringList{"Pipo y sus amigos"});
        // allLive passes over the rules and still gives all nine channels.
        QCOMPARE(c.allLive().size(), 9);

        QVERIFY(c.liveIn(u"2").isEmpty());
        QVERIFY(!c.liveById(11));
        // The later channel with this id is hidden: the earlier, visible one answers.
        QCOMPARE(nameOf(c.liveById(14)), QStringLiteral("Dibus TV"));
        // Film 6, which answered without rules, is hidden now, so the earlier "Coco" takes its
        // place.
        QCOMPARE(c.movieByName(u"Coco")->streamId(), 5);
        QVERIFY(!c.movieByName(u"Acción Total"));
        QVERIFY(!c.seriesByName(u"La Casa de Papel"));
        QVERIFY(c.eventCategoryIds().isEmpty());
        QVERIFY(c.eventChannels().isEmpty());
        QCOMPARE(namesOf(c.liveWithoutEvents()), QStringList{"Dibus TV"});
        QCOMPARE(namesOf(c.recentMovies()), QStringList{"Coco"});
        QCOMPARE(namesOf(c.recentSeries()), QStringList{"Pipo y sus amigos"});
        QVERIFY(c.search(QStringLiteral("gol")).isEmpty());
        QVERIFY(c.search(QStringLiteral("papel")).isEmpty());
        QCOMPARE(namesOf(c.search(QStringLiteral("dibus")).live), QStringList{"Dibus TV"});

        // Equal rules change nothing; none shows everything again.
        c.setKidRules(KidRules::fromConfig(parseJson("{\"vod\": \"x\"}")));
        // This configuration comes out as rules equal to those in force, so no second signal is
        // sent.
        QCOMPARE(changed.size(), 1);
        const Items<LiveChannel> kidsLive = c.live();
        // With notify off the lists change at once, from one channel back to nine, but no signal
        // is sent and the count stays at 1.
        c.setKidRules(std::nullopt, /*notify=*/false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(c.live().size(), 9);
        QCOMPARE(namesOf(kidsLive), QStringList{"Dibus TV"}); // a list taken before stays as it was
    }

    // The rules are set while the catalogue is still empty and must apply to content that arrives
    // later, both on the first load and after a reset.
    void kidsRulesSurviveResetAndReload()
    {
        Shelf s;
        s.catalog.setKidRules(KidRules::fromConfig(Json()));
        QVERIFY(s.load(fixture("catalog_small.json")));
        QCOMPARE(namesOf(s.catalog.live()), QStringList{"Dibus TV"});
        s.catalog.reset();
        QVERIFY(s.catalog.live().isEmpty());
        QVERIFY(s.catalog.kidRules().has_value());
        // The cache files are still in place after the reset, so the content is read back from
        // them and filtered by the rules that were kept.
        QVERIFY(runTask(s.catalog.ensureLoaded()).ok());
        QCOMPARE(namesOf(s.catalog.live()), QStringList{"Dibus TV"});
    }
};

// Supplies main with the application object. The include after it brings in the class's
// meta-object code, needed because a class with Q_OBJECT is defined in a source file rather than a
// header.
QTEST_MAIN(TstCatalogIndex)
#include "tst_catalog_index.moc"
