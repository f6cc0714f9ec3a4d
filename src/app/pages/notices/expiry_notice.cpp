/*
 * Shows the notice that an account is about to expire or has expired, with buttons to renew by
 * WhatsApp or close. maybeShow goes through the conditions in order (account known, notice due,
 * not yet shown today, a visible place to show it), then calls open and waits for the dialog to
 * finish. The expired flag steers both: an upcoming expiry is told once a day and is easily
 * dismissed, while an expired one skips the daily limit and must be closed by its button.
 */
#include "pages/notices/expiry_notice.h"

#include "core/clock.h"
#include "core/expiry.h"
#include "core/platform/prefs.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/whatsapp.h"
#include "frame/services.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

QLabel* centred(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    // The words are shown exactly as they come; anything in them that looks like markup is not
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Escape on the expired notice, which only its button closes: the keyboard
// goes to that button, so Enter is one key away.
class EscapeToButton final : public QObject {
public:
    EscapeToButton(QWidget* button, QObject* parent) : QObject(parent), _button(button) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Consumes the key press after moving the focus; every other event goes through untouched.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            _button->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }

private:
    // Not owned: the button belongs to the same dialog as this filter.
    QWidget* _button;
};

} // namespace

Dialog* ExpiryNotice::open(QWidget* context, Services& services, const ExpiryNoticeText& notice)
{
    auto* dialog = new Dialog(context);
    dialog->setObjectName(QStringLiteral("expiryNotice"));
    dialog->setBoxWidth(460);
    dialog->setBoxGradient(Brand::color(notice.expired ? Brand::expiredGlow : Brand::upcomingGlow),
                           Brand::color(Brand::noticeBase));
    // The expired notice stays until its button: the service is over.
    dialog->setDismissOnScrim(!notice.expired);
    dialog->setDismissOnEscape(!notice.expired);

    QVBoxLayout* body = dialog->body();
    body->setContentsMargins(28, 26, 28, 22);
    body->setSpacing(0);
    // The sign as a glyph of the bundled icon font: an emoji needs a colour
    // emoji font, which not every system has.
    const QColor tone = Brand::color(notice.expired ? Brand::alertRed : Brand::amber);
    body->addWidget(new IconLabel(notice.expired ? Icon::noEntry : Icon::alarm, tone, Brand::TextPx::noticeSign), 0,
                    Qt::AlignHCenter);
    body->addSpacing(8);
    body->addWidget(centred(notice.title, brandFont(Brand::TextPx::pageTitle, QFont::ExtraBold),
                            tone));
    body->addSpacing(10);
    QLabel* text = centred(notice.text, brandFont(Brand::TextPx::notice), Brand::color(Brand::text));
    text->setObjectName(QStringLiteral("expiryText"));
    body->addWidget(text);
    body->addSpacing(22);

    // Read once and copied into the click handler, so the number on the button and the one the
    // chat opens with agree even if the configuration changes meanwhile.
    const QString phone = services.config.phone();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    FilledButton* whatsApp = whatsAppButton(QStringLiteral("WhatsApp %1").arg(prettyPhone(phone)));
    whatsApp->setObjectName(QStringLiteral("expiryWhatsApp"));
    auto* close = new OutlinedButton(QStringLiteral("Cerrar"));
    close->setObjectName(QStringLiteral("expiryClose"));
    row->addWidget(whatsApp);
    row->addWidget(close);
    row->addStretch(1);
    body->addLayout(row);

    // The handler keeps a reference to the services, which must therefore outlive the dialog.
    QObject::connect(whatsApp, &QAbstractButton::clicked, dialog, [&services, phone] {
        openWhatsApp(services.urls, services.settings.whatsAppBase, phone, QString::fromUtf8(renewalMessage));
    });
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->accept(); });
    // Escape no longer dismisses this dialog, so the filter gives the key a use. It sits on the
    // dialog because a key the focused button ignores travels up to it.
    if (notice.expired)
        dialog->installEventFilter(new EscapeToButton(close, dialog));
    dialog->open();
    // Taken as the keyboard's, so the button wears its ring from the start.
    whatsApp->clearFocus();
    whatsApp->setFocus(Qt::TabFocusReason);
    return dialog;
}

QCoro::Task<void> ExpiryNotice::maybeShow(QWidget* context, Services& services)
{
    // A reference into the session, used only before the wait below; it must not be read after it.
    const std::optional<UserInfo>& account = services.session.userInfo();
    if (!account)
        co_return;
    const std::optional<ExpiryNoticeText> notice =
        expiryNoticeDue(*account, services.config.vencimiento(), services.config.phone(), services.clock.now());
    if (!notice)
        co_return;
    // An expired account skips this block, so its notice comes up on every call, and nothing is
    // stored for it.
    if (!notice->expired) {
        // Once a day; the day is taken before the dialog opens.
        const QString today = expiryDayKey(services.clock.now());
        const QString key = QString::fromLatin1(shownKey);
        // Only today's key holds the notice back; a missing one or another day's lets it through.
        if (services.prefs.getString(key) == today)
            co_return;
        services.prefs.setString(key, today);
    }
    QPointer<QWidget> view(context);
    if (!view || !view->isVisible())
        co_return;
    Dialog* dialog = open(view, services, *notice);
    // The task ends only once the dialog has closed, so a caller that awaits it can safely order
    // what comes next.
    co_await qCoro(dialog, &Dialog::finished);
}
