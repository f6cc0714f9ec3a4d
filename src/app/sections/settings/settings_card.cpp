/*
 * Builds the plain frames of the settings page out of nested Qt layouts. A card stacks its header
 * over an inner layout that callers fill through contents(), and paints only its own rounded
 * panel, so whatever is placed inside draws on top. Adding a widget to a layout makes the card or
 * row its parent, so nothing here is deleted by hand.
 */
#include "sections/settings/settings_card.h"

#include "ui/brand_theme.h"
#include "ui/icon_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace settings {

namespace {
constexpr int radius = 16;
constexpr int titlePx = 18;
constexpr int labelColumn = 180;
} // namespace

Card::Card(char16_t icon, const QString& title, QWidget* parent) : QWidget(parent), _contents(new QVBoxLayout)
{
    setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new IconLabel(icon, Brand::color(Brand::accent), 24));
    QLabel* heading = brandLabel(title, brandFont(titlePx, QFont::ExtraBold), Brand::text);
    heading->setObjectName(QStringLiteral("cardTitle"));
    header->addWidget(heading, 1);
    column->addLayout(header);
    column->addSpacing(14);
    _contents->setContentsMargins(0, 0, 0, 0);
    _contents->setSpacing(0);
    column->addLayout(_contents);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Brand::color(Brand::line), 1));
    p.setBrush(Brand::color(Brand::panel));
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border whole: on a card
    // 100 px wide the path runs from 0.5 to 99.5 and the stroke covers pixels 0 and 99 exactly.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

Row::Row(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(0);
    QLabel* name = brandLabel(label, brandFont(Brand::TextPx::body), Brand::muted);
    // The fixed width makes the values of all rows in a card start at the same x, however long
    // each label is.
    name->setFixedWidth(labelColumn);
    row->addWidget(name, 0, Qt::AlignTop);
    _value = brandLabel(value, brandFont(Brand::TextPx::body, QFont::DemiBold), Brand::text);
    _value->setObjectName(QStringLiteral("rowValue"));
    _value->setWordWrap(true);
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_value, 1);
}

void Row::setValue(const QString& value)
{
    _value->setText(value);
}

QString Row::value() const
{
    return _value->text();
}

QLabel* mutedText(const QString& text)
{
    QLabel* label = brandLabel(text, brandFont(Brand::TextPx::body), Brand::muted);
    label->setWordWrap(true);
    return label;
}

} // namespace settings
