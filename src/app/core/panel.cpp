#include "core/panel.h"

const PanelEndpoint& panelEndpoint(PanelService service)
{
    using D = HttpRequest::Deadline;
    // Size limits: the configuration, the profile list and a profile's
    // library are kept in the preferences, so they are held to what a real
    // one could ever be, with room to spare. The speed file is bounded by time
    // alone, the installer by its own checks.
    static const PanelEndpoint config{"config.json", false, 15'000, D::WholeAnswer, 256ll << 10};
    static const PanelEndpoint profiles{"perfiles.php", true, 20'000, D::WholeAnswer, 4ll << 20};
    static const PanelEndpoint avatars{"avatars/avatars.json", false, 15'000, D::WholeAnswer, 1ll << 20};
    static const PanelEndpoint events{"eventos.php", true, 40'000, D::WholeAnswer, 8ll << 20};
    static const PanelEndpoint failures{"fallas.php", true, 15'000, D::WholeAnswer, 64ll << 10};
    static const PanelEndpoint speed{"velocidad.bin", false, 5'000, D::FirstByte, 0};
    static const PanelEndpoint installer{"", false, 30'000, D::FirstByte, 0};
    switch (service) {
    case PanelService::Config: return config;
    case PanelService::Profiles: return profiles;
    case PanelService::Avatars: return avatars;
    case PanelService::Events: return events;
    case PanelService::Failures: return failures;
    case PanelService::Speed: return speed;
    case PanelService::Installer: return installer;
    }
    return config;
}

QUrl panelUrl(const QString& panelBase, PanelService service, const QString& query)
{
    QString url = panelBase + u'/' + QString::fromLatin1(panelEndpoint(service).path);
    if (!query.isEmpty())
        url += u'?' + query;
    return QUrl(url);
}

HttpRequest panelRequest(const QString& panelBase, PanelService service, const QString& query)
{
    const PanelEndpoint& e = panelEndpoint(service);
    HttpRequest r;
    r.url = panelUrl(panelBase, service, query);
    r.timeoutMs = e.timeoutMs;
    r.deadline = e.deadline;
    r.maxBytes = e.maxBytes;
    return r;
}
