// The advertising over live TV: what the configuration's section asks for
// (clamped, positions, usable images), and the overlay's schedule on the test
// clock with real images from the fake line: the first delay, the time shown,
// the rotation shared by every overlay, a switch off and on, the placement.
#include "test_support.h"

#include "core/ads.h"
#include "core/clock.h"
#include "core/image_cache.h"
#include "core/json.h"
#include "ui/ad_overlay.h"

#include <QApplication>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

// Longest real wait, in milliseconds, for an image to load. The manual clock stands still
// meanwhile, so a slow load cannot bring the next step of the schedule due.
constexpr int kWait = 10'000;

// Overlays work with the rig's clock and image cache. An overlay must therefore be declared after
// its rig, so that it is destroyed first.
struct Rig {
    Rig() : images(line.http, line.dir.filePath(QStringLiteral("images"))) {}

    // Three images of the fake line, shown after 5 s for 4 s every 2 min.
    [[nodiscard]] Json section(bool enabled = true) const
    {
        Json s;
        s["enabled"] = enabled;
        for (const char* id : {"ad1", "ad2", "ad3"})
            s["images"].push_back((line.base() + QStringLiteral("/img/backdrop/%1.png").arg(QLatin1String(id)))
                                      .toStdString());
        s["first_delay_seconds"] = 5;
        s["every_minutes"] = 2;
        s["show_seconds"] = 4;
        s["position"] = "top_left";
        s["size_percent"] = 30;
        return s;
    }
    std::unique_ptr<AdOverlay> overlay(bool enabled = true)
    {
        auto o = std::make_unique<AdOverlay>(&images, clock, AdSettings::from(section(enabled)));
        o->resize(1000, 500);
        return o;
    }

    // Declared ahead of `images`, whose constructor already takes this member's HTTP client and
    // directory.
    LineFixture line;
    ManualClock clock;
    ImageCache images;
};

} // namespace

class TestAds : public QObject {
    Q_OBJECT
private slots:
    void theSectionIsReadAndClamped_data();
    void theSectionIsReadAndClamped();
    void showsAfterTheFirstDelayStaysAndRotates();
    void aSwitchOffFadesOutAndOnWaitsTheFirstDelay();
    void anEmptiedListEndsTheCycle();
    void aHeldOverlayShowsNothingUntilReleased();
};

void TestAds::theSectionIsReadAndClamped_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QList<int>>("numbers"); // first delay s, every min, show s, size %
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("top");
    const QStringList one{QStringLiteral("http://x/a.png")};
    QTest::newRow("defaults") << R"({"enabled":true,"images":["http://x/a.png"]})" << true << one
                              << QList<int>{20, 5, 15, 30} << false << false;
    // Each number is raised to its own minimum: 1 to 3 s, 0 to 1 min, -4 to 3 s and 2 to 10 %.
    QTest::newRow("clamped low") << R"({"enabled":true,"images":["http://x/a.png"],"first_delay_seconds":1,)"
                                    R"("every_minutes":0,"show_seconds":-4,"size_percent":2})"
                                 << true << one << QList<int>{3, 1, 3, 10} << false << false;
    // The interval comes as text: "900" is read as a number and then cut to 600, like the 1000 s
    // of showing. The delay stops at 3600 s and the size at 60 %.
    QTest::newRow("clamped high") << R"({"enabled":true,"images":["http://x/a.png"],"first_delay_seconds":99999,)"
                                     R"("every_minutes":"900","show_seconds":1000,"size_percent":90})"
                                  << true << one << QList<int>{3600, 600, 600, 60} << false << false;
    QTest::newRow("left") << R"({"enabled":true,"images":["http://x/a.png"],"position":"left"})" << true << one
                          << QList<int>{20, 5, 15, 30} << true << false;
    QTest::newRow("top") << R"({"enabled":true,"images":["http://x/a.png"],"position":"top"})" << true << one
                         << QList<int>{20, 5, 15, 30} << false << true;
    QTest::newRow("top left") << R"({"enabled":true,"images":["http://x/a.png"],"position":"top_left"})" << true
                              << one << QList<int>{20, 5, 15, 30} << true << true;
    // The number, the ftp address, the empty text and the null are dropped; the two web addresses
    // keep their order.
    QTest::newRow("usable images only")
        << R"({"enabled":true,"images":["http://x/a.png",7,"ftp://x/b.png","","https://x/c.png",null]})" << true
        << QStringList{QStringLiteral("http://x/a.png"), QStringLiteral("https://x/c.png")}
        << QList<int>{20, 5, 15, 30} << false << false;
    // With no usable image left, enabled() is false although the section says true.
    QTest::newRow("no usable image") << R"({"enabled":true,"images":["ftp://x/a.png"]})" << false << QStringList()
                                     << QList<int>{20, 5, 15, 30} << false << false;
    // The text "true" does not count as the boolean, though the images are still read.
    QTest::newRow("enabled as text") << R"({"enabled":"true","images":["http://x/a.png"]})" << false << one
                                     << QList<int>{20, 5, 15, 30} << false << false;
    QTest::newRow("images not a list") << R"({"enabled":true,"images":"http://x/a.png"})" << false << QStringList()
                                       << QList<int>{20, 5, 15, 30} << false << false;
    QTest::newRow("not an object") << R"([1,2])" << false << QStringList() << QList<int>{20, 5, 15, 30} << false
                                   << false;
}

