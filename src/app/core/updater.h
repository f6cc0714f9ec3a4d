#pragma once
// Self-update from the brand's panel: the configuration's "windows" section
// names the newest build. Running downloaded code is the one place where
// nothing may be taken on trust, so an offer counts only when it is newer
// than this build, comes over https from the panel's own host, and carries
// the installer's SHA-256.
#include "core/json.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <qcoro/qcorofwd.h>

class Http;

struct UpdateInfo {
    int versionCode = 0;
    QString versionName;
    QString url;
    QString notes;
    QString sha256; // lower case

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

namespace updater {

// The update the section offers over `currentBuild`, or none: no build
// number above 0, no URL or no digest, a URL that is not https on the host
// of `panelBase` (a relative one has no host), or a build not newer.
[[nodiscard]] std::optional<UpdateInfo> offer(const Json& section, const QString& panelBase, int currentBuild);

} // namespace updater

// The downloaded installer, or why there is none.
struct UpdateDownload {
    QString file;
    QString error; // "HTTP 404", "El archivo descargado no coincide", a transport error…
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

class Updater final : public QObject {
    Q_OBJECT
public:
    // `panelBase`: the brand panel, whose host is the only one an installer
    // may come from. The running build is the one the version resource states.
    Updater(Http& http, QString panelBase, QObject* parent = nullptr);

    // The offer of the configuration's "windows" section over this build.
    [[nodiscard]] std::optional<UpdateInfo> check(const Json& section) const;
    [[nodiscard]] int currentVersion() const { return _build; }
    [[nodiscard]] QString currentVersionName() const { return _name; }

    // "Más tarde" to an offer: the shell offers nothing up to that build again
    // in this run (the next start does); a newer build still comes.
    void decline(const UpdateInfo& info) { _declinedUpTo = std::max(_declinedUpTo, info.versionCode); }
    [[nodiscard]] bool declined(const UpdateInfo& info) const { return info.versionCode <= _declinedUpTo; }

    // Streams the installer to "<temp>/MIRALTV-Setup-<build>.exe" and checks
    // its SHA-256; `progress` gets received ÷ total, or -1 without a length.
    QCoro::Task<UpdateDownload> download(UpdateInfo info, std::function<void(double)> progress);
    // Starts the installer with the silent switches and ends the app; the
    // error text when it could not be started (the app goes on).
    QString install(const QString& file);

    // For tests: another running build, another folder than the system's
    // temporary one, and what ending the app does.
    void setRunningVersion(QString name, int build);
    void setDownloadDir(QString dir) { _dir = std::move(dir); }
    void setQuit(std::function<void()> quit) { _quit = std::move(quit); }

private:
    Http& _http;
    QString _panelBase;
    QString _name;
    int _build = 0;
    int _declinedUpTo = 0;
    QString _dir;
    std::function<void()> _quit;
};
