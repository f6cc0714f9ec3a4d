#pragma once
// The brand's remote configuration document: cached in the preferences so a
// start without network uses the last one, fetched in the background at start,
// every 300 s and on demand. Never fails its callers.
#include "core/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <qcoro/qcorofwd.h>

class Clock;
class Http;
class Prefs;
class TimerHandle;

// A configuration answer read on its own: the document, or none and what was
// wrong with it for the log (nothing to log when it is simply no object).
struct ConfigAnswer {
    std::shared_ptr<Json> doc;
    QString problem;
    QByteArray stored; // the document as the preferences keep it
};
[[nodiscard]] ConfigAnswer readConfigAnswer(const QByteArray& body);

class RemoteConfig final : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshSeconds = 300;

    RemoteConfig(Http& http, Prefs& prefs, QString panelBase, QString builtInPhone, Clock& clock,
                 QObject* parent = nullptr);
    ~RemoteConfig() override;

    QCoro::Task<void> init();
    QCoro::Task<void> refresh(bool force = false);
    void dispose();

    [[nodiscard]] const Json& data() const { return *_data; }
    [[nodiscard]] const Json& windows() const;
    [[nodiscard]] const Json& ads() const;
    [[nodiscard]] const Json& vencimiento() const;
    [[nodiscard]] const Json& infantil() const;
    [[nodiscard]] QString dns() const;
    [[nodiscard]] QString phone() const;
    [[nodiscard]] const QString& panelBase() const { return _panelBase; }
    [[nodiscard]] bool fetching() const { return _inflight; }

signals:
    void changed();
    // A fetch ended, well or not; callers that joined it wake on this.
    void fetchEnded();

private:
    QCoro::Task<void> _fetch();
    [[nodiscard]] const Json& _section(const char* name) const;

    Http& _http;
    Prefs& _prefs;
    QString _panelBase;
    QString _builtInPhone;
    Clock& _clock;
    std::unique_ptr<Json> _data;
    std::optional<qint64> _fetchedAt; // ms since epoch
    bool _inflight = false;
    std::unique_ptr<TimerHandle> _timer;
};
