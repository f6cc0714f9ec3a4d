/*
 * Checks how JSON from a catalogue becomes typed records, from single values up to whole lists and
 * season maps. Two routes are held against each other: parseJson followed by fromJson on an
 * element, and the list readers that take the raw bytes. To compare them, a record is flattened by
 * fieldsOf into a map of field name to text, which compareFields then walks. Table rows fix the
 * expected result of the rules, since two readers that agree could still both be wrong. The
 * helpers report through Qt Test's current-test state, so a caller has to ask
 * QTest::currentTestFailed() before it goes on.
 */
#include "core/models.h"
#include "core/models_text.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QtTest>

#include <limits>
#include <stdexcept>

using Fields = QMap<QString, QString>;

namespace {

// The ends of the range that asInt clamps to. They are qlonglong because a row's values must have
// the type its column was declared with.
constexpr qlonglong kMax = std::numeric_limits<qlonglong>::max();
constexpr qlonglong kMin = std::numeric_limits<qlonglong>::min();

// Looks for the data directory in three places, the first non-empty one winning: the environment
// variable, the directory compiled in, then Qt's own search. A file that cannot be opened gives an
// empty array, so the caller has to check for that before using the text.
QByteArray fixture(const char* name)
{
    QString dir = qEnvironmentVariable("MIRALTV_TEST_DATA");
#ifdef MODELS_TEST_DATA_DIR
    if (dir.isEmpty())
        dir = QStringLiteral(MODELS_TEST_DATA_DIR);
#endif
    if (dir.isEmpty())
        dir = QFINDTESTDATA("data");
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fieldsOf overloads turn a record into field names and texts, so that one comparison serves
// all record types. The keys are also the names used in the "field" column of recordRules_data. A
// member left out of its overload is not compared by any test that goes through here.
Fields fieldsOf(const Category& c)
{
    return {{"categoryId", c.categoryId}, {"categoryName", c.categoryName}};
}

Fields fieldsOf(const LiveChannel& c)
{
    return {{"streamId", QString::number(c.streamId())},
            {"num", QString::number(c.num())},
            {"name", c.name().toString()},
            {"streamIcon", c.streamIcon().toString()},
            {"categoryId", c.categoryId().toString()},
            {"epgChannelId", c.epgChannelId().toString()},
            {"archiveDays", QString::number(c.archiveDays())}};
}

// Both name and rawName are listed: the first has character references decoded, the second is the
// text as sent. Comparing both shows that the two readers agree on the decoding as well as on the
// source text.
Fields fieldsOf(const Movie& m)
{
    return {{"streamId", QString::number(m.streamId())},
            {"name", m.name().toString()},
            {"rawName", m.rawName().toString()},
            {"streamIcon", m.streamIcon().toString()},
            {"categoryId", m.categoryId().toString()},
            {"rating", m.rating().toString()},
            {"containerExtension", m.containerExtension().toString()},
            {"added", QString::number(m.added())},
            {"tmdbId", m.tmdbId().toString()}};
}

Fields fieldsOf(const Series& s)
{
    return {{"seriesId", QString::number(s.seriesId())},
            {"num", QString::number(s.num())},
            {"name", s.name().toString()},
            {"rawName", s.rawName().toString()},
            {"cover", s.cover().toString()},
            {"categoryId", s.categoryId().toString()},
            {"rating", s.rating().toString()},
            {"plot", s.plot().toString()},
            {"genre", s.genre().toString()},
            {"releaseDate", s.releaseDate().toString()},
            {"lastModified", QString::number(s.lastModified())}};
}

Fields fieldsOf(const VodInfo& v)
{
    return {{"plot", v.plot},
            {"cast", v.cast},
            {"director", v.director},
            {"genre", v.genre},
            {"releaseDate", v.releaseDate},
            {"duration", v.duration},
            {"rating", v.rating},
            {"backdrop", v.backdrop},
            {"cover", v.cover},
            {"youtubeTrailer", v.youtubeTrailer}};
}

Fields fieldsOf(const SeriesInfo& s)
{
    return {{"plot", s.plot},     {"cast", s.cast},         {"genre", s.genre}, {"releaseDate", s.releaseDate},
            {"rating", s.rating}, {"backdrop", s.backdrop}, {"cover", s.cover}};
}

// rawTitle() is a call while the rest are plain members, because the title as sent is stored apart
// only where it differs from the decoded one.
Fields fieldsOf(const Episode& e)
{
    return {{"id", QString::number(e.id)},
            {"episodeNum", QString::number(e.episodeNum)},
            {"title", e.title},
            {"rawTitle", e.rawTitle()},
            {"containerExtension", e.containerExtension},
            {"plot", e.plot},
            {"movieImage", e.movieImage},
            {"duration", e.duration}};
}

// Category's reader for raw text has a name of its own, since its listFrom is also called with a
// decoded Json. The constexpr branch matters: the one not taken is not instantiated, so R needs to
// offer just the reader in its own branch.
template <class R> QList<R> readText(const QByteArray& text)
{
    if constexpr (std::is_same_v<R, Category>)
        return Category::listFromText(text);
    else
        return R::listFrom(text);
}

// Walks the expected keys, so a key found only in the actual map goes unnoticed, and one missing
// there reads as an empty text. That is enough where both maps come from the same fieldsOf
// overload. A failing QVERIFY2 returns from this function alone; the caller keeps running unless
// it checks the test state.
void compareFields(const Fields& expected, const Fields& actual, const QString& where)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString what = where + QLatin1Char(' ') + it.key();
        // The message puts the value read on the left and the expected one on the right.
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(what + QStringLiteral(": \"") + actual.value(it.key()) + QStringLiteral("\" != \"") +
                            it.value() + QLatin1Char('"')));
    }
}

// The list readers and the per-element readers must agree on every field.
template <class R> void compareReaders(const QByteArray& text, const char* kind)
{
    // The whole document is decoded first and serves as the reference for the list reader. A
    // discarded result is not an array, so malformed text stops here.
    const Json doc = parseJson(text);
    QVERIFY(doc.is_array());
    QList<R> expected;
    for (const Json& element : doc) {
        // Elements that are not objects are dropped, as the list readers drop them: [1, {}, "a"]
        // gives one record. Without the same rule on this side the sizes and positions below would
        // not match.
        if (element.is_object())
            expected.append(R::fromJson(element));
    }
    const QList<R> actual = readText<R>(text);
    // The sizes have to be equal before the loop, which indexes expected by the count of actual.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        compareFields(fieldsOf(expected[i]), fieldsOf(actual[i]), QStringLiteral("%1 #%2").arg(kind).arg(i));
        // Stops at the first record that differs; otherwise a single shift in the list would
        // report a failure for each record after it.
        if (QTest::currentTestFailed())
            return;
    }
}

