#include "core/updater.h"

#include <QUrl>

#include <limits>

#include <nlohmann/json.hpp>

namespace updater {

std::optional<UpdateInfo> offer(const Json& section, const QString& panelBase, int currentBuild)
{
    if (!section.is_object())
        return std::nullopt;
    const auto text = [&section](const char* key) {
        const auto it = section.find(key);
        return it == section.end() ? QString() : asStr(*it);
    };
    const auto found = section.find("versionCode");
    const long long versionCode = found == section.end() ? 0 : asInt(*found);
    const QString url = text("url");
    const QString digest = text("sha256");
    if (versionCode <= 0 || url.isEmpty() || digest.isEmpty())
        return std::nullopt;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString panelHost = QUrl(panelBase).host();
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty() ||
        parsed.host().compare(panelHost, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (versionCode <= currentBuild || versionCode > std::numeric_limits<int>::max())
        return std::nullopt;
    return UpdateInfo{int(versionCode), text("versionName"), url, text("notes"), digest.toLower()};
}

} // namespace updater
