// The guide's XMLTV reader, fed the way a download arrives, over the shapes
// real guides come in; and the catch-up addresses in both forms and time zones.
#include "core/catchup.h"
#include "core/clock.h"
#include "core/guide_store.h"
#include "core/xmltv.h"
#include "test_support.h"

#include <QDateTime>
#include <nlohmann/json.hpp>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Months and days count from 1, as in QDate. The result is in milliseconds, the unit the guide's
// start and stop times are compared in throughout these tests.
qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// What one run of the reader handed over, in the order its callbacks fired, so a comparison of the
// lists checks order as well as content.
struct Read {
    QList<GuideChannel> channels;
    QList<GuideProgramme> programmes;
    XmltvReader::Stats stats;
};

// Fed in pieces of `piece` bytes, so that elements and names are cut anywhere.
Read readAll(const QByteArray& text, qsizetype piece)
{
    // `piece` must be above zero, or the loop below would not advance. The callbacks capture `out`
    // by reference and have to be in place before the first feed, because elements are delivered
    // while the text is still arriving.
    Read out;
    XmltvReader reader;
    reader.onChannel = [&](GuideChannel&& c) { out.channels << std::move(c); };
    reader.onProgramme = [&](GuideProgramme&& p) { out.programmes << std::move(p); };
    // The last slice is whatever is left: 10 bytes in pieces of 7 are fed as 0 to 7 and then 7 to
    // 10. An empty text feeds nothing and goes straight to finish().
    for (qsizetype at = 0; at < text.size(); at += piece)
        reader.feed(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
    // finish() comes before the counts are read, since an element still open at the end of the
    // text is counted as skipped only once the reader knows that no more is coming.
    reader.finish();
    out.stats = reader.stats();
    return out;
}

// Leaves `<tv>` open: each test appends its own elements and, unless it checks a file that was cut
// off, the closing tag.
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                         "<tv generator-info-name=\"panel\">\n";

} // namespace

