#pragma once
// Self-update from the brand's panel: the configuration's "windows" section
// names the newest build. Running downloaded code is the one place where
// nothing may be taken on trust, so an offer counts only when it is newer
// than this build, comes over https from the panel's own host, and carries
// the installer's SHA-256.
#include "core/json.h"

#include <QString>

#include <optional>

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
