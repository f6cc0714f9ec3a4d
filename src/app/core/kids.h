#pragma once
// What a kids profile may see (category-name patterns from the "infantil"
// section of the remote configuration, with built-in defaults) and the PIN
// that lets it leave.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

struct Category;

struct KidRules {
    QStringList live;   // folded patterns of live category names
    QStringList vod;    // ... of movie category names
    QStringList series; // ... of series category names

    // A list the section does not give, or gives without a usable pattern, takes
    // its defaults.
    [[nodiscard]] static KidRules fromConfig(const Json& section);

    [[nodiscard]] bool liveAllowed(const Category& category) const;
    [[nodiscard]] bool vodAllowed(const Category& category) const;
    [[nodiscard]] bool seriesAllowed(const Category& category) const;

    // The typed PIN against the section's "pin_sha" (SHA-256, hexadecimal), or
    // against the built-in fallback PIN when the section names no digest.
    [[nodiscard]] static bool pinOk(const QString& typed, const Json& section);
    [[nodiscard]] static bool pinOk(const QString& typed, const Json& section, const QString& fallbackPin);

    friend bool operator==(const KidRules&, const KidRules&) = default;

private:
    // Whether the folded name contains the folded form of any pattern.
    [[nodiscard]] static bool _match(QStringView name, const QStringList& patterns);
};

[[nodiscard]] size_t qHash(const KidRules& rules, size_t seed = 0);