void TestAds::theSectionIsReadAndClamped()
{
    QFETCH(QString, json);
    QFETCH(bool, enabled);
    QFETCH(QStringList, images);
    QFETCH(QList<int>, numbers);
    QFETCH(bool, left);
    QFETCH(bool, top);
    const AdSettings s = AdSettings::from(Json::parse(json.toStdString()));
    QCOMPARE(s.enabled(), enabled);
    QCOMPARE(s.images, images);
    QCOMPARE((QList<int>{s.firstDelaySeconds, s.everyMinutes, s.showSeconds, s.sizePercent}), numbers);
    QCOMPARE(s.left(), left);
    QCOMPARE(s.top(), top);
}

// The first image after the first delay, for its seconds, then the next
// every two minutes; a new overlay (another channel) waits the first delay
// again and goes on with the rotation.
void TestAds::showsAfterTheFirstDelayStaysAndRotates()
{
    Rig rig;
    const QStringList images = AdSettings::from(rig.section()).images;
    // Earlier tests may have moved the shared rotation, so the expected image is counted from
    // here: a start of 4 gives index 4 % 3 = 1.
    const int start = AdOverlay::rotation();
    auto overlay = rig.overlay();
    QVERIFY(overlay->imageRect().isEmpty());
    rig.clock.advance(4'999);
    // Real time for a picture shown too early to arrive; without it the check could pass merely
    // because loading had not finished.
    QTest::qWait(100);
    QVERIFY(!overlay->imageShown());
    rig.clock.advance(1);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
    QCOMPARE(overlay->currentImage(), images.at(start % 3));
    // Top left, at most 30 % of the width and 60 % of the height.
    const QRect r = overlay->imageRect();
    QCOMPARE(r.topLeft(), QPoint(20, 20));
    // Both limits come to 300 px in the 1000 x 500 overlay. The width has to reach its limit, give
    // or take a pixel of rounding, so an image scaled too small fails as well.
    QVERIFY(r.width() <= 300 && r.height() <= 300 && r.width() >= 299);

    rig.clock.advance(3'999);
    QVERIFY(overlay->imageShown());
    rig.clock.advance(1);
    // Checked without a wait: the state changes within advance(), 4,000 ms after the show began.
    QVERIFY(!overlay->imageShown());
    QVERIFY(!overlay->imageRect().isEmpty()); // kept, see-through, until the next

    // The two minutes run from the start of the show, 4 s of which have passed, so 116 s remain.
    rig.clock.advance(120'000 - 4'000);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
    QCOMPARE(overlay->currentImage(), images.at((start + 1) % 3));

    // The new overlay is built before the assignment destroys the old one. Its first delay starts
    // afresh, while the image index goes on to start + 2.
    overlay = rig.overlay();
    rig.clock.advance(4'999);
    QTest::qWait(100);
    QVERIFY(!overlay->imageShown());
    rig.clock.advance(1);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
    QCOMPARE(overlay->currentImage(), images.at((start + 2) % 3));
    QCOMPARE(AdOverlay::rotation(), start + 3);
}

void TestAds::aSwitchOffFadesOutAndOnWaitsTheFirstDelay()
{
    Rig rig;
    auto overlay = rig.overlay();
    rig.clock.advance(5'000);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
    overlay->setSettings(AdSettings::from(rig.section(false)));
    QVERIFY(!overlay->imageShown());
    // Ten minutes would cover the first delay and several two-minute intervals, so a schedule left
    // running would show itself.
    rig.clock.advance(600'000);
    QTest::qWait(100);
    QVERIFY(!overlay->imageShown());

    // The time spent switched off does not count: the full 5 s start at this call.
    overlay->setSettings(AdSettings::from(rig.section(true)));
    rig.clock.advance(4'999);
    QTest::qWait(100);
    QVERIFY(!overlay->imageShown());
    rig.clock.advance(1);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
}

// Still switched on, no image left: the show that comes due ends the cycle,
// and images coming back do not restart it.
void TestAds::anEmptiedListEndsTheCycle()
{
    Rig rig;
    auto overlay = rig.overlay();
    Json empty = rig.section();
    empty["images"] = Json::array();
    overlay->setSettings(AdSettings::from(empty));
    const int before = AdOverlay::rotation();
    // The due moment passes while there is nothing to show. The images return after it, and the
    // ten minutes that follow bring no show and no step of the rotation.
    rig.clock.advance(5'000);
    overlay->setSettings(AdSettings::from(rig.section()));
    rig.clock.advance(600'000);
    QTest::qWait(100);
    QVERIFY(!overlay->imageShown());
    QCOMPARE(AdOverlay::rotation(), before);
}

// Held (the channel down, an error shown): a visible image goes at once,
// none fades in while held, and the show that came due comes on release.
void TestAds::aHeldOverlayShowsNothingUntilReleased()
{
    Rig rig;
    auto overlay = rig.overlay();
    rig.clock.advance(5'000);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
    overlay->setHeld(true);
    QVERIFY(!overlay->imageShown());
    QTest::qWait(AdOverlay::fadeMs + 100);
    QImage drawn(overlay->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    overlay->render(&drawn);
    QCOMPARE(drawn.pixelColor(overlay->imageRect().center()).alpha(), 0);

    const int before = AdOverlay::rotation();
    rig.clock.advance(120'000);
    QTest::qWait(300);
    QVERIFY(!overlay->imageShown());
    QCOMPARE(AdOverlay::rotation(), before);

    overlay->setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->imageShown(), kWait);
    QCOMPARE(AdOverlay::rotation(), before + 1);
    // Held while its picture loads: it waits for the release as well.
    overlay->setHeld(true);
    rig.clock.advance(120'000);
    overlay->setHeld(false);
    overlay->setHeld(true);
    QTest::qWait(300);
    QVERIFY(!overlay->imageShown());
}

QTEST_MAIN(TestAds)
#include "tst_ads.moc"
