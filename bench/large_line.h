#pragma once
// The large generated line written the way the catalogue caches it: the six
// lists in download order and "meta.json" stamped now, so a load takes them
// as fresh. Shared by the benchmarks that start from that cache.
#include "detail.h"
#include "fakeline.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>
#include <string>

struct LargeLine {
    size_t channels = 0, movies = 0, series = 0;
    size_t bytes = 0; // of the six lists
};

inline bool writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// `base`: where the lists' images point (a fake line serving them, or nowhere).
inline std::optional<LargeLine> writeLargeLine(const QString& dir, const std::string& base = "http://127.0.0.1:8080")
{
    using namespace fakeline;
    static const char* const keys[] = {"live_cat", "live", "vod_cat", "vod", "series_cat", "series"};
    const Catalogue c = Catalogue::generate(CatalogueSize::preset(Size::Large), 7, true, true);
    const std::string texts[] = {
        detail::categoriesJson(c.liveCategories, true),
        detail::streamsJson(c, detail::ListKind::Live, base, true, {}),
        detail::categoriesJson(c.vodCategories, true),
        detail::streamsJson(c, detail::ListKind::Vod, base, true, {}),
        detail::categoriesJson(c.seriesCategories, true),
        detail::streamsJson(c, detail::ListKind::Series, base, true, {}),
    };
    LargeLine line{c.channels.size(), c.movies.size(), c.series.size(), 0};
    for (size_t k = 0; k < 6; ++k) {
        if (!writeBytes(dir + u'/' + QLatin1String(keys[k]) + QStringLiteral(".json"), texts[k]))
            return std::nullopt;
        line.bytes += texts[k].size();
    }
    const std::string now = std::to_string(QDateTime::currentMSecsSinceEpoch());
    if (!writeBytes(dir + QStringLiteral("/meta.json"), "{\"live\":" + now + ",\"vod\":" + now + "}"))
        return std::nullopt;
    return line;
}
