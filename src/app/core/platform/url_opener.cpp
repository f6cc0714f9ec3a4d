/*
 * Hands a URL to the desktop's handler and reports whether that succeeded.
 */
#include "core/platform/url_opener.h"

#include <QDesktopServices>

bool UrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
