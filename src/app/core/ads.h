#pragma once
// What the remote configuration's "ads" section asks of the advertising
// images over live TV, read once and clamped to sane limits.
#include "core/json.h"

#include <QString>
#include <QStringList>

struct AdSettings {
    bool switchedOn = false; // "enabled" is exactly true
    QStringList images;      // the entries that are texts starting with "http", in order
    int firstDelaySeconds = 20;
    int everyMinutes = 5;
    int showSeconds = 15;
    QString position = QStringLiteral("bottom_right");
    int sizePercent = 30;

    // Something to show: switched on with at least one usable image.
    [[nodiscard]] bool enabled() const { return switchedOn && !images.isEmpty(); }
    // The image sits at the left edge ("…left"), otherwise at the right.
    [[nodiscard]] bool left() const { return position.endsWith(QLatin1String("left")); }
    // At the top edge ("top…"), otherwise at the bottom.
    [[nodiscard]] bool top() const { return position.startsWith(QLatin1String("top")); }

    // A missing or malformed section reads as switched off.
    [[nodiscard]] static AdSettings from(const Json& section);
};
