// The account's facts as the sign-in answer gives them.
#include "core/session.h"

#include <nlohmann/json.hpp>

#include <algorithm>

QStringList outputFormatsOf(const Json& info)
{
    QStringList out;
    const Json& list = field(info, "allowed_output_formats");
    if (list.is_array())
        for (const Json& f : list)
            out << asStr(f);
    return out;
}

bool UserInfo::active() const
{
    return status.isEmpty() || status.compare(QLatin1String("active"), Qt::CaseInsensitive) == 0;
}

UserInfo UserInfo::fromJson(const Json& info)
{
    UserInfo u;
    u.status = asStr(field(info, "status"));
    const long long exp = asInt(field(info, "exp_date"));
    // A date past what a date holds is no date.
    if (const QDateTime date = QDateTime::fromSecsSinceEpoch(exp); exp > 100000 && date.isValid())
        u.expDate = date;
    u.maxConnections = int(std::clamp<long long>(asInt(field(info, "max_connections")), 0, maxConnectionsCap));
    return u;
}
