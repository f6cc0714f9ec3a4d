// Name search means one thing everywhere: every word of the text, in any
// order, within the folded name; channel numbers written exactly, where asked.
// Lists of the catalogue (names folded when read) and lists of our own (folded
// on the spot) must answer alike; the browsers' orders keep what the search kept.
#include "core/catalog_data.h"
#include "core/list_order.h"
#include "core/name_filter.h"

#include <QTest>

namespace {

// Channels whose names hold other channels' numbers, and accents to fold.
const char* const kChannels =
    "[{\"stream_id\":1,\"num\":12,\"name\":\"Uno\"},{\"stream_id\":2,\"num\":3,\"name\":\"Canal 12 HD\"},"
    "{\"stream_id\":3,\"num\":120,\"name\":\"Tres\"},{\"stream_id\":4,\"num\":0,\"name\":\"Ñandú 0\"},"
    "{\"stream_id\":5,\"num\":7,\"name\":\"Canal Uno\"}]";

// Each order has its own sequence here: by added 1, 3, 2, 4, by rating 3, 4, 1, 2. The rating "x"
// can't be read as a number, and the accents in records 1 and 4 decide both search and a - z.
const char* const kMovies = "[{\"stream_id\":1,\"name\":\"Él Último Día\",\"added\":\"300\",\"rating\":\"7.5\"},"
                            "{\"stream_id\":2,\"name\":\"La noche\",\"added\":\"100\",\"rating\":\"x\"},"
                            "{\"stream_id\":3,\"name\":\"Antes de la noche\",\"added\":\"200\",\"rating\":\"9\"},"
                            "{\"stream_id\":4,\"name\":\"Día de campo\",\"added\":\"50\",\"rating\":\"8\"}]";

std::shared_ptr<const CatalogData> data()
{
    return CatalogData::build({}, {}, {}, LiveChannel::listFrom(kChannels), Movie::listFrom(kMovies), {});
}

// The records move into a shared list first, and only then is the pointer to them taken, since it
// must point into the list that the owner keeps alive. No table of names is passed, so the search
// has to fold each name itself.
template <class T> Items<T> withoutNames(QList<T> records)
{
    auto owner = std::make_shared<const QList<T>>(std::move(records));
    return Items<T>(owner, owner->constData(), nullptr, owner->size());
}

// Rows are positions within items, not stream ids. For a subset, row 0 is the subset's first
// record, so the lookup has to go through items and not the underlying list.
template <class T> QList<int> idsOf(const Items<T>& items, const std::vector<quint32>& rows)
{
    QList<int> out;
    for (const quint32 row : rows)
        out << items[row].streamId();
    return out;
}

// For lists that are already filtered and sorted: the ids come out in the order in which items
// walks them, so a QCOMPARE checks order as well as content.
template <class T> QList<int> idsOf(const Items<T>& items)
{
    QList<int> out;
    for (const T& r : items)
        out << r.streamId();
    return out;
}

} // namespace

