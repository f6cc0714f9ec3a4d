/*
 * Draws a rounded chip whose fill, border and text colour follow the selected state and the
 * highlight progress that Hoverable hands to paintContent. The setters return early when nothing
 * changes; otherwise they announce the new state to the parent layout and ask for a repaint.
 * Measuring and painting share the same fonts.
 */
#include "ui/filter_chip.h"

#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal padH = 14, padV = 8;

// Both fonts are built on the first call and then shared by all chips.
const QFont& chipFont(bool bold)
{
    static const QFont medium = brandFont(Brand::TextPx::body, QFont::Medium);
    static const QFont heavy = brandFont(Brand::TextPx::body, QFont::Bold);
    return bold ? heavy : medium;
}

} // namespace

FilterChip::FilterChip(const QString& label, bool selected, QWidget* parent)
    : Hoverable(parent), _label(label), _selected(selected)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FilterChip::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void FilterChip::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    updateGeometry();
    update();
}

QSize FilterChip::sizeHint() const
{
    // Measured in bold even while unselected, so selecting a chip never widens it and its
    // neighbours stay put.
    const QFontMetricsF m(chipFont(true));
    return {int(std::ceil(m.horizontalAdvance(_label) + 2 * padH)), int(std::ceil(m.height() + 2 * padV))};
}

void FilterChip::paintContent(QPainter& p, qreal highlight)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen width, so the outline is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // Half the height gives round ends; the cap of 30 matters only for boxes taller than 60.
    const qreal r = qMin<qreal>(30, box.height() / 2);
    if (_selected) {
        p.setPen(QPen(Brand::color(Brand::accent), 1.5));
        p.setBrush(Brand::color(Brand::accent));
    } else {
        p.setPen(QPen(Brand::color(Brand::line), 1.5));
        p.setBrush(mixColor(Brand::color(Brand::panel), Brand::color(Brand::surface), highlight));
    }
    p.drawRoundedRect(box, r, r);
    // The keyboard's chip shows even when it is the selected one.
    if (hasFocus()) {
        p.setPen(QPen(Brand::color(Brand::cyan, 0.9 * highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
    }
    p.setFont(chipFont(_selected));
    p.setPen(Brand::color(_selected || highlight > 0 ? Brand::text : Brand::cardTitle));
    p.drawText(box, Qt::AlignCenter, _label);
}
