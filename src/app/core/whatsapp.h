#pragma once
// Every WhatsApp button of the app goes through here: the support number as
// people read it, and the click-to-chat link with a message already written.
#include <QString>
#include <QUrl>

class UrlOpener;

// "50761234567" -> "+507 6123-4567"; any other number -> "+" and its digits.
[[nodiscard]] QString prettyPhone(const QString& phone);

// `base` (https, ending in "/") + phone + "?text=" + the message encoded as
// a URI component (UTF-8; letters, digits and - _ . ! ~ * ' ( ) stay as they are).
[[nodiscard]] QUrl whatsAppLink(const QString& base, const QString& phone, const QString& message);

// Opens the link in the system's handler (browser or WhatsApp); the outcome
// is not looked at.
void openWhatsApp(UrlOpener& urls, const QString& base, const QString& phone, const QString& message);
