/*
 * Builds all its labels once in the constructor, hidden; the setters then fill a label and show it
 * only if its text is not empty, and text() joins the pieces that are not hidden. The number of
 * texts is fixed from then on.
 */
#include "ui/facts_line.h"

#include "ui/brand_theme.h"
#include "ui/flow_layout.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QLabel* factLabel(int weight, QRgb color)
{
    auto* label = new QLabel;
    // Left to itself, QLabel detects the format and would render tags found in the text.
    label->setTextFormat(Qt::PlainText); // server text
    label->setFont(brandFont(Brand::TextPx::field, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Brand::color(color));
    label->setPalette(palette);
    return label;
}

} // namespace

FactsLine::FactsLine(int texts, int maxWidth, QWidget* parent)
    : QWidget(parent), _ratingBox(new QWidget), _rating(factLabel(QFont::Bold, Brand::text))
{
    auto* flow = new FlowLayout(this, 18, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // The star and its number share one box, so they show and hide together and wrap as one piece.
    auto* ratingRow = new QHBoxLayout(_ratingBox);
    ratingRow->setContentsMargins(0, 0, 0, 0);
    ratingRow->setSpacing(4);
    ratingRow->addWidget(new IconLabel(Icon::star, Brand::color(Brand::gold), 18));
    ratingRow->addWidget(_rating);
    flow->addWidget(_ratingBox);
    for (int i = 0; i < texts; ++i) {
        _texts << factLabel(QFont::Medium, Brand::muted);
        flow->addWidget(_texts.last());
    }
    // Hidden once they have a parent: a widget without one would be a window.
    _ratingBox->hide();
    for (QLabel* label : std::as_const(_texts))
        label->hide();
    setMaximumWidth(maxWidth);
}

void FactsLine::setRating(const QString& rating)
{
    _rating->setText(rating);
    _ratingBox->setVisible(!rating.isEmpty());
}

void FactsLine::setText(int index, const QString& text)
{
    // value() gives null for an index out of range, so such a call does nothing.
    QLabel* label = _texts.value(index);
    if (!label)
        return;
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QString FactsLine::text() const
{
    QStringList parts;
    // isHidden() rather than isVisible(), which would be false for everything while the page
    // itself is not on screen.
    if (!_ratingBox->isHidden())
        parts << QStringLiteral("★ ") + _rating->text();
    for (const QLabel* l : _texts)
        if (!l->isHidden())
            parts << l->text();
    return parts.join(QStringLiteral(" · "));
}
