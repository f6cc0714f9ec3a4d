#pragma once
// Index of the brand panel's services: where each lives under the panel base,
// how it is called and how long it may take. Callers build their requests here.
#include "core/http.h"

#include <QString>
#include <QUrl>

enum class PanelService {
    Config,    // GET config.json?t=<ms>            configuration document
    Profiles,  // POST perfiles.php                 profiles and their libraries
    Avatars,   // GET avatars/avatars.json (+ images) avatar catalogue
    Events,    // POST eventos.php {"names": [...]}  the day's sports events
    Failures,  // POST fallas.php                   automatic failure reports
    Speed,     // GET velocidad.bin?r=<n>           speed measurement file
    Installer, // GET the "windows" section's url   update installer
};

struct PanelEndpoint {
    const char* path; // relative to the panel base; empty for the installer (its URL is given)
    bool post;
    int timeoutMs;
    HttpRequest::Deadline deadline;
    qint64 maxBytes; // a larger answer is refused; 0: any size
};

[[nodiscard]] const PanelEndpoint& panelEndpoint(PanelService service);
// panelBase + "/" + path, with `query` (already encoded, without '?') appended.
[[nodiscard]] QUrl panelUrl(const QString& panelBase, PanelService service, const QString& query = {});
// A request for the service with its URL, deadline and kind of time-out set.
[[nodiscard]] HttpRequest panelRequest(const QString& panelBase, PanelService service, const QString& query = {});