// Runs one element through both routes by wrapping it in brackets, so {} becomes [{}]. On
// disagreement out is left untouched, and the caller must check the test state before reading it.
template <class R> void readBothWays(const QByteArray& element, Fields& out)
{
    const QByteArray list = '[' + element + ']';
    compareReaders<R>(list, "element");
    if (!QTest::currentTestFailed())
        out = fieldsOf(R::fromJson(parseJson(element)));
}

// Feeds the same text to all four list readers and adds up their counts. One object in a list
// therefore gives 4, and a total of 0 proves that each reader returned nothing. An exception from
// a reader passes through.
int readAll(const QByteArray& text)
{
    return int(Category::listFromText(text).size() + LiveChannel::listFrom(text).size() + Movie::listFrom(text).size() +
               Series::listFrom(text).size());
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row and fetches the columns by their names.
class TstModels : public QObject {
    Q_OBJECT

private slots:
    // Three outcomes are told apart: a number is cut toward zero, one outside the range is clamped
    // to its end, and anything that is no number gives the fallback. The fallback is -1 or 0 so
    // that it differs from the value a wrong reading would be likely to give, such as 1 for true.
    void asInt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qlonglong>("fallback");
        QTest::addColumn<qlonglong>("expected");

        QTest::newRow("integer") << QByteArray("42") << -1LL << 42LL;
        QTest::newRow("real truncates") << QByteArray("7.9") << -1LL << 7LL;
        QTest::newRow("negative real truncates toward zero") << QByteArray("-7.9") << -1LL << -7LL;
        QTest::newRow("text with trailing blank") << QByteArray("\"12 \"") << -1LL << 12LL;
        QTest::newRow("text real") << QByteArray("\"7.9\"") << -1LL << 7LL;
        QTest::newRow("text negative real") << QByteArray("\"-3.5\"") << -1LL << -3LL;
        QTest::newRow("text plus sign") << QByteArray("\"+5\"") << -1LL << 5LL;
        // Blanks around the text are dropped before the prefix is looked at; 0x1A is then 1 * 16 +
        // 10 = 26.
        QTest::newRow("text hex") << QByteArray("\" 0x1A \"") << -1LL << 26LL;
        QTest::newRow("text negative hex") << QByteArray("\"-0X10\"") << -1LL << -16LL;
        QTest::newRow("text exponent") << QByteArray("\"1.5e3\"") << -1LL << 1500LL;
        QTest::newRow("text leading point") << QByteArray("\".5\"") << -1LL << 0LL;
        QTest::newRow("text trailing point") << QByteArray("\"5.\"") << -1LL << 5LL;
        // Too small for a double is still a number and reads as 0, while 1e400, too large for a
        // double, gives the fallback further down. Underflow and overflow must not be treated
        // alike.
        QTest::newRow("text tiny exponent") << QByteArray("\"1e-400\"") << -1LL << 0LL;
        QTest::newRow("text tiny without exponent") << "\"0." + QByteArray(400, '0') + "1\"" << -1LL << 0LL;
        // With a fraction the text has to go through a real, and 400 nines exceed the largest
        // double, so the fallback comes back. A whole number in decimal digits that is too large,
        // as in the rows below, is clamped instead.
        QTest::newRow("text past every real") << "\"" + QByteArray(400, '9') + ".5\"" << -1LL << -1LL;
        QTest::newRow("text non-ASCII blanks") << QByteArray("\"\\u00a012\\u2003\"") << -1LL << 12LL;
        QTest::newRow("bare 0x") << QByteArray("\"0x\"") << -1LL << -1LL;
        QTest::newRow("letters") << QByteArray("\"abc\"") << -1LL << -1LL;
        QTest::newRow("digits then letters") << QByteArray("\"12abc\"") << -1LL << -1LL;
        QTest::newRow("two numbers") << QByteArray("\"1 2\"") << -1LL << -1LL;
        QTest::newRow("empty text") << QByteArray("\"\"") << -1LL << -1LL;
        QTest::newRow("infinity word") << QByteArray("\"Infinity\"") << -1LL << -1LL;
        QTest::newRow("text overflowing real") << QByteArray("\"1e400\"") << -1LL << -1LL;
        // Digits from outside ASCII do not count as digits, although blanks from outside ASCII are
        // trimmed.
        QTest::newRow("wide digits") << QByteArray("\"\xef\xbc\x91\xef\xbc\x92\"") << -1LL << -1LL;
        QTest::newRow("true") << QByteArray("true") << -1LL << -1LL;
        QTest::newRow("null") << QByteArray("null") << -1LL << -1LL;
        QTest::newRow("list") << QByteArray("[1]") << -1LL << -1LL;
        QTest::newRow("object") << QByteArray("{}") << -1LL << -1LL;
        QTest::newRow("huge decimal text") << QByteArray("\"99999999999999999999\"") << 0LL << kMax;
        QTest::newRow("huge negative text") << QByteArray("\"-99999999999999999999\"") << 0LL << kMin;
        QTest::newRow("huge hex text") << QByteArray("\"0xFFFFFFFFFFFFFFFFFF\"") << 0LL << kMax;
        // The smallest value has no positive counterpart: 9223372036854775808 is one more than
        // kMax. Reading the digits as a positive qlonglong and negating afterwards would overflow.
        QTest::newRow("smallest integer text") << QByteArray("\"-9223372036854775808\"") << 0LL << kMin;
        // This is 10 * 2^63, which is 5 * 2^64, so an unchecked 64-bit product wraps to exactly 0.
        // Overflow has to be noticed before the multiplication, not from the look of the result.
        QTest::newRow("ten times 2^63") << QByteArray("\"92233720368547758080\"") << 0LL << kMax;
        QTest::newRow("minus ten times 2^63") << QByteArray("\"-92233720368547758080\"") << 0LL << kMin;
        QTest::newRow("huge real") << QByteArray("1e30") << 0LL << kMax;
        QTest::newRow("huge negative real") << QByteArray("-1e30") << 0LL << kMin;
        // The value is 2^64 - 1 and is held as unsigned by the JSON library. A plain cast to a
        // signed type would turn it into -1, where the rule asks for kMax.
        QTest::newRow("unsigned past the range") << QByteArray("18446744073709551615") << 0LL << kMax;
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << 0LL << kMin;
    }

    void asInt()
    {
        QFETCH(QByteArray, json);
        QFETCH(qlonglong, fallback);
        QFETCH(qlonglong, expected);
        const Json value = parseJson(json);
        // Guards the rows themselves: a typing error in the JSON could otherwise pass as a row
        // that expects the fallback.
        QVERIFY(!value.is_discarded());
        // The leading :: is needed because the test slot has the same name and hides the function
        // under test.
        QCOMPARE(::asInt(value, fallback), expected);
        // A text can also be converted without a Json around it, through asIntText. Both entry
        // points have to give the same number for the same text, surrounding blanks included.
        if (value.is_string())
            QCOMPARE(asIntText(::asStr(value), fallback), expected);
    }

    // Numbers come out as the JSON library would write them, so a real stays recognisable as one:
    // 7.0 keeps its ".0". Null is the empty text, and a text is passed on unchanged.
    void asStr_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        QTest::newRow("integer") << QByteArray("12") << "12";
        QTest::newRow("negative integer") << QByteArray("-9223372036854775808") << "-9223372036854775808";
        // Has to be written as unsigned; by way of a signed 64-bit value it would read "-1".
        QTest::newRow("unsigned") << QByteArray("18446744073709551615") << "18446744073709551615";
        QTest::newRow("null") << QByteArray("null") << "";
        // The blanks stay. Trimming is done by the record readers for names, as the "name trimmed"
        // rows show, and not by this conversion.
        QTest::newRow("text") << QByteArray("\" Ni\\u00f1o \"") << " Niño ";
        QTest::newRow("real") << QByteArray("7.5") << "7.5";
        QTest::newRow("whole real") << QByteArray("7.0") << "7.0";
        // An exponent makes the number a real even when its value is whole, hence "100.0" and not
        // "100".
        QTest::newRow("exponent written whole") << QByteArray("1E2") << "100.0";
        QTest::newRow("negative zero") << QByteArray("-0.0") << "-0.0";
        QTest::newRow("shortest round trip") << QByteArray("0.1") << "0.1";
        QTest::newRow("large real") << QByteArray("1e21") << "1e+21";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false") << QByteArray("false") << "false";
    }

    void asStr()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(::asStr(parseJson(json)), expected);
    }

    // Folding lowers the case and strips the accent from a fixed set of letters. Letters outside
    // that set are lowered but keep their shape: Å becomes å, not a, and ß stays as it is.
    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("words") << "Niño ÁRBOL Ça"
                               << "nino arbol ca";
        QTest::newRow("whole table") << "ÁÀÄÂÃÉÈËÊÍÌÏÎÓÒÖÔÕÚÙÜÛÑÇ áàäâãéèëêíìïîóòöôõúùüûñç"
                                     << "aaaaaeeeeiiiiooooouuuunc aaaaaeeeeiiiiooooouuuunc";
        QTest::newRow("letters outside the table") << "øß ØSS Å ÿ"
                                                   << "øß øss å ÿ";
        QTest::newRow("ascii") << "Hello, World 123"
                               << "hello, world 123";
        QTest::newRow("beyond Latin-1") << "Ñandú – ΩMEGA"
                                        << "nandu – ωmega";
        // The emoji takes two UTF-16 units. Neither may be changed on its own, or the pair would
        // no longer form a character.
        QTest::newRow("surrogate pair kept whole") << "😀 Éxito"
                                                   << "😀 exito";
        // The accent here is a separate character after the E. There is no normalisation first, so
        // the E is lowered and the accent is left standing: two units in, two units out.
        QTest::newRow("combining accent stays") << QStringLiteral("E\u0301") << QStringLiteral("e\u0301");
        QTest::newRow("empty") << ""
                               << "";
    }

    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(::fold(text), expected);
    }

    // A list gives its first entry as text, so [5] is "5", and a bare text gives itself. A bare
    // number is not taken for an image and gives the empty text, unlike the same number inside a
    // list.
    void firstImage_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        QTest::newRow("list") << QByteArray("[\"a.jpg\", \"b.jpg\"]") << "a.jpg";
        QTest::newRow("list of numbers") << QByteArray("[5]") << "5";
        QTest::newRow("empty list") << QByteArray("[]") << "";
        QTest::newRow("text") << QByteArray("\"c.jpg\"") << "c.jpg";
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("number") << QByteArray("5") << "";
        QTest::newRow("object") << QByteArray("{\"a\": \"x\"}") << "";
    }

    void firstImage()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(::firstImage(parseJson(json)), expected);
    }

    void jsonTextNeverThrows()
    {
        // parseJson reports malformed text through a discarded value instead of an exception, so
        // its callers test is_discarded().
        QVERIFY(parseJson("{\"a\": ").is_discarded());
        QVERIFY(parseJson("[\"\xff\"]").is_discarded());
        QVERIFY(parseJson("").is_discarded());

        // The literal is split because a hex escape takes in all hex digits that follow; "\xffb"
        // would be read as one number. The invalid byte is replaced by U+FFFD on output instead of
        // making the dump throw.
        const QByteArray dumped = dumpJson(Json(std::string("a\xff") + "b"));
        QCOMPARE(QString::fromUtf8(dumped), QStringLiteral("\"a\uFFFDb\""));

        const Json list = parseJson("[1]");
        // field gives null both for a value that is no object and for an absent key, so lookups
        // can be chained into asInt or asStr without checks in between.
        QVERIFY(field(list, "a").is_null());
        QVERIFY(field(parseJson("{\"a\": 1}"), "b").is_null());
    }

    // Objects are built without the library's per-key search: the order of
    // first appearance stays, a repeated key takes its last value in its first
    // place, at every level and on both sides of the size where an index is used.
    void objectsKeepOrderAndLastValue()
    {
        // "b" comes first with 1 and again later with true; it ends up with true but still in
        // front of "a". The nested object shows that inner levels keep their order too.
        QCOMPARE(dumpJson(parseJson(R"({"b":1,"a":{"z":[1,{"y":2,"x":3}],"w":null},"b":true,"c":"t"})")),
                 QByteArray(R"({"b":true,"a":{"z":[1,{"y":2,"x":3}],"w":null},"c":"t"})"));
        // The keys run downwards, so neither text order nor number order would give the same
        // sequence. For n = 3 the text is {"k3":3,"k2":2,"k1":1,"k3":0,"k1":-1}: three members
        // remain, k3 is first with 0 and k1 last with -1. The first and last keys are the repeated
        // ones, as a slip in position shows there.
        for (const int n : {3, 17, 40}) {
            QByteArray text = "{";
            for (int i = n; i > 0; --i)
                text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
            text += "\"k" + QByteArray::number(n) + "\":0,\"k1\":-1}";
            const Json doc = parseJson(text);
            QCOMPARE(doc.size(), size_t(n));
            QCOMPARE(doc.begin().key(), "k" + std::to_string(n));
            QCOMPARE(::asInt(field(doc, ("k" + std::to_string(n)).c_str())), 0);
            QCOMPARE(std::prev(doc.end()).key(), std::string("k1"));
            QCOMPARE(::asInt(field(doc, "k1")), -1);
            // k2 appears once and must keep its own value while its neighbours are overwritten.
            QCOMPARE(::asInt(field(doc, "k2"), 99), n >= 2 ? 2 : 99);
        }
        QCOMPARE(dumpJson(parseJson("[ 1, -2, 3.5, 18446744073709551615, \"\\u00e9\", false, {} ]")),
                 QByteArray("[1,-2,3.5,18446744073709551615,\"\xC3\xA9\",false,{}]"));
        // The whole text must be one value; a valid object followed by anything but blanks is
        // malformed.
        QVERIFY(parseJson("{\"a\":1}x").is_discarded());
        QVERIFY(parseJson("{\"a\" 1}").is_discarded());
    }

    // A row names the reader, one JSON element, the field to look at under its fieldsOf name, and
    // the text expected there. Numeric fields are compared as decimal text too.
    void recordRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        const auto row = [](const char* name, const char* kind, const QByteArray& json, const char* field,
                            const QString& expected) {
            QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(json) << QString::fromLatin1(field)
                                << expected;
        };
        // A missing, an empty and a null extension all mean mp4, so a movie record does not carry
        // an empty one.
        row("movie: no extension", "movie", "{}", "containerExtension", "mp4");
        row("movie: empty extension", "movie", R"({"container_extension": ""})", "containerExtension", "mp4");
        row("movie: null extension", "movie", R"({"container_extension": null})", "containerExtension", "mp4");
        row("movie: extension kept", "movie", R"({"container_extension": "mkv"})", "containerExtension", "mkv");
        // An empty or null tmdb_id gives way to tmdb. Which of the two keys comes first in the
        // object must not matter, so a reader going through the fields in order cannot simply keep
        // the last one it meets.
        row("movie: empty tmdb_id", "movie", R"({"tmdb_id": "", "tmdb": "9"})", "tmdbId", "9");
        row("movie: null tmdb_id", "movie", R"({"tmdb_id": null, "tmdb": "9"})", "tmdbId", "9");
        row("movie: tmdb after tmdb_id", "movie", R"({"tmdb": 9, "tmdb_id": null})", "tmdbId", "9");
        row("movie: missing tmdb_id", "movie", R"({"tmdb": 9})", "tmdbId", "9");
        row("movie: numeric tmdb_id", "movie", R"({"tmdb": "9", "tmdb_id": 603})", "tmdbId", "603");
        row("movie: id as text", "movie", R"({"stream_id": " 12 "})", "streamId", "12");
        // 1e12 fits a 64-bit integer but not the id, so it is clamped once more to the largest
        // int, 2147483647. Cutting it to its low 32 bits would produce some other, plausible id.
        row("movie: id past int", "movie", R"({"stream_id": 1e12})", "streamId", "2147483647");
        row("movie: added as real text", "movie", R"({"added": "1.7e9"})", "added", "1700000000");
        row("movie: rating real", "movie", R"({"rating": 7.0})", "rating", "7.0");
        // The number is too small for a double and becomes zero, but its sign survives into the
        // text, just as -0.0 does in asStr.
        row("movie: rating too small", "movie", "{\"rating\": -0." + QByteArray(400, '0') + "1}", "rating", "-0.0");
        row("movie: name trimmed", "movie", R"({"name": " \t Matrix \n"})", "name", "Matrix");
        row("movie: escaped key", "movie", R"({"na\u006de": "Matrix"})", "name", "Matrix");
        row("movie: last duplicate wins", "movie", R"({"name": "a", "name": "b"})", "name", "b");
        row("movie: raw four-byte character", "movie", "{\"name\": \"Coco \xf0\x9f\x98\x80 (2017) \xc3\xb1\"}", "name",
            QStringLiteral("Coco \U0001F600 (2017) ñ"));
        row("movie: wide blanks trimmed", "movie", R"({"name": "\u00a0\u2003Roma\u00a0"})", "name", "Roma");
        row("movie: blank name", "movie", R"({"name": " \t "})", "name", "");
        row("series: null releaseDate", "series", R"({"releaseDate": null, "release_date": "2020"})", "releaseDate",
            "2020");
        row("series: missing releaseDate", "series", R"({"release_date": "2020"})", "releaseDate", "2020");
        row("series: empty releaseDate", "series", R"({"releaseDate": "", "release_date": "2020"})", "releaseDate",
            "2020");
        row("series: releaseDate first", "series", R"({"release_date": "2020", "releaseDate": "2019"})", "releaseDate",
            "2019");
        row("series: last_modified text", "series", R"({"last_modified": "1699999999"})", "lastModified", "1699999999");
        row("live: hex num", "live", R"({"num": "0x1F"})", "num", "31");
        // Cut toward zero like any real: -3.9 gives -3, not -4.
        row("live: negative real id", "live", R"({"stream_id": -3.9})", "streamId", "-3");
        row("live: boolean icon", "live", R"({"stream_icon": false})", "streamIcon", "false");
        // archiveDays joins two fields. The flag decides first: off or absent gives 0 whatever the
        // length says. With the flag on the length counts, and a null length is taken as 1 day so
        // that the archive does not vanish.
        row("live: archive as numbers", "live", R"({"tv_archive": 1, "tv_archive_duration": 3})", "archiveDays", "3");
        row("live: archive as text", "live", R"({"tv_archive": "1", "tv_archive_duration": "7"})", "archiveDays", "7");
        row("live: archive flag off", "live", R"({"tv_archive": 0, "tv_archive_duration": 3})", "archiveDays", "0");
        row("live: archive without a length", "live", R"({"tv_archive": 1, "tv_archive_duration": null})",
            "archiveDays", "1");
        row("live: no archive fields", "live", R"({"name": "Sol"})", "archiveDays", "0");
        row("live: guide id", "live", R"({"epg_channel_id": "sol.mx"})", "epgChannelId", "sol.mx");
        row("live: null guide id", "live", R"({"epg_channel_id": null})", "epgChannelId", "");
        // Ids of categories are texts, so 5 and 5.0 give the different ids "5" and "5.0".
        row("category: numeric id", "category", R"({"category_id": 5})", "categoryId", "5");
        row("category: real id", "category", R"({"category_id": 5.0})", "categoryId", "5.0");
        row("category: name trimmed", "category", R"({"category_name": "  Deportes  "})", "categoryName", "Deportes");
        // releasedate, all in lower case, comes before both other spellings, although it is last
        // in this object.
        row("vod: releasedate first", "vod",
            R"({"info": {"releaseDate": "2003", "release_date": "2002", "releasedate": "2001"}})", "releaseDate",
            "2001");
        row("vod: null releasedate", "vod", R"({"info": {"releasedate": null, "releaseDate": "2003"}})", "releaseDate",
            "2003");
        row("vod: description", "vod", R"({"info": {"plot": null, "description": "d"}})", "plot", "d");
        row("vod: empty plot", "vod", R"({"info": {"plot": "", "description": "d"}})", "plot", "d");
        // A plot of blanks counts as empty, so the choice of the fallback has to look at the
        // trimmed text.
        row("vod: blank plot", "vod", R"({"info": {"plot": " ", "description": "d"}})", "plot", "d");
        row("vod: empty movie_image", "vod", R"({"info": {"movie_image": "", "cover_big": "b.jpg"}})", "cover",
            "b.jpg");
        row("vod: empty releasedate", "vod", R"({"info": {"releasedate": "", "release_date": "2002"}})", "releaseDate",
            "2002");
        row("vod: actors", "vod", R"({"info": {"actors": "a"}})", "cast", "a");
        row("vod: cover_big", "vod", R"({"info": {"cover_big": "b.jpg"}})", "cover", "b.jpg");
        row("vod: movie_image first", "vod", R"({"info": {"cover_big": "b.jpg", "movie_image": "m.jpg"}})", "cover",
            "m.jpg");
        row("vod: backdrop list", "vod", R"({"info": {"backdrop_path": ["1.jpg", "2.jpg"]}})", "backdrop", "1.jpg");
        // The details are read from an object under "info" and from nowhere else. With a list
        // there, the plot next to it is not used as a substitute.
        row("vod: info not an object", "vod", R"({"info": [{"plot": "x"}], "plot": "y"})", "plot", "");
        row("series info: null releaseDate", "seriesInfo", R"({"info": {"releaseDate": null, "release_date": "2020"}})",
            "releaseDate", "2020");
        row("series info: backdrop text", "seriesInfo", R"({"info": {"backdrop_path": "b.jpg"}})", "backdrop", "b.jpg");
        row("series info: answer a list", "seriesInfo", R"([{"info": {"plot": "x"}}])", "plot", "");
        row("episode: id text", "episode", R"({"id": "55"})", "id", "55");
        row("episode: no extension", "episode", R"({"container_extension": ""})", "containerExtension", "mp4");
        row("episode: info fields", "episode", R"({"info": {"plot": "p", "duration": "00:42:00"}})", "duration",
            "00:42:00");
        row("episode: info not object", "episode", R"({"info": "p", "plot": "x"})", "plot", "");
        // Character references are decoded once, in names, plots and genres only.
        row("movie: entities in name", "movie", R"({"name": " Tom &amp; Jerry &#8211; Acci&oacute;n&nbsp;"})", "name",
            QStringLiteral("Tom & Jerry \u2013 Acción"));
        // A single pass turns &amp;lt; into &lt; and stops. Decoding the result again would give
        // <b>4K and change what was sent.
        row("movie: decoded once", "movie", R"({"name": "&amp;lt;b&amp;gt;4K"})", "name", "&lt;b&gt;4K");
        row("movie: tags stay text", "movie", R"({"name": "&lt;b&gt;4K&lt;/b&gt; Avatar"})", "name",
            "<b>4K</b> Avatar");
        // What is not a valid reference stays in place character by character: a lone ampersand,
        // an unknown name, code 0, a surrogate code, and a number without its semicolon.
        row("movie: not references", "movie", R"({"name": "R&B &unknown; &#0; &#xD800; &#x41 AT&T;"})", "name",
            "R&B &unknown; &#0; &#xD800; &#x41 AT&T;");
        row("movie: url left alone", "movie", R"({"stream_icon": "http://a/i.php?x=1&amp;y=2"})", "streamIcon",
            "http://a/i.php?x=1&amp;y=2");
        row("series: entities in plot and genre", "series",
            R"({"plot": "&quot;Hoy&quot;", "genre": "Drama &amp; Crimen"})", "genre", "Drama & Crimen");
        row("category: entities", "category", R"({"category_name": "Ni&ntilde;os &#x26; Familia"})", "categoryName",
            QStringLiteral("Niños & Familia"));
        row("vod: entities in plot", "vod", R"({"info": {"plot": "", "description": "Caf&eacute; &#233;"}})", "plot",
            QStringLiteral("Café é"));
        row("episode: entities in title", "episode", R"({"title": "S01E01 &#8212; Piloto"})", "title",
            QStringLiteral("S01E01 \u2014 Piloto"));
        // ... and kept as sent where a profile's library names the title.
        row("movie: name as sent", "movie", R"({"name": " Tom &amp; Jerry &#8211; Acci&oacute;n&nbsp;"})", "rawName",
            "Tom &amp; Jerry &#8211; Acci&oacute;n&nbsp;");
        // As sent means undecoded, not untouched: the outer blanks are trimmed from rawName as
        // well.
        row("movie: a plain name is the one sent", "movie", R"({"name": " Alien "})", "rawName", "Alien");
        row("movie: a number for a name", "movie", R"({"name": 1917})", "rawName", "1917");
        row("movie: escaped in JSON, no reference", "movie", "{\"name\": \"Caf\\u00e9 \\\"2\\\"\"}", "rawName",
            QStringLiteral("Café \"2\""));
        row("series: name as sent", "series", R"({"name": "Mar &amp; Tierra"})", "rawName", "Mar &amp; Tierra");
        // &#32; is a blank only after decoding, so trimming the text as sent finds nothing to
        // remove at its start.
        row("series: decoded, blanks inside the reference", "series", R"({"name": "&#32;Lost"})", "rawName",
            "&#32;Lost");
        row("episode: title as sent", "episode", R"({"title": "S01E01 &#8212; Piloto"})", "rawTitle",
            "S01E01 &#8212; Piloto");
        row("episode: a plain title is the one sent", "episode", R"({"title": "Piloto"})", "rawTitle", "Piloto");
    }

    // Where the name needs no decoding the record holds one text for both.
    void aNameAsSentIsStoredOnlyWhereItDiffers()
    {
        const QByteArray list = R"([{"name":"Alien"},{"name":"Tom &amp; Jerry"}])";
        const QList<Movie> read = Movie::listFrom(list);
        const Movie single = Movie::fromJson(parseJson(R"({"name":"Alien"})"));
        QCOMPARE(read.size(), 2);
        // Compares addresses, not contents: equal pointers show that both accessors look at the
        // same stored characters. The list reader and fromJson have to share the text alike.
        QCOMPARE(read[0].rawName().utf16(), read[0].name().utf16());
        QCOMPARE(single.rawName().utf16(), single.name().utf16());
        // Once decoding changes the name, there must be two separate texts.
        QVERIFY(read[1].rawName().utf16() != read[1].name().utf16());
        const QList<Series> series = Series::listFrom(R"([{"name":"Lost"}])");
        QCOMPARE(series[0].rawName().utf16(), series[0].name().utf16());
        const Episode plain = Episode::fromJson(parseJson(R"({"title":"Piloto"})"));
        // A null titleAsSent marks a title that needed no decoding; rawTitle() then gives the
        // title itself, as the "plain title" row shows.
        QVERIFY(plain.titleAsSent.isNull());
    }

    void recordRules()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);

        Fields fields;
        // The first four kinds have a list reader and go through both routes, so one row checks
        // the rule and the agreement. The other three are read with fromJson alone.
        if (kind == "movie")
            readBothWays<Movie>(json, fields);
        else if (kind == "series")
            readBothWays<Series>(json, fields);
        else if (kind == "live")
            readBothWays<LiveChannel>(json, fields);
        else if (kind == "category")
            readBothWays<Category>(json, fields);
        else if (kind == "vod")
            fields = fieldsOf(VodInfo::fromJson(parseJson(json)));
        else if (kind == "seriesInfo")
            fields = fieldsOf(SeriesInfo::fromJson(parseJson(json)));
        else if (kind == "episode")
            fields = fieldsOf(Episode::fromJson(parseJson(json)));
        // A failed check inside readBothWays ends that helper, not this function, and leaves
        // fields empty.
        if (QTest::currentTestFailed())
            return;
        // A misspelt field name would read as the empty text and pass a row that expects one. This
        // also catches an unknown kind, for which fields stays empty.
        QVERIFY2(fields.contains(field), qPrintable(field));
        QCOMPARE(fields.value(field), expected);
    }

    void listReadersAgree()
    {
        const QByteArray text = fixture("models_mixed.json");
        QVERIFY(!text.isEmpty());

        // simdjson may read past the end: the spare capacity behind the text is
        // filled with JSON-looking bytes that must not be read as content.
        QByteArray roomy = text;
        // The replacement is exactly as long as the 8 quotes it replaces, so 256 bytes are added
        // and 256 are chopped. The size is back to that of the text, while the bytes stay in the
        // capacity behind it.
        roomy.append(QByteArray(256, '"').replace(1, 8, "]},[{\"x\""));
        roomy.chop(256);
        // Built from pointer and length to get a copy with its own allocation; squeeze() then
        // gives up the spare capacity.
        QByteArray tight(text.constData(), text.size());
        tight.squeeze();
        // Makes sure the two inputs really differ in the way that matters: one has at least 64
        // spare bytes, the other fewer. Without these checks a change in how QByteArray allocates
        // could make both runs take the same course.
        QVERIFY(roomy.capacity() >= roomy.size() + 64);
        QVERIFY(tight.capacity() < tight.size() + 64);

        for (const QByteArray* input : {&tight, &roomy}) {
            compareReaders<Movie>(*input, "movie");
            compareReaders<Series>(*input, "series");
            compareReaders<LiveChannel>(*input, "live");
            compareReaders<Category>(*input, "category");
            if (QTest::currentTestFailed())
                return;
        }
        // Non-objects are skipped; Category::listFrom on the decoded list agrees too.
        const QList<Category> decoded = Category::listFrom(parseJson(text));
        const QList<Category> read = Category::listFromText(text);
        // Fixed numbers, because two readers agreeing on a wrong list would pass the comparisons
        // above. They tie the test to the contents of the fixture: a changed file needs changed
        // values here. Positions count the records kept, not the elements in the file.
        QCOMPARE(decoded.size(), 5);
        QCOMPARE(read.size(), 5);
        for (qsizetype i = 0; i < decoded.size(); ++i)
            compareFields(fieldsOf(decoded[i]), fieldsOf(read[i]), "category");
        const QList<Movie> movies = Movie::listFrom(text);
        QCOMPARE(movies.at(1).streamId(), 202);
        QCOMPARE(movies.at(3).name(), QStringLiteral("dup, this one wins"));
    }

    // Short texts are shared within a list through a small direct-mapped table:
    // many distinct ones, colliding, as text and as numbers, must all read back.
    void sharedShortTextsStayDistinct()
    {
        QByteArray text = "[";
        for (int i = 0; i < 5000; ++i) {
            if (i)
                text += ',';
            // 1500 ids repeat over 5000 records, the even ones written as quoted text and the odd
            // ones as bare numbers. For i = 3 the record has category_id 3, rating "2.1" (21 % 97
            // / 10), an empty extension, genre "g3" and name "n3".
            const QByteArray id = QByteArray::number(i % 1500);
            text += "{\"stream_id\":" + QByteArray::number(i) + ",\"category_id\":" + (i % 2 ? id : '"' + id + '"') +
                    ",\"rating\":\"" + QByteArray::number((i * 7) % 97 / 10.0) + "\",\"container_extension\":\"" +
                    (i % 3 ? "mkv" : "") + "\",\"genre\":\"g" + QByteArray::number(i % 700) + "\",\"name\":\"n" +
                    QByteArray::number(i) + "\"}";
        }
        text += ']';
        // The same text serves three record types, as each picks different fields from it, and so
        // sends a different mix of texts through its table.
        compareReaders<Movie>(text, "movie");
        compareReaders<Series>(text, "series");
        compareReaders<LiveChannel>(text, "live");
    }

    // Several faults come in pairs, once in a field that is read and once in one that is skipped.
    // Skipping a value must not mean accepting it unchecked, or the list readers would take texts
    // that parseJson rejects.
    void invalidTextThrows_data()
    {
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blanks") << QByteArray("  \n");
        QTest::newRow("unclosed list") << QByteArray("[{\"name\": \"a\"}");
        QTest::newRow("unclosed object") << QByteArray("[{\"name\": \"a\"]");
        QTest::newRow("trailing comma") << QByteArray("[{\"name\": \"a\"},]");
        QTest::newRow("missing colon") << QByteArray("[{\"name\" \"a\"}]");
        QTest::newRow("missing comma") << QByteArray("[{\"name\": \"a\" \"num\": 1}]");
        QTest::newRow("bad atom in read field") << QByteArray("[{\"stream_id\": tru}]");
        QTest::newRow("bad atom in other field") << QByteArray("[{\"is_adult\": nul}]");
        QTest::newRow("bad escape in read field") << QByteArray("[{\"name\": \"a\\q\"}]");
        QTest::newRow("bad escape in other field") << QByteArray("[{\"plot2\": \"a\\q\"}]");
        QTest::newRow("leading zero") << QByteArray("[{\"num\": 01}]");
        QTest::newRow("bare point") << QByteArray("[{\"added\": 1.}]");
        QTest::newRow("number too large") << QByteArray("[{\"rating\": 1e400}]");
        QTest::newRow("integer too large") << "[{\"other\": " + QByteArray(400, '9') + "}]";
        QTest::newRow("double comma deep inside") << QByteArray("[{\"x\": [[1,,2]]}]");
        QTest::newRow("bad element") << QByteArray("[{\"name\": \"a\"}, nope]");
        // The element is a text and would be skipped, which is where a reader could miss that a
        // colon follows it.
        QTest::newRow("text element used as a key") << QByteArray("[\"a\": 1}, {\"name\": \"b\"}]");
        QTest::newRow("text field used as a key") << QByteArray("[{\"other\": \"a\": 1}}]");
        QTest::newRow("lone surrogate") << QByteArray("[{\"name\": \"\\ud800\"}]");
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"name\": \"\xff\"}]");
        QTest::newRow("raw control character") << QByteArray("[{\"name\": \"a\x01\"}]");
        QTest::newRow("second value") << QByteArray("[{\"name\": \"a\"}] [2]");
        QTest::newRow("trailing bracket") << QByteArray("[] ]");
        // A complete object in place of a list gives an empty result, but a broken one has to
        // throw. The text must therefore be checked to its end even when no record can come from
        // it.
        QTest::newRow("broken object at top") << QByteArray("{\"a\": ");
        QTest::newRow("object then garbage") << QByteArray("{\"a\": 1} x");
    }

    void invalidTextThrows()
    {
        QFETCH(QByteArray, text);
        // The list readers signal malformed text by throwing, parseJson by a discarded value. The
        // rows hold both to the same verdict.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Category::listFromText(text));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LiveChannel::listFrom(text));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Movie::listFrom(text));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Series::listFrom(text));
        QVERIFY(parseJson(text).is_discarded());
    }

    // A byte-order mark in front is skipped by every reader; nesting up to the
    // limit reads, one level more is malformed wherever it lies, and no depth
    // of brackets can exhaust the stack.
    void byteOrderMarkAndNesting()
    {
        const QByteArray bom = "\xEF\xBB\xBF";
        // One object, read once by each of the four readers, hence 4.
        QCOMPARE(readAll(bom + R"([{"name":"a","stream_id":1,"category_id":"1"}])"), 4);
        QVERIFY(!parseJson(bom + "{\"a\":1}").is_discarded());
        const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
        // The outer list and the object in it take two levels, so maxJsonDepth - 2 brackets inside
        // reach the limit exactly. One bracket more, as in the first entry of tooDeep, goes past
        // it.
        const QByteArray deepest = "[{\"name\":\"a\",\"x\":" + nested(maxJsonDepth - 2) + "}]";
        QCOMPARE(readAll(deepest), 4);
        QVERIFY(!parseJson(deepest).is_discarded());
        const QByteArray tooDeep[] = {
            "[{\"x\":" + nested(maxJsonDepth - 1) + "}]", // an unused value
            "[{\"name\":" + nested(200000) + "}]",        // a text read through the other reader
            "[{\"name\":\"a\"}," + nested(200000) + "]",  // an element
            "{\"a\":" + QByteArray(200000, '[') + "]}",   // no list, and unbalanced
        };
        for (const QByteArray& text : tooDeep) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, Movie::listFrom(text));
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, Category::listFromText(text));
            QVERIFY(parseJson(text).is_discarded());
        }
    }

    // A list's text block grows past its first size (texts can be longer than
    // the JSON that carries them) whatever the huge-page advice did to its
    // mapping, and keeps what it held.
    void bigBlocksGrowAndKeepTheirBytes()
    {
        // The shift binds tighter than the |, so the first size is 5 * 1048576 + 123 = 5243003
        // bytes, not a whole number of pages. The second, 9437184, is one.
        for (const size_t first : {size_t(5) << 20 | 123, size_t(9) << 20}) {
            BigBlock block(first);
            // As 31 is odd, any 256 neighbouring bytes all differ, so bytes lost or moved by a
            // small distance in the resize would show.
            for (size_t i = 0; i < first; ++i)
                block.data()[i] = char(i * 31 + 7);
            block.resize(first * 6);
            QCOMPARE(block.size(), first * 6);
            bool same = true;
            for (size_t i = 0; i < first && same; ++i)
                same = block.data()[i] == char(i * 31 + 7);
            QVERIFY(same);
            // Writes the very last byte, to prove that the grown block is usable up to its stated
            // size.
            block.data()[first * 6 - 1] = 'x';
        }
    }

    // Well-formed text that holds no list of objects is not an error: it gives no records, where
    // malformed text throws. Objects deeper inside, as in the first and last rows, must not be
    // picked up.
    void nonListGivesEmpty_data()
    {
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("object") << QByteArray("{\"a\": [{\"stream_id\": 1}]}");
        QTest::newRow("number") << QByteArray("5");
        QTest::newRow("text") << QByteArray("\"[]\"");
        QTest::newRow("null") << QByteArray(" null ");
        QTest::newRow("empty list") << QByteArray("[]");
        QTest::newRow("only non-objects") << QByteArray("[1, \"a\", null, [{}], true]");
    }

    void nonListGivesEmpty()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(readAll(text), 0);
        QVERIFY(Category::listFrom(parseJson(text)).isEmpty());
    }

    // Numeric seasons come first, ordered by value, so "2" stands before "10" although it sorts
    // after it as text. Words follow in text order.
    void seasonOrder_data()
    {
        QTest::addColumn<QByteArray>("episodes");
        QTest::addColumn<QStringList>("seasons");

        QTest::newRow("numeric keys") << QByteArray(R"({"2": [{}], "10": [{}], "1": [{}]})")
                                      << QStringList{"1", "2", "10"};
        QTest::newRow("number and word") << QByteArray(R"({"Extras": [{}], "1": [{}]})") << QStringList{"1", "Extras"};
        QTest::newRow("words") << QByteArray(R"({"b": [{}], "a": [{}]})") << QStringList{"a", "b"};
        // A season without a single episode object is left out: an empty list, a text and an
        // object are no episodes. Season 3 stays because one of its two entries is an object.
        QTest::newRow("empty or non-list seasons")
            << QByteArray(R"({"1": [], "2": "x", "3": [1, {}], "4": {}})") << QStringList{"3"};
        // Episodes are grouped by the season they state, whichever inner list they are in, and "1"
        // and 1 are the same season.
        QTest::newRow("list of lists") << QByteArray(R"([[{"season": 2}, {"season": "1"}], [{"season": 1}, 5], "x"])")
                                       << QStringList{"1", "2"};
        // Without a stated season the place of the inner list counts, starting from 1. The empty
        // third list gives no season but still uses up its number, so the last one is 4.
        QTest::newRow("list of lists without seasons")
            << QByteArray(R"([[{"episode_num": 1}], [{"episode_num": 1}, {"episode_num": 2}], [], [{}]])")
            << QStringList{"1", "2", "4"};
        // The rules mix: the first list says 3, the second takes its place, 2, and the third has
        // an empty season and takes its place too, which is 3. Two seasons remain, and season 3
        // has episodes from two lists.
        QTest::newRow("list of lists, some seasons said") << QByteArray(R"([[{"season": 3}], [{}], [{"season": ""}]])")
                                                          << QStringList{"2", "3"};
        QTest::newRow("list of objects") << QByteArray(R"([{"season": "10"}, {"season": 9}, 7])")
                                         << QStringList{"9", "10"};
        QTest::newRow("neither") << QByteArray(R"("1")") << QStringList{};
        // Backwards, with texts among the numbers: several rounds of merging.
        QByteArray backwards = "{";
        QStringList forwards;
        for (int i = 40; i >= 1; --i)
            backwards += "\"" + QByteArray::number(i) + "\": [{}], ";
        for (int i = 1; i <= 40; ++i)
            forwards << QString::number(i);
        backwards += R"("Especial": [{}], "A": [{}]})";
        QTest::newRow("backwards") << backwards << (forwards + QStringList{"A", "Especial"});
    }

    void seasonOrder()
    {
        QFETCH(QByteArray, episodes);
        QFETCH(QStringList, seasons);
        const SeriesInfo info = SeriesInfo::fromJson(parseJson("{\"episodes\": " + episodes + "}"));
        QCOMPARE(info.seasons, seasons);
        // seasons holds the order and episodes the contents by season name. Equal counts, with
        // each listed season found non-empty, mean that neither has an entry the other lacks.
        QCOMPARE(info.episodes.keys().size(), seasons.size());
        for (const QString& season : seasons)
            QVERIFY(!info.episodes.value(season).isEmpty());
    }

    void episodesSortedStably()
    {
        // Enough episodes that an unstable sort would reorder equal numbers; numbers
        // come as integers, texts and reals.
        Json list = Json::array();
        QStringList expected[3];
        for (int i = 0; i < 40; ++i) {
            // Gives 0, 1, 2, 0, 1, 2 and so on, so each number is shared by 13 or 14 episodes and
            // their order among themselves can be checked.
            const int num = (i * 7) % 3;
            Json episode = {{"id", i}, {"title", std::to_string(i)}};
            // Odd entries carry the number as text, even ones as a real with a half added. The
            // half is cut off on reading: for i = 4 the value 1.5 counts as episode 1, level with
            // the "1" of i = 7.
            episode["episode_num"] = i % 2 ? Json(std::to_string(num)) : Json(num + 0.5);
            list.push_back(episode);
            expected[num] << QString::number(i);
        }
        // The JSON library turns braced pairs that start with a text into an object, so this is
        // {"episodes": {"1": [...]}}.
        const SeriesInfo info = SeriesInfo::fromJson(Json{{"episodes", {{"1", list}}}});
        QStringList titles;
        for (const Episode& e : info.episodes.value("1"))
            titles << e.title;
        // Titles hold the original position: 0, 3, 6 and so on for number 0, followed by 1, 4, 7
        // and 2, 5, 8.
        QCOMPARE(titles, expected[0] + expected[1] + expected[2]);
    }

    void recentJson()
    {
        const Series s = Series::fromJson(parseJson(R"({"series_id": 42, "num": "3", "name": " Señor ",
            "cover": "c.jpg", "plot": "p", "genre": "g", "release_date": "2020", "last_modified": 1700000000,
            "rating": 7.5, "category_id": 9})"));
        // Compared as text, so the order of the keys and the type of each value are part of what
        // is fixed. num stays a number, while ids, rating and last_modified are written as texts,
        // and release_date comes out as releaseDate.
        QCOMPARE(QString::fromUtf8(dumpJson(s.toRecentJson())),
                 QStringLiteral(R"({"num":3,"name":"Señor","series_id":"42","cover":"c.jpg","plot":"p",)"
                                R"("genre":"g","releaseDate":"2020","last_modified":"1700000000","rating":"7.5",)"
                                R"("category_id":"9","is_recent":true})"));
        // What was written must read back to the same record, so toRecentJson has to use keys and
        // value forms that fromJson understands.
        compareFields(fieldsOf(s), fieldsOf(Series::fromJson(s.toRecentJson())), "recent");
        // The recent list identifies the series by its name as sent.
        const Series sent = Series::fromJson(parseJson(R"({"name": "Mar &amp; Tierra"})"));
        // Reading the entry back decodes the name once. Were the decoded form written, that would
        // be a second decoding, and the text as sent would be lost.
        QCOMPARE(::asStr(field(sent.toRecentJson(), "name")), QStringLiteral("Mar &amp; Tierra"));
    }
};

// Supplies a main() that runs the tests without creating a Qt application object. The include
// after it is needed because a class with Q_OBJECT is declared in this source file, so moc's
// output has to be compiled along with it.
QTEST_APPLESS_MAIN(TstModels)
#include "tst_models.moc"
