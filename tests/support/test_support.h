#pragma once
// Shared pieces of the test suite: real services pointed at a fake line started
// on a free loopback port, and a way to run a task to its end from a test.
#include "core/clock.h"
#include "core/http.h"
#include "core/platform/prefs.h"
#include "core/platform/secret_store.h"
#include "core/platform/url_opener.h"
#include "core/xtream.h"
#include "fakeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Outcome of a task run to its end: its value, or the text of what it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error; // XtreamException's message, or what() of another exception
    [[nodiscard]] bool ok() const { return value.has_value(); }
};
template <>
struct Outcome<void> {
    bool done = false;
    QString error;
    [[nodiscard]] bool ok() const { return done && error.isEmpty(); }
};

namespace testsupport {

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T>* out, bool* finished)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->done = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const XtreamException& e) {
        out->error = e.message();
        if constexpr (std::is_void_v<T>)
            out->done = true;
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
        if constexpr (std::is_void_v<T>)
            out->done = true;
    }
    *finished = true;
}

} // namespace testsupport

// Runs the event loop until the task ends (or timeoutMs passes: then the
// outcome is empty, with the error "timeout").
template <typename T>
Outcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 30'000)
{
    Outcome<T> out;
    bool finished = false;
    auto wrapper = testsupport::capture(std::move(task), &out, &finished);
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!finished)
        out.error = QStringLiteral("timeout");
    return out;
}

// Secrets kept in memory; `available` false makes every call fail like a
// missing keyring does.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    QMap<QString, QString> values;
    bool available = true;
};

// Remembers the URLs the app asked the system to open.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// A fake line on a free port plus a private preferences file. With
// Options::tls its TLS side starts too and `http` trusts its certificate, as
// the app does through MIRALTV_DEV_CA.
struct LineFixture {
    explicit LineFixture(fakeline::Options options = {});
    ~LineFixture();

    [[nodiscard]] QString base() const { return QString::fromStdString(server.baseUrl()); }
    [[nodiscard]] QString panel() const { return base() + QStringLiteral("/panel"); }
    // The TLS side (fakeline::Options::tls), whose certificate `http` trusts; "" without it.
    [[nodiscard]] QString tlsBase() const { return QString::fromStdString(server.tlsBaseUrl()); }
    // Drops pooled connections so the server can stop at once.
    void releaseConnections() { http.clearConnectionCache(); }

    QTemporaryDir dir;
    fakeline::Server server;
    Http http;
    std::unique_ptr<Prefs> prefs;
};
