#pragma once
// Catch-up: what a channel's server kept of its past programmes, asked for by
// start time and length. Servers speak one of two forms, and read the start
// as a wall-clock time in their own time zone.
#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class Prefs;

enum class CatchupForm {
    Path,   // /timeshift/{user}/{password}/{minutes}/{YYYY-MM-DD:HH-MM}/{stream}.ts
    Script, // /streaming/timeshift.php?username=…&password=…&stream=…&start=…&duration=…
};

// The server's clock: its time zone ("server_info"."timezone", an IANA name)
// or, where that is missing or unknown here, the offset its "time_now" text
// shows against "timestamp_now"; UTC when neither can be read.
class ServerClock {
public:
    ServerClock() = default;
    [[nodiscard]] static ServerClock fromServerInfo(const Json& serverInfo);
    [[nodiscard]] static ServerClock fixedOffset(int seconds);
    [[nodiscard]] static ServerClock zone(const QByteArray& ianaName);

    // "YYYY-MM-DD:HH-MM" on the server's wall clock, for a UTC moment.
    [[nodiscard]] QString startText(qint64 utcMs) const;
    [[nodiscard]] int offsetSecondsAt(qint64 utcMs) const;

private:
    std::optional<QTimeZone> _zone;
    int _offsetSeconds = 0;
};

struct CatchupRequest {
    QString base; // "http://host:port", no trailing slash
    QString user;
    QString password;
    int streamId = 0;
    qint64 startUtcMs = 0;
    int minutes = 0; // how much to serve from the start
    bool hls = false; // asked for as HLS: the line serves no MPEG-TS
};

// The address in the given form; user, password and numbers are escaped as
// the form needs (path segments or query values). "" when the start is no
// moment a server's clock can name (before 1970, past the year 9999): it is
// refused rather than sent as a malformed date.
[[nodiscard]] QString catchupUrl(const CatchupRequest& request, const ServerClock& clock, CatchupForm form);

[[nodiscard]] constexpr CatchupForm otherForm(CatchupForm form)
{
    return form == CatchupForm::Path ? CatchupForm::Script : CatchupForm::Path;
}

// What a line's catch-up needs besides the programme: the account, the
// server's clock, and where the form that line answers is remembered.
struct CatchupLine {
    QString base; // "http://host:port", no trailing slash
    QString user;
    QString password;
    ServerClock clock;
    QString formKey; // a preferences key of this line's own
    bool hls = false; // the line's allowed formats lack MPEG-TS
};

// Whether a line whose server allows these output formats serves catch-up
// only as HLS: it names formats and MPEG-TS is not among them.
[[nodiscard]] bool catchupAsHls(const QStringList& allowedOutputFormats);

// The preferences key under which a line's working form is kept; `accountId`
// tells lines apart (the session's cache id).
[[nodiscard]] QString catchupFormKey(const QString& accountId);
// The form that last played on the line; the path form until one has.
[[nodiscard]] CatchupForm rememberedCatchupForm(const Prefs& prefs, const QString& key);
void rememberCatchupForm(Prefs& prefs, const QString& key, CatchupForm form);
