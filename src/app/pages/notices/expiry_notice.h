#pragma once
// The account's expiry, told in a dialog over the window: an upcoming notice
// once a day in the days before the expiry, an expired notice at every start
// after it. Each offers a WhatsApp chat with the seller's support.
#include <qcoro/qcorofwd.h>

class Dialog;
class QWidget;
struct Services;
struct ExpiryNoticeText;

class ExpiryNotice final {
public:
    ExpiryNotice() = delete;

    static inline const char* shownKey = "expiry_shown";
    static inline const char* renewalMessage = "Hola, quiero renovar mi cuenta de Miral TV";

    // Shows at most one dialog, when one is due, and completes when it is
    // closed (at once when none is). Reads the session's account facts and
    // the configuration's "vencimiento" section.
    static QCoro::Task<void> maybeShow(QWidget* context, Services& services);

    // The dialog itself, opened over context's window (for tests and maybeShow).
    static Dialog* open(QWidget* context, Services& services, const ExpiryNoticeText& notice);
};
