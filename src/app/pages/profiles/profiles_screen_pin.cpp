// The PIN prompt that guards leaving a kids profile.
#include "pages/profiles/profiles_screen.h"

#include "core/kids.h"
#include "core/remote_config.h"
#include "frame/services.h"
#include "pages/profiles/profiles_screen_parts.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

QLabel* text(const QString& s, const QFont& font, QRgb color)
{
    QLabel* l = brandLabel(s, font, color);
    l->setWordWrap(true);
    return l;
}

// Asks for the PIN and finishes as accepted only when KidRules::pinOk approves what was typed. A
// wrong entry keeps the dialog open for another try, and Cancelar ends it as rejected.
class PinDialog final : public Dialog {
public:
    PinDialog(QWidget* anchor, const QString& message, Json section, QString fallbackPin)
        : Dialog(anchor), _section(std::move(section)), _fallback(std::move(fallbackPin))
    {
        setObjectName(QStringLiteral("kidPinDialog"));
        setBoxWidth(400);
        // A click outside the box must not count as an answer, so the scrim does not dismiss this
        // dialog.
        setDismissOnScrim(false);

        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        titleRow->addWidget(new IconLabel(Icon::lock, Brand::color(Brand::accent), 24));
        auto* title = text(QStringLiteral("Perfil infantil"), brandFont(Brand::TextPx::dialogTitle, QFont::ExtraBold),
                           Brand::text);
        title->setObjectName(QStringLiteral("dialogTitle"));
        titleRow->addWidget(title, 1);
        body()->addLayout(titleRow);

        auto* prompt = text(message, brandFont(Brand::TextPx::field), Brand::muted);
        prompt->setObjectName(QStringLiteral("pinMessage"));
        body()->addWidget(prompt);

        // Named by its label, which floats onto the border as the field takes
        // the keyboard: a hint centred like the digits would sit round the
        // caret of the empty field.
        _field = new TextField(QStringLiteral("PIN"));
        _field->setObjectName(QStringLiteral("pinField"));
        _field->setMasked(true);
        QLineEdit* edit = _field->lineEdit();
        edit->setMaxLength(12);
        edit->setAlignment(Qt::AlignCenter);
        edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        // The input method hints only suggest a digit keyboard, and a physical one can still send
        // letters, so the validator is what refuses them. The pattern starts at zero digits so
        // that the field may be emptied, and its upper bound matches the maximum length of 12.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), edit));
        QFont pinFont = edit->font();
        pinFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        edit->setFont(pinFont);
        body()->addWidget(_field);

        _wrong = text(QStringLiteral("PIN incorrecto"), brandFont(Brand::TextPx::small, QFont::DemiBold), Brand::error);
        _wrong->setObjectName(QStringLiteral("pinError"));
        _wrong->setAlignment(Qt::AlignCenter);
        // Stays hidden until the first refused PIN.
        _wrong->hide();
        body()->addWidget(_wrong);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(12);
        actions->addStretch(1);
        auto* cancel = new OutlinedButton(QStringLiteral("Cancelar"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        auto* ok = new FilledButton(QStringLiteral("Aceptar"));
        ok->setObjectName(QStringLiteral("acceptButton"));
        // The labels are already set at this point, which fitLabel needs because it measures the
        // button's size hint.
        profiles_screen::fitLabel(cancel);
        profiles_screen::fitLabel(ok);
        actions->addWidget(cancel);
        actions->addWidget(ok);
        body()->addLayout(actions);

        connect(cancel, &QAbstractButton::clicked, this, &Dialog::reject);
        connect(ok, &QAbstractButton::clicked, this, [this] { _submit(); });
        // Submitting from the field takes the same path as Aceptar, so both are checked alike.
        connect(_field, &TextField::submitted, this, [this] { _submit(); });
    }

    // Focus is requested after the dialog has opened, so the digits can be typed without clicking
    // the field first.
    void open()
    {
        Dialog::open();
        _field->lineEdit()->setFocus(Qt::OtherFocusReason);
    }

private:
    // Closes the dialog on a match. Otherwise it shows the error, empties the field and returns
    // the focus to it, since a click on Aceptar may have taken it away. The error then stays
    // visible during later tries.
    void _submit()
    {
        if (KidRules::pinOk(_field->text(), _section, _fallback)) {
            accept();
            return;
        }
        _wrong->show();
        _field->setText(QString());
        _field->lineEdit()->setFocus(Qt::OtherFocusReason);
    }

    // The dialog's own copies, kept because _submit needs both again on each try.
    Json _section;
    QString _fallback;
    TextField* _field = nullptr;
    QLabel* _wrong = nullptr;
};

} // namespace

// Resolves to true only for a dialog closed through accept(), so any other result leaves the
// caller with false. `services` is read only before the wait, while the dialog is being built.
QCoro::Task<bool> askKidPin(QWidget* context, Services& services, QString message)
{
    auto* dialog = new PinDialog(context, message, services.config.infantil(), services.settings.kidsPin);
    dialog->open();
    const int result = co_await qCoro(dialog, &Dialog::finished);
    co_return result == Dialog::Accepted;
}
