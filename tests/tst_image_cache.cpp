// The image cache against a fake line: what it asks the network for, what it
// keeps in memory and on disk, and what views show meanwhile.
#include "test_support.h"

#include "core/clock.h"
#include "core/image_cache.h"
#include "core/platform/memory_tuning.h"
#include "core/platform/thread_priority.h"
#include "ui/cards.h"
#include "ui/net_image.h"
#include "ui/poster_grid.h"

#include <QDir>
#include <QDirIterator>
#include <QScrollBar>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <atomic>

namespace {

// A fake line plus a cache whose disk folder outlives it, so it can be reopened.
struct Images {
    explicit Images(ImageCache::Limits limits = {}) { reopen(limits); }
    ~Images() { cache.reset(); }

    void reopen(ImageCache::Limits limits = {})
    {
        // The old cache goes before the new one is built; assigning alone would construct the new
        // one while the old one still had the same folder open.
        cache.reset();
        cache = std::make_unique<ImageCache>(line.http, folder(), limits);
    }
    // Inside the fixture's own directory, so the files survive reopen() and go no further than
    // this test.
    [[nodiscard]] QString folder() const { return line.dir.filePath(QStringLiteral("images")); }
    [[nodiscard]] QString url(const QString& path) const { return line.base() + path; }
    [[nodiscard]] int requests() const { return int(line.server.requests().size()); }
    [[nodiscard]] int requests(const QString& path) const { return line.server.count(path.toStdString()); }

    // Declared before the cache, which is built on line.http, so it is constructed first and
    // destroyed last.
    LineFixture line;
    std::unique_ptr<ImageCache> cache;
};

// Uses the card's own spec, so the tests ask for the box and shape a real poster card would.
ImageSpec posterSpec(const QString& url)
{
    return PosterCard::imageSpec(url, 160, 1.0);
}

QString posterPath(int id)
{
    return QStringLiteral("/img/poster/%1.png").arg(id);
}

// Fetches and waits for the answer; a null image is a failure.
QImage load(ImageCache& cache, const ImageSpec& spec)
{
    bool done = false;
    QImage out;
    // The callback writes to locals by reference. The ticket is declared after them and so is
    // released first, which withdraws a request that timed out before its targets disappear.
    ImageTicket ticket = cache.fetch(spec, [&](const QImage& image) {
        out = image;
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // Skipped when the answer came during fetch() itself; otherwise events run until the callback
    // fires or 15 s have passed.
    while (!done && t.elapsed() < 15'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        qWarning("image not answered: %s", qPrintable(spec.url));
    return out;
}

// Runs events at least once before looking at idle(), so work that is only queued gets its chance
// to start. After 15 s it returns false, and the caller's QVERIFY fails.
bool settle(ImageCache& cache)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    while (!cache.idle() && t.elapsed() < 15'000);
    return cache.idle();
}

qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    // Counts the files directly in the folder; the iterator does not go down into subfolders.
    for (QDirIterator it(path, QDir::Files); it.hasNext();)
        total += QFileInfo(it.next()).size();
    return total;
}

} // namespace

class TestImageCache : public QObject {
    Q_OBJECT

private slots:
    void repeatsComeFromMemoryAndDisk()
    {
        Images images;
        const QString path = posterPath(100001);
        const ImageSpec spec = posterSpec(images.url(path));
        const QImage first = load(*images.cache, spec);
        QVERIFY(!first.isNull());
        QCOMPARE(first.size(), spec.box); // fitted to the card, corners cut
        QCOMPARE(qAlpha(first.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(first.pixel(first.width() / 2, first.height() / 2)), 255);
        QCOMPARE(images.requests(path), 1);

        // find() gives its answer at once from memory, without a ticket or a callback.
        QCOMPARE(images.cache->find(spec), first);
        QVERIFY(!load(*images.cache, spec).isNull());
        // Another size of the same picture is decoded from the disk copy.
        ImageSpec small = ChannelLogo::imageSpec(spec.url, 42, 1.0);
        QCOMPARE(load(*images.cache, small).size(), QSize(42, 42));
        QVERIFY(settle(*images.cache));
        QCOMPARE(images.requests(path), 1);
        // One disk hit for three loads: the first was downloaded, the repeat came from memory, and
        // only the smaller size had to read the file.
        QCOMPARE(images.cache->stats().diskHits, 1);
    }

    void failuresShowThePlaceholder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("delayMs");
        // Needs no fault: status 0, no body, no cut and no delay leave the server's own answer to
        // an unknown picture.
        QTest::newRow("no such image") << "/img/missing/1.png" << 0 << "" << false << 0;
        QTest::newRow("server error") << posterPath(100002) << 500 << "" << false << 0;
        QTest::newRow("not an image") << posterPath(100003) << 0 << "<html>nope</html>" << false << 0;
        QTest::newRow("cut short") << posterPath(100004) << 0 << "" << true << 0;
        // The 5000 ms delay is well over the 600 ms time limit set in the test, so this row fails
        // by time-out.
        QTest::newRow("too slow") << posterPath(100005) << 0 << "" << false << 5000;
    }
    void failuresShowThePlaceholder()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, cut);
        QFETCH(int, delayMs);
        ImageCache::Limits limits;
        limits.timeoutMs = 600;
        Images images(limits);
        fakeline::Fault fault;
        fault.path = path.toStdString();
        fault.status = status;
        fault.body = body.toStdString();
        fault.closeMidBody = cut;
        fault.delayMs = delayMs;
        // Set before the first request, since the test allows only one request for the path in
        // total.
        images.line.server.setFault(fault);

        const QString url = images.url(path);
        QVERIFY(load(*images.cache, posterSpec(url)).isNull());
        QCOMPARE(images.requests(path), 1);

        // Views show the placeholder, and the failed URL is not asked for again soon.
        NetImage view(images.cache.get(), url);
        view.resize(120, 180);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Waits until nothing is pending, so the missing picture means a failure and not one still
        // on its way.
        QVERIFY(settle(*images.cache));
        QVERIFY(!view.showsImage());
        // The third ask for the same URL: the remembered failure answers it, and the server's
        // count stays at one.
        QVERIFY(load(*images.cache, posterSpec(url)).isNull());
        QCOMPARE(images.requests(path), 1);
        images.line.releaseConnections();
    }

