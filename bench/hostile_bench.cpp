// The worst shapes a broken or hostile server can send, read the way the app
// reads them: through the real requests against the fake line, with a timer
// on the UI thread that notes the longest time it could not run. Prints
//   <shape>_ms=N            from the request to the value in hand
//   <shape>_ui_stall_ms=N   the longest the UI thread was held meanwhile
// and, for work that only ever runs on a worker, the time alone.
// Targets: every _ms under 100 off the UI thread, every stall under 16.
//   hostile_bench [--quick]   (--quick: smaller shapes, for a smoke run)
#include "core/catalog_data.h"
#include "core/clock.h"
#include "core/http.h"
#include "core/json.h"
#include "core/models.h"
#include "core/platform/prefs.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/xtream.h"
#include "fakeline.h"
#include "profile_device.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The longest gap between two turns of the UI thread's event loop.
class StallMeter {
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _worst = std::max(_worst, _since.restart());
        });
        _since.start();
        _timer.start();
    }
    [[nodiscard]] qint64 worst() const { return _worst; }

private:
    QTimer _timer;
    QElapsedTimer _since;
    qint64 _worst = 0;
};

void print(const char* shape, qint64 ms, qint64 stall)
{
    std::printf("%s_ms=%lld\n%s_ui_stall_ms=%lld\n", shape, static_cast<long long>(ms), shape,
                static_cast<long long>(stall));
    std::fflush(stdout);
}