class TestNameFilter : public QObject {
    Q_OBJECT
private slots:
    void channels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<QList<int>>("ids");
        // Channel 1 matches by its number 12 and channel 2 by its name "Canal 12 HD". Channel 3
        // stays out, because 120 only begins with 12.
        QTest::newRow("number or name") << "12" << true << QList<int>{1, 2};
        QTest::newRow("names only") << "12" << false << QList<int>{2};
        // Numbers are compared as written, not by value: "012" is not "12", and no name holds it
        // either.
        QTest::newRow("not written as the number") << "012" << true << QList<int>{};
        QTest::newRow("folded, trimmed") << " ñANDU " << true << QList<int>{4};
        QTest::newRow("words in any order") << "uno canal" << false << QList<int>{5};
        // Channels 2 and 5 hold "canal", but nothing holds 13 as a name or number, so one failed
        // word drops the record.
        QTest::newRow("every word needed") << "canal 13" << true << QList<int>{};
        QTest::newRow("part of a word") << "an" << false << QList<int>{2, 4, 5};
        // Blank text has no words left to fail, so it keeps the whole list in its order.
        QTest::newRow("blank lets all through") << "  " << true << QList<int>{1, 2, 3, 4, 5};
    }

    void channels()
    {
        QFETCH(QString, text);
        QFETCH(bool, numbers);
        QFETCH(QList<int>, ids);
        const auto d = data();
        // The view points into d, both for the records and for the folded names, which are matched
        // to records by position. The null index means the list is read straight through.
        const Items<LiveChannel> folded(d, d->live.constData(), nullptr, d->live.size(), &d->liveFacts.names);
        const Items<LiveChannel> own = withoutNames(LiveChannel::listFrom(kChannels));
        const NameQuery query(text, numbers);
        QCOMPARE(idsOf(folded, filterNames(folded, query)), ids);
        QCOMPARE(idsOf(own, filterNames(own, query)), ids);
        // A subset of the list reads its names by each record's own position.
        const std::vector<quint32> lastThree = {2, 3, 4};
        // Positions 2, 3 and 4 hold ids 3, 4 and 5, while the part counts its own rows from 0. A
        // name looked up by the part's row would belong to another channel: row 0 would read "Uno"
        // for "Tres".
        const Items<LiveChannel> part = folded.withIndex(d, lastThree.data(), 3);
        QList<int> inPart;
        // The expected ids are cut down to what the part holds: for "an", {2, 4, 5} becomes {4,
        // 5}.
        for (const int id : ids)
            if (id >= 3)
                inPart << id;
        QCOMPARE(idsOf(part, filterNames(part, query)), inPart);
        // The last argument caps the number of rows, and the first match in list order is the one
        // kept. With no match, mid gives an empty list, so the empty cases need no branch.
        QCOMPARE(idsOf(folded, filterNames(folded, query, 1)), ids.mid(0, 1));
    }

    void browserOrders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<BrowserSort>("sort");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("as served") << "" << BrowserSort::server << QList<int>{1, 2, 3, 4};
        // Folded, the names run antes, dia, el, la. By raw character codes "Él" would come after
        // "La" and record 1 would end up last.
        QTest::newRow("a - z, folded") << "" << BrowserSort::az << QList<int>{3, 4, 1, 2};
        // The dates arrive as text but must sort as numbers, newest first: 300, 200, 100, 50.
        // Sorted as text, "50" would lead.
        QTest::newRow("recent") << "" << BrowserSort::recent << QList<int>{1, 3, 2, 4};
        QTest::newRow("rating, unreadable last") << "" << BrowserSort::rating << QList<int>{3, 4, 1, 2};
        // The search keeps 2 and 3 in served order, and the sort then turns them round, "Antes de
        // la noche" before "La noche".
        QTest::newRow("search then a - z") << "noche" << BrowserSort::az << QList<int>{3, 2};
        QTest::newRow("search keeps served order") << "dia" << BrowserSort::server << QList<int>{1, 4};
    }

    void browserOrders()
    {
        QFETCH(QString, text);
        QFETCH(BrowserSort, sort);
        QFETCH(QList<int>, ids);
        const auto d = data();
        const Items<Movie> folded(d, d->movies.constData(), nullptr, d->movies.size(), &d->movieFacts.names);
        const Items<Movie> own = withoutNames(Movie::listFrom(kMovies));
        // filterSort is given these two readers along with the sort, so the date and rating orders
        // do not depend on the record type.
        const auto added = [](const Movie& m) { return m.added(); };
        const auto rating = [](const Movie& m) { return m.rating(); };
        QCOMPARE(idsOf(filterSort(folded, text, sort, added, rating)), ids);
        QCOMPARE(idsOf(filterSort(own, text, sort, added, rating)), ids);
    }

    // Typing on narrows the last answer, erasing finds an earlier one, and
    // another list starts afresh: always the answer of a whole scan.
    void aMemoAnswersAsAWholeScan()
    {
        const auto d = data();
        const Items<Movie> folded(d, d->movies.constData(), nullptr, d->movies.size(), &d->movieFacts.names);
        const std::vector<quint32> firstTwo = {0, 1};
        // This part has the same owner and the same records as the full list and differs only in
        // index and size, so a memo that told lists apart by owner or data alone would confuse
        // them.
        const Items<Movie> part = folded.withIndex(d, firstTwo.data(), 2);
        // One memo serves every query below, so each answer is asked for with the earlier ones
        // already held.
        NameFilterMemo memo;
        // The order matters. "dia d" keeps records 1 and 4, "dia de" only 4, and going back to
        // "dia d" must bring 1 back, which narrowing the last answer could not do.
        const QStringList typed = {"d",  "di",       "dia",      "dia ",  "dia d", "dia de", "dia d",  "dia",
                                   "la", "la ",      "la n",     "la no", "la",    "noche",  "noche la",
                                   "de", "de la",    "de la ch", "de",    "l",     "la",     "el ultimo dia x"};
        for (const QString& text : typed) {
            const NameQuery query(text);
            QCOMPARE(idsOf(folded, memo.rows(folded, query)), idsOf(folded, filterNames(folded, query)));
        }
        // On the full list "la" gave rows 1 and 2, but the part has only rows 0 and 1. An answer
        // carried over from the full list would point past its end.
        for (const QString& text : {QStringLiteral("la"), QStringLiteral("la noche")}) {
            const NameQuery query(text);
            QCOMPARE(idsOf(part, memo.rows(part, query)), idsOf(part, filterNames(part, query)));
        }
    }

    // A few rows of a long list are ordered by their ranks; most of it, by place.
    void aToZOfAFewAmongMany()
    {
        QByteArray json = "[";
        // Each record ends with a comma, so the array stays valid only because the two records
        // added after the loop close it.
        for (int i = 0; i < 40; ++i)
            json += "{\"stream_id\":" + QByteArray::number(i) + ",\"name\":\"x" + QByteArray::number(i) + "\"},";
        json += "{\"stream_id\":100,\"name\":\"Zeta\"},{\"stream_id\":101,\"name\":\"Álfa\"}]";
        const auto d = CatalogData::build({}, {}, {}, {}, Movie::listFrom(json), {});
        const Items<Movie> all(d, d->movies.constData(), nullptr, d->movies.size(), &d->movieFacts.names);
        const auto added = [](const Movie& m) { return m.added(); };
        const auto rating = [](const Movie& m) { return m.rating(); };
        // No "x" name holds an "a", so 2 of the 42 rows are left. "Álfa" leads only because it is
        // sorted by its folded name.
        QCOMPARE(idsOf(filterSort(all, QStringLiteral("a"), BrowserSort::az, added, rating)), QList<int>({101, 100}));
        const QList<int> sorted = idsOf(filterSort(all, QString(), BrowserSort::az, added, rating));
        QCOMPARE(sorted.size(), 42);
        // The names sort as text, not by the number inside them: x0, x1, x10, x11, with x2 only
        // after x19.
        QCOMPARE(sorted.mid(0, 5), QList<int>({101, 0, 1, 10, 11}));
        QCOMPARE(sorted.last(), 100);
    }
};

QTEST_GUILESS_MAIN(TestNameFilter)
#include "tst_name_filter.moc"