    void otherAddressesAreNeverFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "/img/logo/1001.png";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/img/logo/1001.png";
        QTest::newRow("file") << "file:///etc/hostname";
    }
    void otherAddressesAreNeverFetched()
    {
        QFETCH(QString, url);
        Images images;
        QVERIFY(load(*images.cache, posterSpec(url)).isNull());

        ChannelLogo logo(images.cache.get(), url, QStringLiteral("canal uno"), 56);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        QVERIFY(settle(*images.cache));
        QVERIFY(!logo.showsImage()); // the initials
        // Counts every request the server had, not those of one path, so an address turned into
        // some other request would show up too.
        QCOMPARE(images.requests(), 0);
    }

    void restartReusesTheDiskCache()
    {
        Images images;
        QList<ImageSpec> specs;
        for (int id : {100011, 100012, 100013}) {
            specs << posterSpec(images.url(posterPath(id)));
            QVERIFY(!load(*images.cache, specs.last()).isNull());
        }
        // The cache must be at rest before it is closed, so that the reopened one finds all three
        // pictures on disk.
        QVERIFY(settle(*images.cache));
        images.reopen();
        for (const ImageSpec& spec : specs) {
            // The new cache starts with empty memory, so the load that follows has to go to the
            // disk.
            QVERIFY(images.cache->find(spec).isNull());
            QVERIFY(!load(*images.cache, spec).isNull());
        }
        // The server outlives both caches, so its count still holds the first three requests,
        // while the statistics below belong to the new cache alone.
        QCOMPARE(images.requests(), 3);
        QCOMPARE(images.cache->stats().downloads, 0);
        QCOMPARE(images.cache->stats().diskHits, 3);
    }

    // Four at a time per host; what nobody wants any more is neither
    // downloaded nor decoded.
    void droppedRequestsDoNoWork()
    {
        Images images;
        fakeline::Fault slow;
        slow.path = "/img/*";
        // Long enough that none of the first four is answered during the 150 ms wait below, so no
        // place is freed for a fifth.
        slow.delayMs = 700;
        images.line.server.setFault(slow);

        std::vector<ImageTicket> tickets;
        int answered = 0;
        for (int i = 0; i < 10; ++i)
            tickets.push_back(images.cache->fetch(posterSpec(images.url(posterPath(100100 + i))),
                                                  [&](const QImage&) { ++answered; }));
        QTRY_COMPARE(images.requests(), 4);
        QTest::qWait(150);
        QCOMPARE(images.requests(), 4);

        // Dropping the tickets withdraws all ten requests: the four under way are aborted and the
        // six waiting are never sent.
        tickets.clear();
        QVERIFY(settle(*images.cache));
        // Longer than the 700 ms delay, so a late answer would have arrived by now and been
        // counted.
        QTest::qWait(800);
        QCOMPARE(answered, 0);
        QCOMPARE(images.requests(), 4);
        const ImageCache::Stats stats = images.cache->stats();
        // A download counts from its start, so the four aborted ones appear both here and under
        // aborted.
        QCOMPARE(stats.downloads, 4);
        QCOMPARE(stats.aborted, 4);
        QCOMPARE(stats.decodes, 0);
        images.line.releaseConnections();
    }

    void boundsHold()
    {
        ImageCache::Limits limits;
        // Never fetched; only its box is needed, to work out how much memory one poster takes.
        const ImageSpec probe = posterSpec(QStringLiteral("http://x"));
        // Four bytes a pixel, widened to 64 bits before multiplying.
        const qint64 perImage = qint64(probe.box.width()) * probe.box.height() * 4;
        limits.memoryBytes = 3 * perImage;
        limits.diskBytes = 200'000;
        Images images(limits);
        QList<ImageSpec> specs;
        for (int i = 0; i < 8; ++i) {
            specs << posterSpec(images.url(posterPath(100200 + i)));
            QVERIFY(!load(*images.cache, specs.last()).isNull());
            // Checked after each load, so the bound may not be passed even for a while between
            // pictures.
            QVERIFY(images.cache->memoryBytes() <= limits.memoryBytes);
        }
        // Room for three out of eight: the five oldest have been dropped, the first among them.
        QCOMPARE(images.cache->memoryCount(), 3);
        QVERIFY(images.cache->find(specs.first()).isNull());
        QVERIFY(!images.cache->find(specs.last()).isNull());
        QVERIFY(settle(*images.cache));
        QVERIFY(folderBytes(images.folder()) <= limits.diskBytes);
        // The newest stay on disk: dropped from memory, they come back without a request.
        images.cache->clearMemory();
        QVERIFY(!load(*images.cache, specs.last()).isNull());
        // Still the eight first downloads: the picture loaded after clearing memory came from the
        // disk.
        QCOMPARE(images.requests(), 8);
    }

    // Left idle, the cache keeps only its most recent pictures within the
    // resting bound and has the allocator give back the rest; any fetch puts
    // that off until the cache is idle again.
    void restsWhenIdle()
    {
        ManualClock clock;
        ImageCache::Limits limits;
        const ImageSpec probe = posterSpec(QStringLiteral("http://x"));
        // Room for two pictures at rest, against the five the test loads.
        limits.restingBytes = 2 * qint64(probe.box.width()) * probe.box.height() * 4;
        limits.restMs = 1000;
        // Time moves only through advance(), so the steps of 600 and 400 ms can be set exactly
        // against the 1000 ms wait.
        limits.clock = &clock;
        Images images(limits);
        QList<ImageSpec> specs;
        for (int i = 0; i < 5; ++i)
            specs << posterSpec(images.url(posterPath(100400 + i)));
        for (int i = 0; i < 4; ++i)
            QVERIFY(!load(*images.cache, specs[i]).isNull());
        QVERIFY(settle(*images.cache));
        clock.advance(600);
        // A fetch under way holds the rest off; the wait starts again from its end.
        bool arrived = false;
        ImageTicket ticket = images.cache->fetch(specs[4], [&](const QImage& image) { arrived = !image.isNull(); });
        // 1200 ms since the cache first fell idle, which would be enough to rest, but the fetch
        // begun at 600 ms holds it off and all four pictures stay.
        clock.advance(600);
        QCOMPARE(images.cache->memoryCount(), 4);
        QTRY_VERIFY(arrived);
        QVERIFY(settle(*images.cache));
        clock.advance(600);
        // Only 600 ms since the last fetch ended, so all five are still there.
        QCOMPARE(images.cache->memoryCount(), 5);

        // Taken before the rest, since the allocator's release is seen only as a rise in this
        // count.
        const int releases = memory::releaseCount();
        // find() makes the picture recent without starting the wait again: 400 ms more completes
        // the 1000. Without this look, pictures 3 and 4 would stay instead of 1 and 4.
        QVERIFY(!images.cache->find(specs[1]).isNull()); // drawn again: recent now
        clock.advance(400);
        QCOMPARE(images.cache->memoryCount(), 2);
        QVERIFY(!images.cache->find(specs[1]).isNull());
        QVERIFY(!images.cache->find(specs[4]).isNull());
        QTRY_VERIFY(memory::releaseCount() > releases);
        // What was dropped comes back from the disk, not the network.
        const int requests = images.requests();
        QVERIFY(!load(*images.cache, specs[0]).isNull());
        QCOMPARE(images.requests(), requests);
    }

    void netImageKeepsThePreviousPictureWhileLoading()
    {
        Images images;
        NetImage view(images.cache.get(), images.url(posterPath(100301)));
        view.resize(100, 150);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.showsImage());
        const QImage before = view.grab().toImage();

        fakeline::Fault slow;
        slow.path = posterPath(100302).toStdString();
        slow.delayMs = 600;
        images.line.server.setFault(slow);
        view.setUrl(images.url(posterPath(100302)));
        // Once the request has reached the server the new picture is truly loading, held there for
        // 600 ms while the view is compared with its earlier look.
        QTRY_COMPARE(images.requests(posterPath(100302)), 1);
        QVERIFY(view.showsImage());
        QCOMPARE(view.grab().toImage(), before);
        QVERIFY(settle(*images.cache));
        QTRY_VERIFY(view.grab().toImage() != before);
        images.line.releaseConnections();
    }

    // A grid asks only for the cards in view, and a card that scrolls away
    // takes its request with it.
    void gridAsksOnlyForCardsInView()
    {
        Images images;
        fakeline::Fault slow;
        slow.path = "/img/*";
        slow.delayMs = 400;
        images.line.server.setFault(slow);
        PosterGrid grid(images.cache.get());
        // The cards are described on demand by index, and picture ids run from 100000, so a card's
        // request can be traced back to its row.
        grid.setItems(120'000, [&](int i) {
            return PosterData{QString::number(i), images.url(posterPath(100000 + i)), {}, {}, false};
        });
        grid.resize(1000, 700);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const auto [first, last] = grid.visibleRange();
        // The range includes both ends, hence the + 1: cards 0 to 11 would mean twelve requests.
        QCOMPARE(grid.pendingImages(), last - first + 1);

        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
        const auto [top, bottom] = grid.visibleRange();
        // Scrolling drops the old cards' requests at once, while the new cards ask only when
        // events run again.
        QCOMPARE(grid.pendingImages(), 0);
        // Enough for the new cards to ask, but far short of the 400 ms delay, so all of them are
        // still waiting.
        QTest::qWait(50);
        QCOMPARE(grid.pendingImages(), bottom - top + 1);
        QVERIFY(settle(*images.cache));
        QTRY_COMPARE(grid.pendingImages(), 0);
        // Only the cards now in view were decoded; the first ones were dropped before their
        // pictures came.
        QCOMPARE(images.cache->stats().decodes, bottom - top + 1);
        int early = 0;
        for (int i = first; i <= last; ++i)
            early += images.requests(posterPath(100000 + i));
        // The limit of four downloads per host bounds how many of the first cards could have got
        // out before the jump.
        QVERIFY2(early <= 4, "only those already under way reached the server");
        images.line.releaseConnections();
    }

    // Decoding and the other workers run behind the window's thread, which
    // keeps its place even when it runs a worker's job itself.
    void workersYieldToTheWindow()
    {
#if defined(Q_OS_LINUX)
        // On Linux a thread id given to getpriority() yields that thread's own nice value, not one
        // for the whole process.
        const auto niceHere = [] {
            errno = 0;
            return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        };
        const int window = niceHere();
        // Atomic because a pool thread writes it. It starts at the window's value, so a job that
        // never ran would fail the comparison.
        std::atomic<int> worker{window};
        QFuture<void> job = QtConcurrent::run(threads::inBackground([&] { worker = niceHere(); }));
        QTRY_VERIFY(job.isFinished());
        // A higher nice value means a lower priority.
        QVERIFY(worker > window);
        // Runs the wrapped job directly on this thread, which must not be lowered: without
        // privileges a thread usually cannot raise itself again.
        threads::inBackground([] {})();
        QCOMPARE(niceHere(), window);
#else
        QSKIP("thread priorities are per thread only on Linux");
#endif
    }
};

QTEST_MAIN(TestImageCache)
#include "tst_image_cache.moc"
