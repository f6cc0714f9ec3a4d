/*
 * Runs a problem report from start to finish as one coroutine that opens its dialogs in turn. A
 * reason is taken from the caller or picked in the first dialog; then, behind a dialog that cannot
 * be dismissed, the speed is measured and the report sent with that figure. The last dialog shows
 * the verdict and can open WhatsApp with the text already written. The starting screen may
 * disappear during any wait, so it is checked again before each later dialog is built on it.
 */
#include "pages/report/report_flow.h"

#include "core/fallas.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/report_message.h"
#include "core/session.h"
#include "core/whatsapp.h"
#include "frame/services.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/dialog.h"
#include "ui/hoverable.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

QLabel* wrapped(const QString& s, const QFont& font, QRgb color)
{
    QLabel* l = brandLabel(s, font, color);
    l->setWordWrap(true);
    return l;
}

QLabel* dialogTitle(const QString& s)
{
    QLabel* l = wrapped(s, brandFont(Brand::TextPx::dialogTitle, QFont::ExtraBold), Brand::text);
    l->setObjectName(QStringLiteral("dialogTitle"));
    return l;
}

// One reason to pick: a rounded row that lights up under the pointer or the
// keyboard focus.
class ReasonRow final : public Hoverable {
public:
    explicit ReasonRow(const QString& label)
    {
        setObjectName(QStringLiteral("reasonOption"));
        setAccessibleName(label);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The label is captured by value because the painter function runs long after the
        // constructor has returned. `on` runs from 0 to 1 and raises the fill's opacity from half
        // to full while the border moves to the accent colour.
        setContent([label](QPainter& p, const QRectF& box, qreal on) {
            QPainterPath path;
            // Half a pixel of inset puts the 1 px border on pixel centres, so it draws sharp.
            path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), Brand::buttonRadius, Brand::buttonRadius);
            p.fillPath(path, Brand::color(Brand::surface, 0.5 + 0.5 * on));
            p.setPen(QPen(mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), on), 1));
            p.drawPath(path);
            p.setPen(Brand::color(Brand::text));
            p.setFont(brandFont(Brand::TextPx::field, QFont::DemiBold));
            // Leaves the right side to the chevron: in a 360 px row the text runs from 16 to 320
            // and the chevron's box from 324 to 348.
            const QRectF text = box.adjusted(16, 0, -40, 0);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(label, Qt::ElideRight, int(text.width())));
            p.setPen(Brand::color(Brand::muted));
            p.setFont(Icon::font(20));
            p.drawText(QRectF(box.right() - 36, box.top(), 24, box.height()), Qt::AlignCenter,
                       QString(QChar(Icon::chevronRight)));
        });
    }
    [[nodiscard]] QSize sizeHint() const override { return {360, 48}; }
};

// Asks what is wrong; closes with the index of the reason, or rejected.
class ReasonDialog final : public Dialog {
public:
    // The index goes out through shared storage, so the waiting flow can read it whatever has
    // become of the dialog by then.
    ReasonDialog(QWidget* anchor, std::shared_ptr<int> chosen) : Dialog(anchor)
    {
        setObjectName(QStringLiteral("reportReasonDialog"));
        setBoxWidth(440);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        titleRow->addWidget(new IconLabel(Icon::flag, Brand::color(Brand::accent), 24));
        titleRow->addWidget(dialogTitle(QStringLiteral("Reportar un problema")), 1);
        body()->addLayout(titleRow);
        auto* options = new QVBoxLayout;
        options->setSpacing(8);
        const QList<ReportReason>& reasons = Fallas::reasons();
        for (int i = 0; i < reasons.size(); ++i) {
            auto* row = new ReasonRow(reasons[i].label);
            // The index is stored before accept(), since finishing the dialog is what lets the
            // flow go on and read it.
            connect(row, &Hoverable::tapped, this, [this, chosen, i] {
                *chosen = i;
                accept();
            });
            options->addWidget(row);
        }
        body()->addLayout(options);
    }
};

// The wait: it cannot be dismissed, it goes when the flow closes it.
class ProgressDialog final : public Dialog {
public:
    explicit ProgressDialog(QWidget* anchor) : Dialog(anchor)
    {
        setObjectName(QStringLiteral("reportProgressDialog"));
        setBoxWidth(420);
        // Both ways out are closed, so the wait lasts until showReportDialog accepts the dialog.
        setDismissOnScrim(false);
        setDismissOnEscape(false);
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* spinner = new CircularSpinner(32, 3.5);
        spinner->setColor(Brand::color(Brand::accent));
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        QLabel* text = wrapped(QStringLiteral("Enviando el reporte y midiendo tu internet…"),
                               brandFont(Brand::TextPx::field), Brand::text);
        text->setObjectName(QStringLiteral("progressText"));
        row->addWidget(text, 1);
        body()->addLayout(row);
    }
};