template <typename T> void timed(const char* shape, QCoro::Task<T> task)
{
    QElapsedTimer clock;
    clock.start();
    StallMeter meter;
    const Outcome<T> out = runTask(std::move(task), 120'000);
    const qint64 ms = clock.elapsed();
    if (!out.ok())
        std::fprintf(stderr, "%s: %s\n", shape, qPrintable(out.error));
    print(shape, ms, meter.worst());
}

// {"k<n>":<n>,...} with keys in descending order, `count` of them.
std::string manyKeys(int count)
{
    std::string text = "{";
    for (int i = count; i > 0; --i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i > 1 ? "," : "");
    return text + "}";
}

fakeline::Fault answer(const char* path, std::string body, const char* action = "")
{
    fakeline::Fault f;
    f.path = path;
    f.action = action;
    f.actionMustBeAbsent = path == std::string("/player_api.php") && !*action;
    f.body = std::move(body);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    const int scale = quick ? 10 : 1;

    // The parse alone, as a worker does it.
    {
        const std::string text = manyKeys(200'000 / scale);
        // Taken in turns with the library's own parser into its sorted object
        // (which the app cannot use: it loses the order of the keys), for scale;
        // the median of seven, once the allocator has warmed up.
        std::vector<qint64> ours;
        std::vector<qint64> sorted;
        for (int run = 0; run < 8; ++run) {
            QElapsedTimer clock;
            clock.start();
            const Json doc = parseJsonText(text);
            if (run > 0)
                ours.push_back(clock.elapsed());
            if (doc.size() != size_t(200'000 / scale))
                return std::fprintf(stderr, "hostile_bench: the object lost keys\n"), 1;
            clock.restart();
            const nlohmann::json plain = nlohmann::json::parse(text);
            if (run > 0)
                sorted.push_back(clock.elapsed());
        }
        std::sort(ours.begin(), ours.end());
        std::sort(sorted.begin(), sorted.end());
        std::printf("parse_200k_keys_ms=%lld\nparse_200k_keys_sorted_object_ms=%lld\n",
                    static_cast<long long>(ours[ours.size() / 2]), static_cast<long long>(sorted[sorted.size() / 2]));
    }

    fakeline::Server server;
    if (!server.start(0))
        return std::fprintf(stderr, "hostile_bench: the fake line cannot listen\n"), 1;
    const auto demo = fakeline::Server::demoAccount();
    Http http;
    const Xtream x(http, QString::fromStdString(server.baseUrl()), QString::fromStdString(demo.username),
                   QString::fromStdString(demo.password));

    // Series details with 50,000 seasons listed backwards.
    {
        std::string body = R"({"info":{"name":"s"},"episodes":{)";
        const int seasons = 50'000 / scale;
        for (int i = seasons; i > 0; --i)
            body += "\"" + std::to_string(i) + R"(":[{"id":")" + std::to_string(i) + R"(","episode_num":1}])" +
                    (i > 1 ? "," : "");
        body += "}}";
        QElapsedTimer clock;
        clock.start();
        const SeriesInfo read = SeriesInfo::fromJson(parseJsonText(body));
        std::printf("series_50k_seasons_backwards_read_ms=%lld\n", static_cast<long long>(clock.elapsed()));
        if (read.seasons.size() != seasons || read.seasons.front() != QStringLiteral("1"))
            return std::fprintf(stderr, "hostile_bench: the seasons are out of order\n"), 1;
        server.setFault(answer("/player_api.php", body, "get_series_info"));
        timed("series_50k_seasons_backwards", x.seriesInfo(1));
    }

    // A sign-in whose account facts fill the whole answer with keys.
    {
        std::string keys = manyKeys(70'000 / scale);
        keys.pop_back();
        server.setFault(answer("/player_api.php", R"({"user_info":{"auth":1,)" + keys.substr(1) + "}}"));
        timed("sign_in_70k_keys", x.auth());
    }
    server.clearFaults();

    // A configuration as large as one may be, all keys.
    {
        server.setFault(answer("/panel/config.json", R"({"windows":)" + manyKeys(18'000 / scale) + "}"));
        QTemporaryDir dir;
        Prefs prefs(dir.filePath(QStringLiteral("prefs.ini")));
        ManualClock clock;
        RemoteConfig config(http, prefs, QString::fromStdString(server.baseUrl()) + QStringLiteral("/panel"),
                            QStringLiteral("1"), clock);
        timed("config_18k_keys", config.refresh(true));
        config.dispose();
    }

    // A profile's library on the panel nearly as large as one may be, all keys.
    {
        ProfileDevice device(server);
        runTask(device.store.attach());
        fakeline::PanelProfile p;
        p.name = "Ana";
        const int64_t id = server.profiles().add(device.account(), p);
        runTask(device.store.loadProfiles());
        Profile chosen;
        for (const Profile& listed : device.store.profiles())
            if (listed.id == id)
                chosen = listed;
        server.setFault(answer("/panel/perfiles.php", R"({"updated":7,"data":)" + manyKeys(250'000 / scale) + "}"));
        timed("profile_250k_keys", device.store.select(chosen));
        server.clearFaults();
    }

    // A film list of one title a million times, for the newly added row,
    // beside the same list with a million distinct titles for scale; both are
    // only ever read on the catalogue's worker.
    for (const bool oneTitle : {true, false}) {
        QTemporaryDir dir;
        for (const char* key : kCatalogKeys) {
            QFile f(dir.filePath(QString::fromLatin1(key) + QStringLiteral(".json")));
            if (!f.open(QIODevice::WriteOnly))
                return std::fprintf(stderr, "hostile_bench: cannot write the lists\n"), 1;
            if (key == std::string("vod")) {
                QByteArray list = "[";
                const int copies = 1'000'000 / scale;
                for (int i = 1; i <= copies; ++i)
                    list += R"({"name":"Matrix)" + (oneTitle ? QByteArray() : QByteArray::number(i)) +
                            R"(","stream_id":)" + QByteArray::number(i) + R"(,"added":")" +
                            QByteArray::number(i % 977) + R"(","category_id":"1"})" + (i < copies ? "," : "");
                f.write(list + "]");
            } else {
                f.write("[]");
            }
        }
        QElapsedTimer clock;
        clock.start();
        const DiskLoad load = loadCatalogDirectory(dir.path(), std::nullopt);
        std::printf("%s_load_ms=%lld\n", oneTitle ? "one_title_1m_copies" : "distinct_titles_1m",
                    static_cast<long long>(clock.elapsed()));
        if (!load.view || load.view->movies.recent.size() != (oneTitle ? 1u : 40u))
            return std::fprintf(stderr, "hostile_bench: the newly added row is wrong\n"), 1;
    }
    http.clearConnectionCache();
    return 0;
}
