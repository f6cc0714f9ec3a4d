/*
 * Turns the advertising section of the remote configuration into a settings value in one pass,
 * leaving the default in place for what is missing or unusable.
 */
#include "core/ads.h"

#include <nlohmann/json.hpp>

#include <algorithm>

AdSettings AdSettings::from(const Json& section)
{
    AdSettings s;
    if (!section.is_object())
        return s;
    // A missing key yields a shared null value; it is static because the lambda returns a
    // reference.
    const auto at = [&section](const char* key) -> const Json& {
        static const Json none;
        const auto it = section.find(key);
        return it == section.end() ? none : *it;
    };
    s.switchedOn = at("enabled").is_boolean() && at("enabled").get<bool>();
    if (const Json& images = at("images"); images.is_array())
        for (const Json& image : images) {
            const QString url = asStr(image);
            if (url.startsWith(QLatin1String("http")))
                s.images << url;
        }
    // Clamped as long long before the cast, so no huge number wraps: every_minutes 0 gives 1, 9000
    // gives 600.
    const auto clamped = [&at](const char* key, long long fallback, long long low, long long high) {
        return int(std::clamp(asInt(at(key), fallback), low, high));
    };
    s.firstDelaySeconds = clamped("first_delay_seconds", 20, 3, 3600);
    s.everyMinutes = clamped("every_minutes", 5, 1, 600);
    s.showSeconds = clamped("show_seconds", 15, 3, 600);
    s.sizePercent = clamped("size_percent", 30, 10, 60);
    const QString position = asStr(at("position"));
    if (!position.isEmpty())
        s.position = position;
    return s;
}
