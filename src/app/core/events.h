#pragma once
// The day's sports events on the line's event channels, from the panel's
// events service: the matches (EventItem), the request (EventsApi) and the
// store the home and events screens read (EventsStore), refreshed every
// minute and whenever the event channels change.
#include "core/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>
#include <utility>

class Catalog;
class Clock;
class Http;
class TimerHandle;

struct EventItem {
    QString channel; // the live channel's exact name
    QString time;    // "HH:mm" as the service writes it
    QString league;
    QString leagueLogo;
    QString homeName, homeLogo;
    QString awayName, awayLogo;
    QString state = QStringLiteral("pre"); // "pre", "in", "post", or as read (then not started)
    QString detail;                         // the minute, while live
    std::optional<std::pair<QString, QString>> score;

    [[nodiscard]] bool isLive() const { return state == QLatin1String("in"); }
    [[nodiscard]] bool isOver() const { return state == QLatin1String("post"); }

    [[nodiscard]] static EventItem fromJson(const Json& o);
    bool operator==(const EventItem&) const = default;
};

// The answer's matches: the objects of its "events" list, in order; any
// other shape gives none.
[[nodiscard]] QList<EventItem> eventsFrom(const Json& answer);

class EventsApi final {
public:
    EventsApi() = delete;
    // POSTs {"names": [...]}; fails with std::runtime_error on no answer, a
    // time-out, a status other than 200 ("eventos {status}") or no JSON.
    // No request for no names.
    [[nodiscard]] static QCoro::Task<QList<EventItem>> fetch(Http& http, QString panelBase, QStringList names);
    // The league trimmed, or "Otros".
    [[nodiscard]] static QString leagueOf(const EventItem& event);
};

class EventsStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshMs = 60'000;
    static inline const QString errorText = QStringLiteral("No se pudieron cargar los eventos");

    // Idle until start(): the signed-in shell starts it and stops it.
    EventsStore(Catalog& catalog, Http& http, QString panelBase, Clock& clock, QObject* parent = nullptr);
    ~EventsStore() override;

    void start();
    // Forgets the matches and stops the timer and the catalogue's watch.
    void stop();
    // A fetch now, unless one runs (then this one is dropped).
    void load();

    [[nodiscard]] const QList<EventItem>& events() const { return _events; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }
    [[nodiscard]] bool running() const { return _timer != nullptr; }

signals:
    void changed();

private:
    QCoro::Task<void> _load();
    void _onCatalog();
    [[nodiscard]] QStringList _names() const;

    Catalog& _catalog;
    Http& _http;
    QString _panelBase;
    Clock& _clock;
    QList<EventItem> _events;
    bool _loading = false;
    std::optional<QString> _error;
    size_t _fingerprint = 0;
    std::unique_ptr<TimerHandle> _timer;
    QMetaObject::Connection _catalogWatch;
    // Moves on at every stop: a fetch started before it answers to nobody.
    quint64 _epoch = 0;
};
