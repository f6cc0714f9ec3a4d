/*
 * Turns a configuration section into three lists of patterns and tests category names against them
 * by substring. fromConfig builds the lists, and each of the three allowed methods hands its own
 * list to _match. The PIN check reads the section directly and needs no KidRules object.
 */
#include "core/kids.h"

#include "core/models.h"
#include "core/settings.h"

#include <QCryptographicHash>
#include <QHashFunctions>
#include <nlohmann/json.hpp>

namespace {

QStringList patternsOf(const Json& section, const char* key, QStringList defaults)
{
    const Json& value = field(section, key);
    if (!value.is_array())
        return defaults;
    QStringList out;
    for (const Json& element : value) {
        QString pattern = fold(asStr(element)).trimmed();
        // An empty pattern is contained in every name, so keeping one would let all categories
        // through.
        if (!pattern.isEmpty())
            out.append(std::move(pattern));
    }
    return out.isEmpty() ? defaults : out;
}

} // namespace

KidRules KidRules::fromConfig(const Json& section)
{
    KidRules r;
    r.live = patternsOf(section, "live", {QStringLiteral("INFANTIL"), QStringLiteral("KID")});
    r.vod = patternsOf(section, "vod", {QStringLiteral("INFANTIL"), QStringLiteral("FAMILIA")});
    r.series = patternsOf(section, "series", {QStringLiteral("INFANTIL")});
    return r;
}

bool KidRules::liveAllowed(const Category& category) const
{
    return _match(category.categoryName, live);
}
bool KidRules::vodAllowed(const Category& category) const
{
    return _match(category.categoryName, vod);
}
bool KidRules::seriesAllowed(const Category& category) const
{
    return _match(category.categoryName, series);
}

bool KidRules::_match(QStringView name, const QStringList& patterns)
{
    const QString folded = fold(name);
    for (const QString& pattern : patterns) {
        // The built-in defaults arrive here unfolded: "INFANTIL" becomes "infantil" and so matches
        // "Cine Infantil".
        if (folded.contains(fold(pattern)))
            return true;
    }
    return false;
}

bool KidRules::pinOk(const QString& typed, const Json& section)
{
    return pinOk(typed, section, Settings::builtIn().kidsPin);
}

bool KidRules::pinOk(const QString& typed, const Json& section, const QString& fallbackPin)
{
    const QString pin = typed.trimmed();
    // Lowered because toHex writes lower-case digits and the comparison is exact.
    const QString digest = asStr(field(section, "pin_sha")).trimmed().toLower();
    if (!digest.isEmpty())
        return QString::fromLatin1(QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Sha256).toHex()) ==
               digest;
    return pin == fallbackPin;
}

size_t qHash(const KidRules& rules, size_t seed)
{
    const QChar bar = u'|';
    // Equal rules join to equal texts and so hash alike; different lists with the same joined text
    // only collide, and operator== separates them.
    return qHashMulti(seed, rules.live.join(bar), rules.vod.join(bar), rules.series.join(bar));
}
