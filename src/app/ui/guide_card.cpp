/*
 * Measures and paints one programme of the guide, with a height that depends on the width it is
 * given. Both heightForWidth() and paintEvent() break the text through _layout(), so the height
 * reserved and the lines drawn come from the same computation. Whether the programme is on and how
 * far it has run are worked out once, from the time passed to the constructor; a card left on
 * screen does not advance by itself.
 */
#include "ui/guide_card.h"

#include "core/display_text.h"
#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr qreal pad = 14, radius = 14, lineGap = 6, nowGap = 10;
constexpr int timePx = Brand::TextPx::small, nowPx = Brand::TextPx::badge, titlePx = Brand::TextPx::field,
              descriptionPx = Brand::TextPx::small;
constexpr int titleLines = 2, descriptionLines = 3;

const QFont& timeFont()
{
    static const QFont font = brandFont(timePx, QFont::Bold);
    return font;
}
const QFont& nowFont()
{
    static const QFont font = brandFont(nowPx, QFont::Black);
    return font;
}
const QFont& titleFont()
{
    static const QFont font = brandFont(titlePx, QFont::Bold);
    return font;
}
const QFont& descriptionFont()
{
    static const QFont font = brandFont(descriptionPx);
    return font;
}

// The text broken into at most `limit` lines of `width`, the last one cut with
// an ellipsis when more would follow.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int limit)
{
    QStringList lines;
    // No lines at all for an empty text; the callers then leave out the gap above it as well.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last line allowed takes everything from its start to the end of the text.
        // elidedText() returns it unchanged if it fits and cuts it otherwise. With a limit of 2,
        // the first line is taken as broken and the second holds all the rest. simplified() turns
        // line breaks into spaces so that it stays one line.
        if (lines.size() == limit - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// _on and _progress read _entry, not the parameter, which has been moved from by then. This relies
// on _entry being declared first in the class.
GuideCard::GuideCard(EpgEntry entry, const QDateTime& now, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _on(isOn(_entry, now)), _progress(_entry.progress(now))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString GuideCard::timeText(const QDateTime& time)
{
    return clockText(time);
}

bool GuideCard::isOn(const EpgEntry& entry, const QDateTime& now)
{
    // The end is exclusive: at 21:00 a programme that stops at 21:00 is over and the one starting
    // then is on, so back-to-back programmes are not both marked.
    return entry.start <= now && now < entry.stop;
}

QString GuideCard::times() const
{
    return timeText(_entry.start) + QStringLiteral(" – ") + timeText(_entry.stop);
}

GuideCard::Layout GuideCard::_layout(qreal width) const
{
    // Adds up the same steps paintEvent() walks down with y. A gap or line changed in one has to
    // change in the other, or the text gets cut or leaves a hole.
    Layout l;
    const qreal inner = width - 2 * pad;
    l.title = wrapped(_entry.title, titleFont(), inner, titleLines);
    l.description = wrapped(_entry.description, descriptionFont(), inner, descriptionLines);
    qreal h = pad + QFontMetricsF(timeFont()).height();
    if (!l.title.isEmpty())
        h += lineGap + l.title.size() * QFontMetricsF(titleFont()).height();
    if (!l.description.isEmpty())
        h += lineGap + l.description.size() * QFontMetricsF(descriptionFont()).height();
    if (_on)
        h += lineGap + 4 + ProgressStrip::thickness;
    l.height = h + pad;
    return l;
}

int GuideCard::heightForWidth(int width) const
{
    // Rounded up, since the font heights may be fractional and rounding down would trim the
    // bottom.
    return qCeil(_layout(width).height);
}

QSize GuideCard::sizeHint() const
{
    return {360, heightForWidth(360)};
}

void GuideCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px outline falls on whole pixels and stays sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_on ? Brand::color(Brand::accent, 0.6) : Brand::color(Brand::line), 1));
    p.setBrush(_on ? Brand::color(Brand::accent, 0.14) : Brand::color(Brand::panel));
    p.drawRoundedRect(box, radius, radius);

    const Layout l = _layout(width());
    const qreal left = pad, inner = width() - 2 * pad;
    qreal y = pad;
    const QString t = times();
    const QFontMetricsF timeMetrics(timeFont());
    p.setFont(timeFont());
    p.setPen(_on ? Brand::color(Brand::accent) : Brand::color(Brand::muted));
    p.drawText(QRectF(left, y, inner, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
    if (_on) {
        p.setFont(nowFont());
        p.setPen(Brand::color(Brand::cyan));
        const qreal x = left + timeMetrics.horizontalAdvance(t) + nowGap;
        // The room from x to the right padding. In a card 360 wide, inner is 332; times 120 wide
        // put x at 144 and leave 202.
        p.drawText(QRectF(x, y, qMax<qreal>(0, inner - x + left), timeMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AHORA"));
    }
    y += timeMetrics.height();

    // Draws a block of lines and moves y past it, so the calls must follow the order from top to
    // bottom. An empty block takes no gap, as in _layout().
    auto drawLines = [&](const QStringList& lines, const QFont& font, const QColor& color) {
        if (lines.isEmpty())
            return;
        y += lineGap;
        const qreal lh = QFontMetricsF(font).height();
        p.setFont(font);
        p.setPen(color);
        for (const QString& line : lines) {
            p.drawText(QRectF(left, y, inner, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lh;
        }
    };
    drawLines(l.title, titleFont(), Brand::color(Brand::text));
    drawLines(l.description, descriptionFont(), Brand::color(Brand::muted));
    // The 4 on top of lineGap matches what _layout() adds for the strip.
    if (_on)
        ProgressStrip::paint(p, QRectF(left, y + lineGap + 4, inner, ProgressStrip::thickness), _progress);
}