// Qt Test runs each slot that has a `_data` twin once per row of that twin's table. `_dir` belongs
// to the test object, so a file a `_data` slot puts there still exists while the rows run.
class TestGuide : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void readsTimes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("expected"); // -1: unreadable
        QTest::newRow("UTC offset") << QByteArray("20261216083000 +0000") << utc(2026, 12, 16, 8, 30);
        // An offset east of UTC is subtracted: 08:30 at +0100 is 07:30 UTC.
        QTest::newRow("east of UTC") << QByteArray("20261216083000 +0100") << utc(2026, 12, 16, 7, 30);
        // A western offset is added, minutes included: 08:30 plus 3 h 30 min is 12:00 UTC.
        QTest::newRow("west, half hour") << QByteArray("20261216083000 -0330") << utc(2026, 12, 16, 12, 0);
        QTest::newRow("no offset is UTC") << QByteArray("20261216083000") << utc(2026, 12, 16, 8, 30);
        QTest::newRow("offset with colon") << QByteArray("20261216083000 +05:30") << utc(2026, 12, 16, 3, 0);
        QTest::newRow("no seconds") << QByteArray("202612160830 +0000") << utc(2026, 12, 16, 8, 30);
        // Applying the offset may change the date: 00:30 on the 16th at +0200 is 22:30 on the
        // 15th.
        QTest::newRow("over midnight") << QByteArray("20261216003000 +0200") << utc(2026, 12, 15, 22, 30);
        // The cast is needed because Qt Test requires a cell to have exactly the column's type; a
        // plain -1 would be an int.
        QTest::newRow("empty") << QByteArray("") << qint64(-1);
        // Month 13 and day 40: the right number of digits is not enough, the fields must form a
        // real date.
        QTest::newRow("not a date") << QByteArray("20261340083000 +0000") << qint64(-1);
        // Thirteen digits, between the twelve of a time without seconds and the fourteen of a full
        // one. It is refused rather than read with a one-digit second.
        QTest::newRow("odd length") << QByteArray("2026121608300 +0000") << qint64(-1);
        // An offset of 25 hours makes the whole time unreadable; it is not dropped in favour of
        // UTC.
        QTest::newRow("bad offset") << QByteArray("20261216083000 +2500") << qint64(-1);
    }

    void readsTimes()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, expected);
        const std::optional<qint64> got = XmltvReader::parseTime(text);
        // -1 can stand for "unreadable" because the readable rows all lie in 2026 and so are
        // positive. value_or(-1) below turns a missing result into an ordinary failed comparison.
        if (expected < 0)
            QVERIFY(!got);
        else
            QCOMPARE(got.value_or(-1), expected);
    }

    // One file holding the shapes real guides come in, read whole and in
    // pieces small enough to cut every name and element.
    void readsWhatRealGuidesHold_data()
    {
        QTest::addColumn<qsizetype>("piece");
        // 1 MiB is more than the text holds, so this row is a single feed, the baseline the
        // smaller pieces must match.
        QTest::newRow("whole") << qsizetype(1 << 20);
        QTest::newRow("4 KiB") << qsizetype(4096);
        QTest::newRow("7 bytes") << qsizetype(7);
        QTest::newRow("1 byte") << qsizetype(1);
    }

    void readsWhatRealGuidesHold()
    {
        QFETCH(qsizetype, piece);
        // Eight programme elements, of which four are delivered and four skipped. The `<channels>`
        // element checks that a tag name is compared whole: it begins like `<channel>` but must be
        // neither delivered as a channel nor counted as skipped.
        const QByteArray text =
            kHead +
            "<channel id=\"sol.es\"><display-name>Sol HD</display-name><display-name>Sol</display-name>"
            "<icon src=\"http://x/sol.png\"/></channel>\n"
            "<channel id=\"norte.es\">\n  <display-name lang=\"es\">Norte &amp; Sur</display-name>\n</channel>\n"
            "<channel id=\"vacio.es\"><display-name>Sin programas</display-name></channel>\n"
            "<channels>not a channel</channels>\n"
            // Entities, a nested element in the title's place, a category before the title.
            "<programme start=\"20261216080000 +0100\" stop=\"20261216090000 +0100\" channel=\"sol.es\">"
            "<category>Noticias</category><title lang=\"es\">Noticias &lt;1&gt;</title>"
            "<desc>La &quot;mañana&quot;</desc></programme>\n"
            // No stop time.
            "<programme start=\"20261216090000 +0100\" channel=\"sol.es\"><title>Cine</title></programme>\n"
            // Broken in the middle of the file: never closed, the next one reads on.
            "<programme start=\"20261216100000 +0100\" channel=\"sol.es\"><title>Roto</title><desc>sin cerrar\n"
            "<programme start=\"20261216110000 +0100\" stop=\"20261216120000 +0100\" channel=\"sol.es\">"
            "<title>Deportes</title></programme>\n"
            // Malformed inside (mismatched tags): skipped alone.
            "<programme start=\"20261216080000 +0000\" stop=\"20261216083000 +0000\" channel=\"norte.es\">"
            "<title>Mal</desc></programme>\n"
            // Without a start: unusable.
            "<programme stop=\"20261216083000 +0000\" channel=\"norte.es\"><title>Sin hora</title></programme>\n"
            // Self-closing, so without a title: dropped; then one at the same start with a title.
            "<programme start=\"20261216090000 +0000\" stop=\"20261216100000 +0000\" channel=\"norte.es\"/>\n"
            "<programme start=\"20261216090000 +0000\" stop=\"20261216100000 +0000\" channel=\"norte.es\">"
            "<title>Repetido</title></programme>\n"
            "</tv>\n";
        const Read r = readAll(text, piece);

        // A channel is delivered even when no programme refers to it, as with "vacio.es".
        QCOMPARE(r.channels.size(), 3);
        QCOMPARE(r.channels[0].id, QStringLiteral("sol.es"));
        // All the display names are kept, in file order, since a channel may later be looked up by
        // name.
        QCOMPARE(r.channels[0].names, (QStringList{QStringLiteral("Sol HD"), QStringLiteral("Sol")}));
        QCOMPARE(r.channels[1].names, QStringList{QStringLiteral("Norte & Sur")});
        QCOMPARE(r.channels[2].id, QStringLiteral("vacio.es"));

        QStringList titles;
        for (const GuideProgramme& p : r.programmes)
            titles << p.title;
        // "Deportes" shows that the unclosed "Roto" before it did not swallow it, and "Repetido"
        // that the dropped element with the same start left nothing behind that would block it.
        QCOMPARE(titles, (QStringList{QStringLiteral("Noticias <1>"), QStringLiteral("Cine"),
                                      QStringLiteral("Deportes"), QStringLiteral("Repetido")}));
        // 08:00 at +0100, so 07:00 UTC.
        QCOMPARE(r.programmes[0].startMs, utc(2026, 12, 16, 7, 0));
        QCOMPARE(r.programmes[0].stopMs, utc(2026, 12, 16, 8, 0));
        QCOMPARE(r.programmes[0].description, QStringLiteral("La \"mañana\""));
        // The reader passes a missing stop on as zero. Filling it in needs the next programme on
        // the channel, which is left to a later step such as GuideTimeline::tidy.
        QCOMPARE(r.programmes[1].stopMs, 0); // none given
        QCOMPARE(r.stats.programmes, 4);
        QCOMPARE(r.stats.skipped, 4); // never closed, malformed, no start, no title
    }

    // What hostile or merely careless servers send: each row one file, read
    // whole and in pieces of 3 bytes (cutting every character and name).
    void readsHostileAndForeignGuides_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("names"); // the channels' display names
        QTest::addColumn<int>("skipped");
        // No stop time is given, as these rows check only titles, channel names and the skipped
        // count. The title goes in raw, so a row can place markup or invalid bytes inside it.
        const auto programme = [](const QByteArray& title) {
            return "<programme start=\"20261216080000 +0000\" channel=\"a\"><title>" + title + "</title></programme>\n";
        };
        // Placed after the damaged part in many rows: its title arriving proves that the reader
        // found its way back.
        const QByteArray after = programme("Después");
        const QByteArray tv = "<tv>\n";
        const QByteArray end = "</tv>\n";

        {
            // A title nesting 200,000 deep: once enough to overflow a reader's stack.
            QByteArray deep = programme("<b>").chopped(21);
            // chopped(21) has taken off `</title></programme>` and the line break (8 + 12 + 1
            // bytes), leaving the title and its first `<b>` open for the loop to nest deeper.
            for (int i = 0; i < 200'000; ++i)
                deep += "<b>";
            for (int i = 0; i < 200'000; ++i)
                deep += "</b>";
            // Closes the first `<b>` as well, so the element is well formed. It is skipped for its
            // depth alone, and the row expects exactly one skip and the next programme intact.
            deep += "</b></title></programme>\n";
            QTest::newRow("nested deep") << tv + deep + after + end << QStringList{QStringLiteral("Después")}
                                         << QStringList() << 1;
        }
        // The literal is split after `\xF1` because a hex escape takes in every hex digit that
        // follows, and the "a" of "España" is one. The expected text is the same as a UTF-8 file
        // would give: the declared encoding is converted before titles and names are handed over.
        QTest::newRow("latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>"
                                               "<channel id=\"a\"><display-name>Canal Ni\xF1os</display-name></channel>")
                                        + programme("F\xFAtbol: Espa\xF1" "a") + end
                                 << QStringList{QStringLiteral("Fútbol: España")}
                                 << QStringList{QStringLiteral("Canal Niños")} << 0;
        // In this code page 0x93 and 0x94 are curly quotes and 0x80 is the euro sign, while 0x81
        // is unassigned and becomes the replacement character. The declaration uses single quotes,
        // which XML allows as well.
        QTest::newRow("windows-1252") << QByteArray("<?xml version='1.0' encoding='windows-1252'?><tv>")
                                             + programme("\x93" "Cine\x94 por 5\x80 \x81") + end
                                      << QStringList{QStringLiteral("“Cine” por 5€ \uFFFD")} << QStringList() << 0;
        // Tells Latin-9 from Latin-1: bytes 0xA4 and 0xBD are the euro sign and "œ" here, but "¤"
        // and "½" there.
        QTest::newRow("latin-9") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><tv>")
                                        + programme("5\xA4 \xBD" "uvre") + end
                                 << QStringList{QStringLiteral("5€ œuvre")} << QStringList() << 0;
        // Bad bytes cost only themselves. In "Espa\xC3" the lead byte wants a second one and finds
        // the `<` of `</title>`, which must stay markup, or the title would never close. The two
        // bytes of an unfinished three-byte character give one replacement each.
        QTest::newRow("bad bytes in UTF-8")
            << tv + programme("F\xFFtbol") + programme("Espa\xC3") + programme("\xE2\x82") + after + end
            << QStringList{QStringLiteral("F\uFFFDtbol"), QStringLiteral("Espa\uFFFD"), QStringLiteral("\uFFFD\uFFFD"),
                           QStringLiteral("Después")}
            << QStringList() << 0;
        // XML itself predefines only five names, such as `amp`, but guides use HTML's too, so
        // those are decoded without a DTD. A name that is unknown stays in the title as written
        // and does not break the programme.
        QTest::newRow("html entities")
            << tv + programme("Caf&eacute;&nbsp;Concierto &amp; m&aacute;s &#241; &inventada;") + after + end
            << QStringList{QStringLiteral("Café\u00A0Concierto & más ñ &inventada;"), QStringLiteral("Después")}
            << QStringList() << 0;
        // Two skips: the programme "Abierto", ended by the next `<programme`, and channel "b",
        // ended in the same way. An unclosed channel counts like a programme, and its name is not
        // delivered.
        QTest::newRow("unclosed, then more")
            << tv + "<programme start=\"20261216070000 +0000\" channel=\"a\"><title>Abierto</title>\n" +
                   programme("Uno") + "<channel id=\"b\"><display-name>Sin cerrar\n" + programme("Dos") + after + end
            << QStringList{QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Después")} << QStringList()
            << 2;
        {
            // Neither the external entity nor the parameter one is fetched; declared expansions are not made.
            const QString secret = _dir.filePath(QStringLiteral("secreto.txt"));
            // The file really exists and can be read, so a reader that followed the entity would
            // put its content in the title and fail the comparison. It is closed when this block
            // ends, before the rows run.
            QFile file(secret);
            if (file.open(QIODevice::WriteOnly))
                file.write("SECRETO");
            const QByteArray url = QUrl::fromLocalFile(secret).toEncoded();
            // Both references must come through literally. `&b;` expanded would be 8 times 10
            // letters, so 80 "a"; even such a harmless size is not built.
            QTest::newRow("dtd with external entities")
                << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY robo SYSTEM \"" + url +
                       "\">\n<!ENTITY % fuera SYSTEM \"" + url + "\">\n%fuera;\n"
                       "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n<tv>" +
                       programme("A&robo;B &b;") + after + end
                << QStringList{QStringLiteral("A&robo;B &b;"), QStringLiteral("Después")} << QStringList() << 0;
        }
        {
            const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><tv>") +
                                QString::fromUtf8(programme("Fútbol")) + QStringLiteral("</tv>");
            // The mark FF FE announces little-endian units, the order utf16() gives on a
            // little-endian machine. size() counts 16-bit units, hence the doubling for bytes. Fed
            // in pieces of 3, the units are cut in half, so the reader has to carry an odd byte
            // over to the next piece.
            QTest::newRow("utf-16 with its mark")
                << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(doc.utf16()), doc.size() * 2)
                << QStringList{QStringLiteral("Fútbol")} << QStringList() << 0;
            // The declaration contradicts the bytes: it could not be read as plain ASCII if the
            // file were UTF-16. The bytes win and the text is read as UTF-8.
            QTest::newRow("utf-16 declared, utf-8 sent")
                << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><tv>") + programme("Fútbol") + end
                << QStringList{QStringLiteral("Fútbol")} << QStringList() << 0;
        }
        // "ñ" takes two bytes in UTF-8 and only one is left below the limit, so it is dropped
        // whole instead of being halved. All that follows in the title goes too, yet the programme
        // is kept and not counted as skipped.
        QTest::newRow("title past its limit, cut at a character")
            << tv + programme(QByteArray(XmltvReader::maxTitleBytes - 1, 'x') + "ñ<b>más</b>") + after + end
            << QStringList{QString(XmltvReader::maxTitleBytes - 1, u'x'), QStringLiteral("Después")} << QStringList()
            << 0;
        // Stray markup outside a programme or channel is passed over without being counted, hence
        // zero skips.
        QTest::newRow("garbage before and between")
            << QByteArray("\x01<<>>&&<tv><<<") + programme("Uno") + "</x>&&;<" + programme("Dos") + end
            << QStringList{QStringLiteral("Uno"), QStringLiteral("Dos")} << QStringList() << 0;
    }

    void readsHostileAndForeignGuides()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, names);
        QFETCH(int, skipped);
        // The same expectations hold for both sizes, so a failure in only one of them points at
        // how the reader carries state between feeds.
        for (const qsizetype piece : {text.size(), qsizetype(3)}) {
            const Read r = readAll(text, piece);
            QStringList gotTitles, gotNames;
            for (const GuideProgramme& p : r.programmes)
                gotTitles << p.title;
            // Appends all of a channel's names to one flat list; a channel that was not delivered
            // adds nothing.
            for (const GuideChannel& c : r.channels)
                gotNames << c.names;
            QCOMPARE(gotTitles, titles);
            QCOMPARE(gotNames, names);
            QCOMPARE(r.stats.skipped, skipped);
        }
    }

    void aFileCutOffCountsItsLastElementAsBroken()
    {
        // The text stops inside the second title. Nothing after it reveals the break, so only
        // finish() can count it.
        const QByteArray text = kHead +
                                "<programme start=\"20261216080000 +0000\" channel=\"a\"><title>Uno</title></programme>"
                                "<programme start=\"20261216090000 +0000\" channel=\"a\"><title>Do";
        const Read r = readAll(text, 5);
        QCOMPARE(r.programmes.size(), 1);
        QCOMPARE(r.stats.skipped, 1);
    }

    void tidiesAChannelsTimeline()
    {
        // A stop of 0 means none was given, the form in which the reader delivers it.
        const auto p = [](qint64 start, qint64 stop, const char* title) {
            return GuideProgramme{QStringLiteral("a"), start, stop, QString::fromUtf8(title), {}};
        };
        const qint64 h = 3'600'000;
        // Deliberately out of order. Of the two programmes at 2 h the one later in the list wins,
        // so input order has to survive the sorting. The one that ends before it starts must go
        // before missing stops are filled in: otherwise "sin fin, último" would end at its start,
        // 5 h, and not after the assumed length.
        const QList<GuideProgramme> tidy = GuideTimeline::tidy(QList<GuideProgramme>{
            p(3 * h, 0, "sin fin, último"),
            p(1 * h, 0, "sin fin"),
            p(0, 1 * h, "primero"),
            p(2 * h, 3 * h, "duplicado, antes"),
            p(2 * h, 3 * h, "duplicado, después"),
            p(5 * h, 4 * h, "al revés"),
        });
        QStringList titles;
        for (const GuideProgramme& g : tidy)
            titles << g.title;
        QCOMPARE(titles, (QStringList{QStringLiteral("primero"), QStringLiteral("sin fin"),
                                      QStringLiteral("duplicado, después"), QStringLiteral("sin fin, último")}));
        QCOMPARE(tidy[1].stopMs, 2 * h);                                // the next one's start
        QCOMPARE(tidy[3].stopMs, 3 * h + GuideTimeline::lastLengthMs); // the last one's guess
    }

    // Built from a reader's output: found by id (in any case) or by name,
    // asked by time, its descriptions read from its cache file, and read back
    // from that file (a damaged one reads as none).
    void guideAnswersByChannelAndTime()
    {
        // The id is spelt in three ways that must all lead to one channel. "Dos" has no stop, and
        // so takes the start of "Tres". "Uno" and "Tres" have the same description, and each must
        // give it back.
        const QByteArray text =
            kHead +
            "<channel id=\"Sol.ES\"><display-name>Sol HD</display-name></channel>"
            "<channel id=\"vacio.es\"><display-name>Canal Vacío</display-name></channel>"
            "<programme start=\"20261216080000 +0000\" stop=\"20261216090000 +0000\" channel=\"sol.es\">"
            "<title>Uno</title><desc>Primero</desc></programme>"
            "<programme start=\"20261216090000 +0000\" channel=\"SOL.es\"><title>Dos</title></programme>"
            "<programme start=\"20261216100000 +0000\" stop=\"20261216110000 +0000\" channel=\"sol.es\">"
            "<title>Tres</title><desc>Primero</desc></programme></tv>";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("guide.bin"));
        // An empty `cache` means no file. 1234 is the saving time, which Guide::load later
        // returns. finish() has to run before build(), so that the builder has received everything
        // the reader had to give.
        const auto build = [&](const QString& cache) {
            GuideBuilder builder(cache, 1234);
            XmltvReader reader;
            reader.onChannel = [&](GuideChannel&& c) { builder.add(std::move(c)); };
            // Uses the view callback where readAll uses the owning one; the view is handed to the
            // builder within the call, while the reader is still feeding.
            reader.onProgrammeView = [&](const XmltvReader::ProgrammeView& p) { builder.add(p); };
            reader.feed(text);
            reader.finish();
            return builder.build();
        };
        // Without a file saved() is false, yet this guide goes through the same checks below,
        // descriptions included, so it has to answer them without a cache.
        const std::shared_ptr<const Guide> held = build(QString());
        const std::shared_ptr<const Guide> built = build(path);
        QVERIFY(!held->saved());
        QVERIFY(built->saved());
        qint64 saved = 0;
        const std::shared_ptr<const Guide> loaded = Guide::load(path, &saved);
        QVERIFY(loaded);
        QCOMPARE(saved, 1234);

        // Held in memory, just written, and read back: all three must answer alike.
        for (const Guide* guide : {held.get(), built.get(), loaded.get()}) {
            QCOMPARE(guide->programmeCount(), 3);
            // The name "otro" matches no channel, so a key found here can only come from the id.
            const QString sol = guide->channelKey(u"sol.es", u"otro");
            QVERIFY(!sol.isEmpty());
            QCOMPARE(guide->channelKey(u"SOL.ES", u"otro"), sol);
            QCOMPARE(guide->channelKey(u"", u"SOL hd"), sol);                              // by name
            // An id that is not in the guide falls back to the name, which is compared without
            // regard to case or accents: "canal vacio" finds "Canal Vacío".
            QCOMPARE(guide->channelKey(u"x.es", u"canal vacio"), guide->channelKey(u"vacio.es", {})); // unknown id, name
            // No match by id or name gives an empty key, not that of some near channel.
            QCOMPARE(guide->channelKey(u"x.es", u"Nadie"), QString());
            // 08:30 to 10:00: the one on air and the next; "Dos" ends where "Tres" starts.
            const QList<Guide::Programme> some = guide->programmes(sol, utc(2026, 12, 16, 8, 30),
                                                                   utc(2026, 12, 16, 10, 0));
            // The range takes what overlaps it and leaves out its end: "Uno" started before 08:30
            // but is still on, while "Tres" starts at 10:00 exactly and is not included.
            QCOMPARE(some.size(), 2);
            QCOMPARE(some[0].title, u"Uno");
            QCOMPARE(some[0].descriptionText(), u"Primero");
            QCOMPARE(some[1].title, u"Dos");
            QCOMPARE(some[1].descriptionText(), QString());
            QCOMPARE(some[1].stopMs, utc(2026, 12, 16, 10, 0));
            // Here 10:00 is the beginning of the range, so "Dos", which ends at that moment, is
            // out and "Tres" comes first. value(0) gives a default programme if the list is empty,
            // so the check fails without an out-of-range access.
            QCOMPARE(guide->programmes(sol, utc(2026, 12, 16, 10, 0), utc(2026, 12, 16, 11, 0)).value(0).descriptionText(),
                     u"Primero");
            QVERIFY(guide->programmes(guide->channelKey(u"vacio.es", {}), 0, utc(2030, 1, 1, 0, 0)).isEmpty());
            // The bounds of the whole guide: the earliest start and the latest stop.
            QCOMPARE(guide->firstMs(), utc(2026, 12, 16, 8, 0));
            QCOMPARE(guide->lastMs(), utc(2026, 12, 16, 11, 0));
        }

        // A later guide written over the file: the older ones read no description rather than another's.
        {
            // Writes to the path `built` and `loaded` still take their descriptions from, with a
            // programme at the same channel and time, the case in which a mix-up would be easiest
            // to miss.
            GuideBuilder other(path, 5678);
            other.add(GuideProgramme{QStringLiteral("sol.es"), utc(2026, 12, 16, 8, 0), utc(2026, 12, 16, 9, 0),
                                     QStringLiteral("Otro"), QStringLiteral("Ajeno")});
            QVERIFY(other.build()->saved());
        }
        // Title and times stay available from the loaded guide; the description has to notice that
        // the file now belongs to another guide, and comes back empty.
        const Guide::Programme first = loaded->programmes(loaded->channelKey(u"sol.es", {}), 0, utc(2030, 1, 1, 0, 0))[0];
        QCOMPARE(first.descriptionText(), QString());

        // Cut short, or with an index pointing past the titles: no guide, no crash.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        // Closed before loading, here and below, so that what was changed has reached the disk
        // when Guide::load opens the path.
        file.resize(whole.size() - 7);
        file.close();
        QVERIFY(!Guide::load(path));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray bent = whole;
        bent[bent.size() - 1] = char(0x7F); // the only entry's title index, the file's last bytes
        file.write(bent);
        file.close();
        QVERIFY(!Guide::load(path));
        // The undamaged bytes load again, which shows that both refusals were due to the damage
        // and not to the path or the way the file was rewritten.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole);
        file.close();
        QVERIFY(Guide::load(path));
    }

    // The store against the fake line: downloaded and cached, then read from
    // the cache while fresh, downloaded again once stale; a line without a
    // guide leaves it unavailable.
    void storeDownloadsCachesAndRefreshes()
    {
        LineFixture line;
        ManualClock clock(utc(2026, 12, 16, 12, 0));
        // The last field names the cache folder: this account's files lie under cache/abc123.
        const GuideStore::Line account{line.base(), QString::fromLatin1(fakeline::kDemoUser),
                                       QString::fromLatin1(fakeline::kDemoPass), QStringLiteral("abc123")};
        const auto asked = [&] { return line.server.count("/xmltv.php"); };
        {
            // The store lives only in this block. The next one is a new object, so whatever it
            // knows without a request must come from the disk.
            GuideStore store(line.http, clock, line.dir.path());
            runTask(store.ensure(account));
            QCOMPARE(store.status(), GuideStore::Status::Ready);
            QVERIFY(store.guide() && store.guide()->programmeCount() > 100);
            QCOMPARE(asked(), 1);
            const fakeline::Catalogue& c = line.server.catalogue();
            const auto guided = std::find_if(c.channels.begin(), c.channels.end(), [](auto& ch) { return ch.hasEpg; });
            QVERIFY(!store.guide()->channelKey(QString::fromStdString(guided->epgChannelId), {}).isEmpty());
            // The download goes through this partial file, which must be gone once the guide is
            // complete.
            QVERIFY(!QFile::exists(line.dir.filePath(QStringLiteral("cache/abc123/xmltv.part"))));
        }
        {
            GuideStore store(line.http, clock, line.dir.path());
            runTask(store.ensure(account));
            QCOMPARE(store.status(), GuideStore::Status::Ready);
            QCOMPARE(asked(), 1); // from the cache
            // An age of exactly maxAgeMs already counts as stale, and the same store object asks
            // again when ensure() is called.
            clock.advance(GuideStore::maxAgeMs);
            runTask(store.ensure(account));
            QCOMPARE(asked(), 2);
            QCOMPARE(store.status(), GuideStore::Status::Ready);
        }
        {
            fakeline::Fault none;
            none.path = "/xmltv.php";
            none.status = 404;
            line.server.setFault(none);
            GuideStore store(line.http, clock, line.dir.path());
            // The same line under another cache key: with the cached guide of "abc123" in reach
            // the failed download would be covered up, while "other" has nothing to fall back on.
            runTask(store.ensure({account.base, account.user, account.password, QStringLiteral("other")}));
            QCOMPARE(store.status(), GuideStore::Status::Unavailable);
            QVERIFY(!store.guide());
            QVERIFY(!QFile::exists(line.dir.filePath(QStringLiteral("cache/other/xmltv.part"))));
        }
    }

    // Past its size bound, or its deadline (which grows with what arrives,
    // and holds while nothing does), a download stops: the cached guide stays,
    // nothing is left on disk, and one line says why.
    void storeStopsAGuideTooLargeOrTooSlow()
    {
        LineFixture line;
        ManualClock clock(utc(2026, 12, 16, 12, 0));
        const GuideStore::Line account{line.base(), QString::fromLatin1(fakeline::kDemoUser),
                                       QString::fromLatin1(fakeline::kDemoPass), QStringLiteral("abc123")};
        const QString part = line.dir.filePath(QStringLiteral("cache/abc123/xmltv.part"));
        qint64 programmes = 0;
        {
            GuideStore store(line.http, clock, line.dir.path());
            runTask(store.ensure(account));
            QCOMPARE(store.status(), GuideStore::Status::Ready);
            programmes = store.guide()->programmeCount();
        }
        // The checks return from the lambda, not from the test, when they fail; the test is still
        // marked as failed but runs on to its next step.
        const auto keptTheCachedGuide = [&](GuideStore& store) {
            QCOMPARE(store.status(), GuideStore::Status::Ready);
            QCOMPARE(store.guide()->programmeCount(), programmes);
            QVERIFY(!QFile::exists(part));
        };
        // Makes the cached guide stale, so that ensure() downloads. One step serves both blocks
        // below: a stopped download does not renew the cache, which is still stale for the second
        // store.
        clock.advance(GuideStore::maxAgeMs);
        {
            GuideStore::Limits small;
            // 65,536 bytes, the 64 KiB named in the message.
            small.maxBytes = 64 << 10;
            GuideStore store(line.http, clock, line.dir.path(), small);
            // Must be set up before the task runs. It also acts as a check, since Qt Test fails
            // the test if an expected message never comes.
            QTest::ignoreMessage(QtDebugMsg, "guía: descarga detenida: más de 64 KiB");
            runTask(store.ensure(account));
            keptTheCachedGuide(store);
        }
        {
            fakeline::Fault stall;
            stall.path = "/xmltv.php";
            stall.stallAfterBytes = 20'000;
            line.server.setFault(stall);
            GuideStore store(line.http, clock, line.dir.path());
            // Kept in a variable instead of passed straight to runTask, because the clock has to
            // be moved while the download is under way.
            QCoro::Task<void> task = store.ensure(account);
            // Bytes arrive in real time but the deadline follows the manual clock, so the data
            // must be on disk before the clock moves.
            QTRY_VERIFY(QFileInfo(part).size() >= 16'000);
            // The message below gives 121 s after steps of deadlineStartMs - 2 s and 3 s, so the
            // starting deadline is 120 s. At 118 s the download must still be running; at 121 s it
            // is over, as the 20,000 bytes received (19 whole KiB) have added less than a second.
            clock.advance(GuideStore::Limits().deadlineStartMs - 2'000);
            QVERIFY(QFile::exists(part)); // still within its time
            QTest::ignoreMessage(QtDebugMsg, "guía: descarga detenida: demasiado lenta, 19 KiB en 121 s");
            clock.advance(3'000);
            // A stopped download is not an error to the caller: the task completes normally and
            // the store keeps what it had.
            QVERIFY(runTask(std::move(task)).ok());
            keptTheCachedGuide(store);
        }
    }

    void serverClocks_data()
    {
        QTest::addColumn<QByteArray>("serverInfo");
        QTest::addColumn<qint64>("moment");
        QTest::addColumn<QString>("start");
        const qint64 winter = utc(2026, 12, 16, 20, 5);
        const qint64 summer = utc(2026, 7, 16, 20, 5);
        QTest::newRow("zone, winter") << QByteArray(R"({"timezone":"Europe/Madrid"})") << winter
                                      << "2026-12-16:21-05";
        QTest::newRow("zone, summer") << QByteArray(R"({"timezone":"Europe/Madrid"})") << summer
                                      << "2026-07-16:22-05";
        // 02:00 UTC on the 17th is 20:00 on the 16th at UTC-6, so the date must be taken after the
        // conversion.
        QTest::newRow("zone west, day before") << QByteArray(R"({"timezone":"America/Mexico_City"})")
                                               << utc(2026, 12, 17, 2, 0) << "2026-12-16:20-00";
        // An unknown zone name: the offset the server's own clock shows.
        QTest::newRow("offset from its clock")
            << QByteArray(R"({"timezone":"Panel/Local","time_now":"2026-12-16 23:05:10","timestamp_now":1797451500})")
            << winter << "2026-12-16:23-05";
        // An empty zone and no clock to compare leave UTC: 20:05 stays as it is.
        QTest::newRow("nothing readable is UTC") << QByteArray(R"({"timezone":""})") << winter << "2026-12-16:20-05";
    }

    void serverClocks()
    {
        QFETCH(QByteArray, serverInfo);
        QFETCH(qint64, moment);
        QFETCH(QString, start);
        // A known zone name is used first, summer time included. Otherwise the offset is the
        // server's local time less its timestamp: 23:05:10 against 1797451500, which is 20:05:00
        // UTC, differs by 3 h and 10 s, and the stray seconds must not shift the result, so 20:05
        // becomes 23-05.
        const ServerClock clock = ServerClock::fromServerInfo(parseJson(serverInfo));
        QCOMPARE(clock.startText(moment), start);
    }

    void catchupAddresses()
    {
        CatchupRequest r;
        r.base = QStringLiteral("http://line.example:8080");
        r.user = QStringLiteral("ana");
        // Has the characters that would break either address: a bare `/` would add a path segment,
        // `?` would start the query and `&` would end the password parameter.
        r.password = QStringLiteral("p&ss/1?");
        r.streamId = 1005;
        r.startUtcMs = utc(2026, 12, 16, 20, 0);
        r.minutes = 90;
        const ServerClock madrid = ServerClock::zone("Europe/Madrid");
        // The start is written in the server's time, 20:00 UTC being 21-00 in Madrid in winter,
        // and the length in minutes goes before it. The script form below carries the same values
        // as named parameters, with the length last.
        QCOMPARE(catchupUrl(r, madrid, CatchupForm::Path),
                 QStringLiteral("http://line.example:8080/timeshift/ana/p%26ss%2F1%3F/90/2026-12-16:21-00/1005.ts"));
        QCOMPARE(catchupUrl(r, madrid, CatchupForm::Script),
                 QStringLiteral("http://line.example:8080/streaming/timeshift.php?username=ana&password=p%26ss%2F1%3F"
                                "&stream=1005&start=2026-12-16:21-00&duration=90"));
    }
};

// No widgets are used, so a core application is enough and no display is needed; it still provides
// the event loop that the store's downloads depend on.
QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
