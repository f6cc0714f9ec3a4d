/*
 * Wraps text to a width and a line limit. clamp() does the breaking for drawing, for measuring and
 * for cut(), so the height reported to a layout matches what is painted at the same width. Its
 * results are not kept: each call lays the text out again.
 */
#include "ui/clamped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

struct Clamped {
    QStringList lines; // the last one already elided when the text goes on
    qreal lineHeight = 0;
    bool cut = false;
};

Clamped clamp(qreal width, const QString& text, const QFont& font, int maxLines)
{
    Clamped out;
    const QFontMetricsF metrics(font);
    out.lineHeight = metrics.lineSpacing();
    // Empty text, no lines or no width gives an empty list, which callers turn into a height of 0.
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's start and length are read, as it decides where
        // the line breaks.
        line.setLineWidth(width);
        // With maxLines 3 this holds once two lines are stored; a shorter text leaves the loop
        // above instead.
        if (out.lines.size() == maxLines - 1) {
            // The last line given: whatever is left, cut to the width.
            const QString rest = text.mid(line.textStart()).simplified();
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            // rest already has its whitespace collapsed, so a difference here means a real
            // elision.
            out.cut = elided != rest;
            out.lines << elided;
            break;
        }
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

qreal paintClampedText(QPainter& painter, const QPointF& topLeft, qreal width, const QString& text, const QFont& font,
                       const QColor& color, int maxLines)
{
    const Clamped c = clamp(width, text, font, maxLines);
    if (c.lines.isEmpty())
        return 0;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // drawText places the baseline, not the top: with ascent 15 and line height 20 the second
    // baseline is 35 below topLeft.
    const qreal ascent = QFontMetricsF(font).ascent();
    for (qsizetype i = 0; i < c.lines.size(); ++i)
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + ascent + qreal(i) * c.lineHeight), c.lines[i]);
    painter.restore();
    return qreal(c.lines.size()) * c.lineHeight;
}

qreal clampedTextHeight(qreal width, const QString& text, const QFont& font, int maxLines)
{
    const Clamped c = clamp(width, text, font, maxLines);
    return qreal(c.lines.size()) * c.lineHeight;
}

ClampedText::ClampedText(const QFont& font, const QColor& color, int maxLines, QWidget* parent)
    : QWidget(parent), _font(font), _color(color), _maxLines(maxLines)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    // The new text may need another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

bool ClampedText::cut() const
{
    return clamp(width(), _text, _font, _maxLines).cut;
}

int ClampedText::heightForWidth(int width) const
{
    return int(std::ceil(clampedTextHeight(width, _text, _font, _maxLines)));
}

QSize ClampedText::sizeHint() const
{
    const QFontMetricsF metrics(_font);
    // The preferred width is the whole text on one line, limited by maximumWidth, with the height
    // that this width then needs.
    const int wide = int(std::ceil(metrics.horizontalAdvance(_text)));
    const int w = qMin(wide, maximumWidth());
    return {w, heightForWidth(w)};
}

QSize ClampedText::minimumSizeHint() const
{
    // One line at least; the layout asks heightForWidth for the rest.
    return {0, _text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(_font).lineSpacing()))};
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintClampedText(painter, QPointF(0, 0), width(), _text, _font, _color, _maxLines);
}
