#pragma once
#include <QUrl>

// Opening a URL in the system's handler (WhatsApp, trailers).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url); // QDesktopServices
};
