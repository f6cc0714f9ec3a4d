// What the configuration's "windows" section may offer as an update: only a
// newer build, over https from the panel's own host, with its digest.
#include "core/json.h"
#include "core/updater.h"

#include <QTest>

#include <nlohmann/json.hpp>

class TestUpdater : public QObject {
    Q_OBJECT
private slots:
    void onlyASafeNewerBuildIsOffered_data();
    void onlyASafeNewerBuildIsOffered();
};

namespace {

constexpr const char* kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

} // namespace

void TestUpdater::onlyASafeNewerBuildIsOffered_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("offered");
    const QString url = QStringLiteral("https://panel.example.com/files/Setup.exe");
    const auto manifest = [](const QString& versionCode, const QString& link, const QString& digest) {
        return QStringLiteral(R"({"versionCode":%1,"versionName":"1.0.12","url":"%2","notes":"Mejoras","sha256":"%3"})")
            .arg(versionCode, link, digest);
    };
    const QString digest = QString::fromLatin1(kDigest);
    QTest::newRow("one build newer") << manifest(QStringLiteral("12"), url, digest) << true;
    QTest::newRow("the same build") << manifest(QStringLiteral("11"), url, digest) << false;
    QTest::newRow("an older build") << manifest(QStringLiteral("3"), url, digest) << false;
    QTest::newRow("build as text") << manifest(QStringLiteral("\"12\""), url, digest) << true;
    QTest::newRow("no build") << manifest(QStringLiteral("0"), url, digest) << false;
    QTest::newRow("digest in upper case") << manifest(QStringLiteral("12"), url, digest.toUpper()) << true;
    QTest::newRow("empty digest") << manifest(QStringLiteral("12"), url, QString()) << false;
    QTest::newRow("no digest") << QStringLiteral(R"({"versionCode":12,"url":"%1"})").arg(url) << false;
    QTest::newRow("no url") << manifest(QStringLiteral("12"), QString(), digest) << false;
    QTest::newRow("http") << manifest(QStringLiteral("12"), QStringLiteral("http://panel.example.com/Setup.exe"), digest)
                          << false;
    QTest::newRow("another host")
        << manifest(QStringLiteral("12"), QStringLiteral("https://files.example.net/Setup.exe"), digest) << false;
    QTest::newRow("a look-alike host")
        << manifest(QStringLiteral("12"), QStringLiteral("https://panel.example.com.evil.net/Setup.exe"), digest)
        << false;
    QTest::newRow("the host in capitals")
        << manifest(QStringLiteral("12"), QStringLiteral("https://PANEL.example.com/Setup.exe"), digest) << true;
    QTest::newRow("relative") << manifest(QStringLiteral("12"), QStringLiteral("/files/Setup.exe"), digest) << false;
    QTest::newRow("no host") << manifest(QStringLiteral("12"), QStringLiteral("https:///Setup.exe"), digest) << false;
    QTest::newRow("not an object") << QStringLiteral("[12]") << false;
}

void TestUpdater::onlyASafeNewerBuildIsOffered()
{
    QFETCH(QString, section);
    QFETCH(bool, offered);
    const std::optional<UpdateInfo> info = updater::offer(Json::parse(section.toStdString()),
                                                          QStringLiteral("https://panel.example.com/panel"), 11);
    QCOMPARE(info.has_value(), offered);
    if (!info)
        return;
    QCOMPARE(info->versionCode, 12);
    QCOMPARE(info->versionName, QStringLiteral("1.0.12"));
    QCOMPARE(info->notes, QStringLiteral("Mejoras"));
    QCOMPARE(info->sha256, QString::fromLatin1(kDigest)); // lower case whatever was sent
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
