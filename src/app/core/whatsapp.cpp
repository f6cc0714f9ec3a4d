#include "core/whatsapp.h"

#include "core/platform/url_opener.h"

QString prettyPhone(const QString& phone)
{
    if (phone.startsWith(QStringLiteral("507")) && phone.size() == 11)
        return QStringLiteral("+507 ") + phone.mid(3, 4) + u'-' + phone.mid(7, 4);
    return u'+' + phone;
}

QUrl whatsAppLink(const QString& base, const QString& phone, const QString& message)
{
    // QUrl's own encoding keeps only - . _ ~; the chat link is read the way a
    // browser writes a URI component, which also keeps ! * ' ( ).
    const QByteArray text = QUrl::toPercentEncoding(message, QByteArrayLiteral("!*'()"));
    return QUrl(base + phone + QStringLiteral("?text=") + QString::fromLatin1(text), QUrl::StrictMode);
}

void openWhatsApp(UrlOpener& urls, const QString& base, const QString& phone, const QString& message)
{
    urls.open(whatsAppLink(base, phone, message));
}
