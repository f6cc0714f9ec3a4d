#pragma once
// The player page over real services signed in to the fake line (the demo
// account, films three minutes long), in a window holding a page stack, with
// the test clock driving the page's timers.
#include "app_services.h"

#include "core/play_items.h"
#include "frame/navigator.h"
#include "pages/player/player_screen.h"

#include <QDateTime>
#include <QTest>

namespace playertest {

inline constexpr int kWait = 20'000;

inline fakeline::Options longerFilms()
{
    fakeline::Options options;
    options.movieSeconds = 180; // a resume place must lie past the first minute
    return options;
}

inline PlayerConfig quiet(bool live)
{
    return PlayerConfig::full(live).silent();
}

// Real services signed in to the fake line with the demo account, and a
// window holding a page stack.
struct App : AppServices {
    explicit App(fakeline::Options options = longerFilms())
        : AppServices(std::move(options), QDateTime::currentMSecsSinceEpoch()), navigator(new QWidget)
    {
        storeSignIn();
        runTask(session.init());
        navigator.resize(640, 400);
        navigator.show();
    }
    ~App() { navigator.popAll(); }

    PlayerScreen* push(QList<PlayItem> items, int index, EpgLoader epg = {})
    {
        const PlayerConfig config = quiet(items.first().live);
        auto* page = new PlayerScreen(services, std::move(items), index, std::move(epg), config);
        navigator.push(page, 0);
        return page;
    }

    [[nodiscard]] QList<LiveChannel> channels(int count) const
    {
        QByteArray json = "[";
        int n = 0;
        for (const fakeline::Channel& c : line.server.catalogue().channels) {
            if (!c.hasEpg)
                continue;
            json += (n ? "," : "") + QStringLiteral("{\"stream_id\":%1,\"num\":%2,\"name\":\"%3\"}")
                                         .arg(c.streamId)
                                         .arg(c.num)
                                         .arg(QString::fromStdString(c.name).remove(u'"').remove(u'\\'))
                                         .toUtf8();
            if (++n == count)
                break;
        }
        return LiveChannel::listFrom(json + "]");
    }

    [[nodiscard]] Movie movie(const char* extension) const
    {
        for (const fakeline::Movie& m : line.server.catalogue().movies)
            if (m.extension == extension)
                return Movie::listFrom(QStringLiteral("[{\"stream_id\":%1,\"name\":\"Película %1\",\"container_"
                                                      "extension\":\"%2\"}]")
                                           .arg(m.streamId)
                                           .arg(QString::fromLatin1(extension))
                                           .toUtf8())
                    .first();
        return {};
    }

    // Makes a stream's clip ahead, so the first test's waits are about playing.
    void prepare(const QString& url) { QVERIFY(line.server.prepareStream(url.mid(line.base().size()).toStdString())); }

    Navigator navigator;
};

} // namespace playertest
