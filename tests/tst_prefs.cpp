// The preferences store: what is set reads back at once, reaches the file
// off the caller's thread, survives a reopen, and a batch lands in one write.
#include "core/platform/prefs.h"

#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

class TestPrefs : public QObject {
    Q_OBJECT
private slots:
    void writesComeBackAfterAReopen();
    void aBatchIsOneWrite();
    void aSlowDiskDoesNotHoldTheCaller();
};

void TestPrefs::writesComeBackAfterAReopen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    auto first = std::make_unique<Prefs>(path);
    first->setString(QStringLiteral("user"), QStringLiteral("ana, \"la\" de 1/2"));
    first->setInt(QStringLiteral("clock/offset"), -1234567890123);
    first->setBool(QStringLiteral("kids"), true);
    first->setString(QStringLiteral("multi/1"), QStringLiteral("a"));
    first->setString(QStringLiteral("multi/2"), QStringLiteral("b"));
    first->setString(QStringLiteral("gone"), QStringLiteral("x"));
    first->remove(QStringLiteral("gone"));
    first->remove(QStringLiteral("multi")); // a group goes with everything in it
    QVERIFY(!first->contains(QStringLiteral("multi/1")));

    // Opened again while the first store still lives: it waits for the first one's writes.
    const auto check = [](const Prefs& p) {
        QCOMPARE(p.getString(QStringLiteral("user")), QStringLiteral("ana, \"la\" de 1/2"));
        QCOMPARE(p.getInt(QStringLiteral("clock/offset")), -1234567890123);
        QVERIFY(p.getBool(QStringLiteral("kids")));
        QCOMPARE(p.keys(), QStringList({QStringLiteral("clock/offset"), QStringLiteral("kids"), QStringLiteral("user")}));
    };
    check(*first);
    check(Prefs(path));
    first.reset();
    check(Prefs(path));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("kids")).toString(), QStringLiteral("true"));
}

void TestPrefs::aBatchIsOneWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    Prefs prefs(path);
    QList<QStringList> states; // the keys in the file after each write
    prefs.setFlushObserver([&] { states << QSettings(path, QSettings::IniFormat).allKeys(); });
    {
        Prefs::Batch batch(prefs);
        prefs.setString(QStringLiteral("a"), QStringLiteral("1"));
        prefs.setString(QStringLiteral("b"), QStringLiteral("2"));
        {
            Prefs::Batch inner(prefs);
            prefs.setString(QStringLiteral("c"), QStringLiteral("3"));
        }
        prefs.waitWritten();
        QVERIFY(states.isEmpty()); // nothing leaves before the outermost batch ends
    }
    prefs.waitWritten();
    QCOMPARE(states, QList<QStringList>({{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}));
}

void TestPrefs::aSlowDiskDoesNotHoldTheCaller()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    QSemaphore writing;
    QSemaphore release;
    std::atomic<int> writes = 0;
    {
        Prefs prefs(path);
        // The first write's end is held, the way a busy disk holds a sync.
        prefs.setFlushObserver([&] {
            if (writes++ == 0) {
                writing.release();
                release.tryAcquire(1, 10'000);
            }
        });
        prefs.setString(QStringLiteral("a"), QStringLiteral("1"));
        QVERIFY(writing.tryAcquire(1, 10'000));
        // Still writing the first: these return, and read back, at once.
        prefs.setString(QStringLiteral("b"), QStringLiteral("2"));
        prefs.setInt(QStringLiteral("c"), 3);
        QCOMPARE(prefs.getString(QStringLiteral("b")), QStringLiteral("2"));
        QCOMPARE(writes.load(), 1);
        release.release();
    } // closing waits for the rest
    QCOMPARE(writes.load(), 2); // what queued behind the held write went in one more
    const QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("b")).toString(), QStringLiteral("2"));
    QCOMPARE(file.value(QStringLiteral("c")).toString(), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
