#include "core/platform/keep_awake.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <qt_windows.h>

#include <atomic>

namespace {

// The execution state belongs to the thread that sets it; every holder lives
// on the UI thread, and the last one to let go clears it.
std::atomic<int> gHolders{0};

class WindowsKeepAwake final : public KeepAwake {
public:
    ~WindowsKeepAwake() override { setHeld(false); }

    void setHeld(bool held) override
    {
        if (held == _held)
            return;
        _held = held;
        if (held && gHolders++ == 0)
            SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
        else if (!held && --gHolders == 0)
            SetThreadExecutionState(ES_CONTINUOUS);
    }
    [[nodiscard]] bool held() const override { return _held; }

private:
    bool _held = false;
};

} // namespace

std::unique_ptr<KeepAwake> KeepAwake::create()
{
    return std::make_unique<WindowsKeepAwake>();
}

#elif defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include <optional>

namespace {

const char* kService = "org.freedesktop.ScreenSaver";
const char* kPath = "/org/freedesktop/ScreenSaver";

// org.freedesktop.ScreenSaver: Inhibit answers a cookie that UnInhibit hands
// back. Calls never wait: a release asked for while the cookie is still on
// its way is sent once it arrives.
class DBusKeepAwake final : public KeepAwake {
public:
    ~DBusKeepAwake() override
    {
        if (_watcher) {
            // The cookie is still on its way: hand it back when it arrives.
            QObject::disconnect(_watcher, nullptr, nullptr, nullptr);
            QObject::connect(_watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
                QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (!reply.isError())
                    unInhibit(reply.value());
            });
        }
        if (_cookie)
            unInhibit(*_cookie);
    }

    void setHeld(bool held) override
    {
        if (held == _held)
            return;
        _held = held;
        if (_watcher)
            return; // the answer to the pending call settles it
        if (held)
            _inhibit();
        else
            _release();
    }
    [[nodiscard]] bool held() const override { return _held; }

private:
    void _inhibit()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kService), QStringLiteral("Inhibit"));
        call << QStringLiteral("Miral TV") << QStringLiteral("Reproduciendo video");
        _watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(_watcher, &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            _watcher = nullptr;
            if (!reply.isError())
                _cookie = reply.value();
            if (!_held)
                _release();
        });
    }

    static void unInhibit(uint cookie)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kService), QStringLiteral("UnInhibit"));
        call << cookie;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    void _release()
    {
        if (_cookie)
            unInhibit(*_cookie);
        _cookie.reset();
    }

    bool _held = false;
    std::optional<uint> _cookie;
    QDBusPendingCallWatcher* _watcher = nullptr;
};

} // namespace

std::unique_ptr<KeepAwake> KeepAwake::create()
{
    return std::make_unique<DBusKeepAwake>();
}

#else

namespace {

class NoKeepAwake final : public KeepAwake {
public:
    void setHeld(bool held) override { _held = held; }
    [[nodiscard]] bool held() const override { return _held; }

private:
    bool _held = false;
};

} // namespace

std::unique_ptr<KeepAwake> KeepAwake::create()
{
    return std::make_unique<NoKeepAwake>();
}

#endif
