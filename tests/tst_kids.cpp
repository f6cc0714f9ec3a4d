// Kids rules from the configuration's "infantil" section, and the PIN check.
#include "core/kids.h"
#include "core/models.h"

#include <nlohmann/json.hpp>

#include <QtTest>

namespace {

Json section(const char* json)
{
    return parseJson(QByteArray(json));
}

// The id is the same for each category, so only the name can decide whether it is allowed.
Category category(const QString& name)
{
    Category c;
    c.categoryId = QStringLiteral("1");
    c.categoryName = name;
    return c;
}

} // namespace

class TstKids : public QObject {
    Q_OBJECT

private slots:
    void fromConfig_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("vod");
        QTest::addColumn<QStringList>("series");

        // The defaults stay in capitals as written, while lists from the configuration come out
        // folded to lower case.
        const QStringList liveDefaults{"INFANTIL", "KID"};
        const QStringList vodDefaults{"INFANTIL", "FAMILIA"};
        const QStringList seriesDefaults{"INFANTIL"};
        QTest::newRow("no section") << QByteArray("null") << liveDefaults << vodDefaults << seriesDefaults;
        QTest::newRow("not an object") << QByteArray("[1]") << liveDefaults << vodDefaults << seriesDefaults;
        // An empty list does not mean "allow nothing": it falls back to the defaults, and so do
        // the kinds not mentioned.
        QTest::newRow("empty list") << QByteArray(R"({"live": []})") << liveDefaults << vodDefaults << seriesDefaults;
        // Blank texts are dropped and leave an empty list, and a plain text where a list belongs
        // is not taken as one; both end in the defaults.
        QTest::newRow("only blanks") << QByteArray(R"({"live": ["  ", ""], "vod": "x"})") << liveDefaults
                                     << vodDefaults << seriesDefaults;
        // Entries are trimmed, lower-cased and stripped of accents, the empty one is dropped, and
        // the number 7 becomes the text "7".
        QTest::newRow("folded and trimmed")
            << QByteArray(R"({"live": [" Dibujos ", "", "NIÑOS"], "vod": [7, "Películas"], "series": ["KIDS"]})")
            << QStringList{"dibujos", "ninos"} << QStringList{"7", "peliculas"} << QStringList{"kids"};
    }

    void fromConfig()
    {
        QFETCH(QByteArray, section);
        QFETCH(QStringList, live);
        QFETCH(QStringList, vod);
        QFETCH(QStringList, series);
        // The fetched column named section hides the helper function of that name here, so the
        // text is parsed directly.
        const KidRules rules = KidRules::fromConfig(parseJson(section));
        QCOMPARE(rules.live, live);
        QCOMPARE(rules.vod, vod);
        QCOMPARE(rules.series, series);
    }

    void allowed_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");

        // A pattern needs only to occur somewhere in the name, in any case: "INFANTIL" is found in
        // "Infantiles".
        QTest::newRow("defaults: Infantiles") << QByteArray("{}") << "live" << "Infantiles" << true;
        QTest::newRow("defaults: KIDS") << QByteArray("{}") << "live" << "KIDS" << true;
        QTest::newRow("defaults: Deportes") << QByteArray("{}") << "live" << "Deportes" << false;
        QTest::newRow("defaults: Familia") << QByteArray("{}") << "vod" << "Familia" << true;
        QTest::newRow("defaults: Películas Familiares") << QByteArray("{}") << "vod" << "Películas Familiares" << true;
        // The defaults differ by kind: "KID" is a pattern for live channels only, so the same name
        // is allowed there and refused for films.
        QTest::newRow("defaults: KIDS movies") << QByteArray("{}") << "vod" << "KIDS" << false;
        QTest::newRow("defaults: series") << QByteArray("{}") << "series" << "Series Infantiles" << true;
        QTest::newRow("given: Dibujos") << QByteArray(R"({"live": ["Dibujos"]})") << "live" << "DIBUJOS 24H" << true;
        // A list that is given is not added to the defaults, so "INFANTIL" no longer passes once
        // only "Dibujos" is listed.
        QTest::newRow("given replaces defaults")
            << QByteArray(R"({"live": ["Dibujos"]})") << "live" << "INFANTIL" << false;
        // Accents are dropped on both sides: this row has one in the pattern, the next in the
        // name.
        QTest::newRow("accented pattern") << QByteArray(R"({"live": ["Niños"]})") << "live" << "NINOS TV" << true;
        QTest::newRow("accented name") << QByteArray(R"({"live": ["ninos"]})") << "live" << "Canal Niños" << true;
    }

    void allowed()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        const KidRules rules = KidRules::fromConfig(parseJson(section));
        const Category c = category(name);
        // Whatever is neither "live" nor "vod" is checked against the series rules.
        const bool actual = kind == "live" ? rules.liveAllowed(c) : kind == "vod" ? rules.vodAllowed(c)
                                                                                  : rules.seriesAllowed(c);
        QCOMPARE(actual, allowed);
    }

    void equality()
    {
        const KidRules a = KidRules::fromConfig(section(R"({"live": ["x", "y"]})"));
        // Blanks and case are gone before the comparison, so " X " and "Y" give the same lists as
        // "x" and "y".
        const KidRules b = KidRules::fromConfig(section(R"({"live": [" X ", "Y"]})"));
        QVERIFY(a == b);
        // Equal rules must hash alike, or they would not be found again as keys in a hash.
        QCOMPARE(qHash(a), qHash(b));
        // The order of the patterns is part of the comparison, although both lists allow the same
        // categories.
        QVERIFY(a != KidRules::fromConfig(section(R"({"live": ["y", "x"]})")));
        // Joined texts would make these equal; the lists differ, and so does what they let through.
        QVERIFY(KidRules::fromConfig(section(R"({"live": ["a|b"]})")) !=
                KidRules::fromConfig(section(R"({"live": ["a", "b"]})")));
    }

    void pinOk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<bool>("ok");

        // SHA-256 of "4321".
        const QByteArray sha = "fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3";
        const QByteArray withSha = "{\"pin_sha\": \"" + sha + "\"}";
        QTest::newRow("digest") << "4321" << withSha << true;
        QTest::newRow("blanks around") << " 4321 " << withSha << true;
        // The stored digest may be in capitals and have blanks around it, just as the typed PIN
        // may have blanks.
        QTest::newRow("upper-case digest") << "4321" << "{\"pin_sha\": \" " + sha.toUpper() + " \"}" << true;
        QTest::newRow("wrong pin") << "1234" << withSha << false;
        // Typing the very text that is stored is not enough; the PIN is compared by its digest.
        QTest::newRow("not a digest") << "4321" << QByteArray(R"({"pin_sha": "4321"})") << false;
        // With no digest in the section, the fallback PIN handed to pinOk() decides.
        QTest::newRow("fallback") << "9876" << QByteArray("{}") << true;
        QTest::newRow("fallback with blanks") << " 9876\t" << QByteArray(R"({"pin_sha": ""})") << true;
        QTest::newRow("fallback refuses others") << "4321" << QByteArray("{}") << false;
    }

    void pinOk()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, section);
        QFETCH(bool, ok);
        // The same fallback goes to each row, so the rows with a digest also show that the
        // digest's own PIN is accepted.
        QCOMPARE(KidRules::pinOk(typed, parseJson(section), QStringLiteral("9876")), ok);
    }
};

// Needs no application object: the rules and the PIN check run without an event loop.
QTEST_APPLESS_MAIN(TstKids)
#include "tst_kids.moc"
