// The demo line as the app reads it: the profiles a new demo panel starts
// with, read back through the app's own profile store and found in the
// catalogue, and the films that fail on purpose kept out of what is new.
#include "app_services.h"

#include "core/json.h"
#include "core/kids.h"

#include <nlohmann/json.hpp>

#include <QTest>

namespace {

fakeline::Options demoOptions()
{
    fakeline::Options options;
    options.panelConfig = fakeline::Server::demoPanelConfig();
    options.signalTests = true;
    options.demoProfiles = true;
    options.movieSeconds = 600;
    return options;
}

struct App : AppServices {
    App() : AppServices(demoOptions())
    {
        storeSignIn();
        runTask(session.init());
        runTask(catalog.ensureLoaded());
    }
    ~App() { line.releaseConnections(); }

    void choose(const Profile& profile)
    {
        const Outcome<void> out = runTask(profiles.select(profile));
        QVERIFY2(out.ok(), qPrintable(out.error));
    }

    bool isSignalTest(const Movie& movie) const
    {
        for (const Category& c : catalog.allMovieCategories())
            if (c.categoryId == movie.categoryId())
                return c.categoryName == QStringLiteral("PRUEBAS DE SEÑAL");
        return false;
    }
};

} // namespace

class TestDemoLine : public QObject {
    Q_OBJECT
private slots:
    void aNewPanelGreetsLikeASubscribersLine();
    void filmsThatFailOnPurposeAreNotNew();
};

// Each profile's favourites and the film left half-way are names the
// catalogue has, and the kids profile's ones show under the demo's kids rules.
void TestDemoLine::aNewPanelGreetsLikeASubscribersLine()
{
    App app;
    QVERIFY(runTask(app.profiles.attach()).ok());
    const Outcome<QList<Profile>> listed = runTask(app.profiles.loadProfiles());
    QVERIFY2(listed.ok(), qPrintable(listed.error));
    QCOMPARE(listed.value->size(), 2);
    const Profile adult = listed.value->at(0), kids = listed.value->at(1);
    QVERIFY(!adult.kid);
    QVERIFY(kids.kid);

    const auto checkLibrary = [&](const Profile& profile, int percent) {
        app.choose(profile);
        QCOMPARE(app.profiles.currentName(), profile.name);
        const QStringList films = app.profiles.favMovieNames(), series = app.profiles.favSeriesNames();
        QVERIFY2(films.size() >= 2 && series.size() >= 2, qPrintable(profile.name));
        QCOMPARE(app.catalog.moviesNamed(films).size(), films.size());
        QCOMPARE(app.catalog.seriesNamed(series).size(), series.size());
        const QList<ResumeEntry> resumes = app.profiles.movieResumes();
        QCOMPARE(resumes.size(), 1);
        QCOMPARE(resumes.first().pro, percent);
        QCOMPARE(resumes.first().lastPosition, 600'000 * percent / 100);
        const std::optional<Movie> film = app.catalog.movieByName(resumes.first().name);
        QVERIFY(film);
        QVERIFY(!films.contains(resumes.first().name));
        QVERIFY(!app.isSignalTest(*film));
        for (const Movie& m : app.catalog.moviesNamed(films))
            QVERIFY(!app.isSignalTest(m));
    };
    checkLibrary(adult, 50);
    const std::optional<KidRules> rules =
        KidRules::fromConfig(parseJson(QByteArray(fakeline::Server::demoPanelConfig().c_str()))["infantil"]);
    app.catalog.setKidRules(rules);
    checkLibrary(kids, 30);
}

void TestDemoLine::filmsThatFailOnPurposeAreNotNew()
{
    App app;
    const Items<Movie> recent = app.catalog.recentMovies();
    QVERIFY(recent.size() > 2);
    // The small line lists every film as new: the two tests come last.
    QVERIFY(!app.isSignalTest(recent[0]));
    QVERIFY(app.isSignalTest(recent[recent.size() - 1]));
    QVERIFY(app.isSignalTest(recent[recent.size() - 2]));
    QVERIFY(!app.isSignalTest(recent[recent.size() - 3]));
}

QTEST_MAIN(TestDemoLine)
#include "tst_demo_line.moc"
