/*
 * Draws one icon in a fixed square, from a font glyph or through a painter function given at
 * construction.
 */
#include "ui/icon_label.h"

#include "ui/icons.h"

#include <QPainter>

IconLabel::IconLabel(char16_t glyph, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), _glyph(glyph), _color(color), _size(size)
{
    setFixedSize(size, size);
    // Clicks pass to whatever lies beneath, so an icon on a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

IconLabel::IconLabel(std::function<void(QPainter&, const QRectF&)> painter, int size, QWidget* parent)
    : QWidget(parent), _size(size), _painter(std::move(painter))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconLabel::setGlyph(char16_t glyph)
{
    _glyph = glyph;
    update();
}

void IconLabel::setColor(const QColor& color)
{
    _color = color;
    update();
}

void IconLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The function takes precedence, so setGlyph and setColor then only cause a repaint.
    if (_painter)
        _painter(p, QRectF(rect()));
    else
        Icon::paint(p, QRectF(rect()), _glyph, _color, _size);
}