// The verdict and the way to the seller's chat.
class ResultDialog final : public Dialog {
public:
    ResultDialog(QWidget* anchor, const QString& text, std::function<void()> sendByWhatsApp) : Dialog(anchor)
    {
        setObjectName(QStringLiteral("reportResultDialog"));
        setBoxWidth(480);
        body()->addWidget(dialogTitle(QStringLiteral("Reportar a Miral TV")));
        QLabel* message = wrapped(text, brandFont(Brand::TextPx::field), Brand::muted);
        message->setObjectName(QStringLiteral("resultText"));
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body()->addWidget(message);
        body()->addSpacing(4);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(12);
        actions->addStretch(1);
        auto* close = new OutlinedButton(QStringLiteral("Cerrar"));
        close->setObjectName(QStringLiteral("closeButton"));
        _send = whatsAppButton(QStringLiteral("Enviar por WhatsApp"));
        _send->setObjectName(QStringLiteral("whatsAppButton"));
        actions->addWidget(close);
        actions->addWidget(_send);
        body()->addLayout(actions);
        connect(close, &QAbstractButton::clicked, this, &Dialog::reject);
        // The message is sent before accept(), which ends the dialog and with it the flow's last
        // wait.
        connect(_send, &QAbstractButton::clicked, this, [this, send = std::move(sendByWhatsApp)] {
            send();
            accept();
        });
    }

    // Puts the focus on the WhatsApp button rather than on Cerrar, so the keyboard starts on the
    // main action.
    void open()
    {
        Dialog::open();
        _send->setFocus(Qt::OtherFocusReason);
    }

private:
    FilledButton* _send;
};

} // namespace

// The strings are taken by value, so they live in the coroutine's frame across the waits.
// `services` is a reference used up to the last dialog and has to outlive the flow.
QCoro::Task<void> showReportDialog(QWidget* context, Services& services, QString contenido, QString contenidoTipo,
                                   QString motivo)
{
    QPointer<QWidget> screen = context;
    // A key that matches no reason is treated like an empty one: the user is asked.
    const ReportReason* reason = Fallas::reason(motivo);
    if (!reason) {
        auto chosen = std::make_shared<int>(-1);
        auto* dialog = new ReasonDialog(context, chosen);
        dialog->open();
        co_await qCoro(dialog, &Dialog::finished);
        // Still -1 means the dialog closed without a pick, and nothing is measured or sent.
        if (*chosen < 0)
            co_return;
        reason = &Fallas::reasons().at(*chosen);
    }
    // The screen may have gone while the reason was being picked; the flow then ends before the
    // report is sent.
    if (!screen)
        co_return;

    const QString phone = services.config.phone();
    // Held through a QPointer because the dialog may be destroyed during the two waits below, and
    // accept() must then be skipped.
    QPointer<ProgressDialog> progress = new ProgressDialog(screen);
    progress->open();
    // The measurement has to finish first: its result is an argument of the report and is shown
    // again in the message.
    const double speed = co_await services.fallas.medirVelocidad();
    co_await services.fallas.reporte(contenido, contenidoTipo, reason->key, services.profiles.currentName(),
                                     services.session.user(), speed);
    // Closed before the screen is checked, so the wait dialog does not stay behind when the flow
    // stops here.
    if (progress)
        progress->accept();
    if (!screen)
        co_return;

    ReportMessage message;
    message.usuario = services.session.user();
    message.reasonLabel = reason->label;
    message.contenido = contenido;
    message.contenidoTipo = contenidoTipo;
    message.speed = speed;
    message.version = services.fallas.version();
    const QString base = services.settings.whatsAppBase;
    UrlOpener& urls = services.urls;
    // The callback runs later, on a click, so it carries copies of the number and the text; only
    // the opener is held by reference.
    auto* result =
        new ResultDialog(screen, message.resultText(prettyPhone(phone)),
                         [&urls, base, phone, text = message.text()] { openWhatsApp(urls, base, phone, text); });
    result->open();
    co_await qCoro(result, &Dialog::finished);
}
