/*
 * Fills a Dialog with a heading, a wrapped text and two buttons, one wired to the base's reject
 * and the other to its accept, so the answer comes out through the base class. The constructor
 * names the cancel button and open() finds it again by that name, so the two strings must stay
 * equal.
 */
#include "ui/confirm_dialog.h"

#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(QWidget* anchor, const QString& title, const QString& text, const QString& confirmText)
    : Dialog(anchor)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setBoxWidth(440);
    auto* heading = brandLabel(title, brandFont(Brand::TextPx::dialogTitle, QFont::ExtraBold), Brand::text);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    body()->addWidget(heading);
    auto* what = brandLabel(text, brandFont(Brand::TextPx::field), Brand::muted);
    what->setObjectName(QStringLiteral("dialogText"));
    what->setWordWrap(true);
    body()->addWidget(what);
    body()->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    // The stretch takes the spare width and pushes both buttons to the right end.
    actions->addStretch(1);
    auto* cancel = new OutlinedButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = new FilledButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setFill(Brand::error);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    body()->addLayout(actions);
    connect(cancel, &QAbstractButton::clicked, this, &Dialog::reject);
    connect(confirm, &QAbstractButton::clicked, this, &Dialog::accept);
}

void ConfirmDialog::open()
{
    Dialog::open();
    // The box already put the keyboard there, quietly; taken again as the
    // keyboard's, so "Cancelar" wears its ring from the start.
    if (auto* cancel = findChild<QWidget*>(QStringLiteral("cancelButton"))) {
        // Setting focus on a widget that already has it does nothing, so it is cleared first for
        // the Tab reason to arrive.
        cancel->clearFocus();
        cancel->setFocus(Qt::TabFocusReason);
    }
}
