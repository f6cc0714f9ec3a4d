/*
 * Parses and mixes colours, fits text to two lines, and measures and paints the small widgets that
 * screens share. The widgets keep only the values they show: a setter stores and schedules a
 * repaint, and painting works out the layout again from the current size. Size hints and painting
 * read the same constants and fonts, so a change of geometry has to suit both. The header
 * functions keep no state of their own; the grid's cell at row 1, column 0 tells where the tools
 * are.
 */
#include "ui/common.h"

#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>

#include <limits>

namespace {

// Margins run left, top, right, bottom. They are used by the size hint, the title box, the
// button's placement and the bar, which must agree.
constexpr int titlePx = Brand::TextPx::sectionTitle;
constexpr QMargins titleMargins(4, 18, 4, 10);
constexpr qreal barWidth = 4, barHeight = 20, barGap = 10;
constexpr int emptyIconPx = 56, emptyGap = 12, emptyTextPx = Brand::TextPx::field;

QFont titleFont()
{
    return brandFont(titlePx, QFont::ExtraBold);
}

} // namespace

// Digits read as alpha, red, green, blue: "#2f7bff" becomes "FF2f7bff", opaque, while "80FF0000"
// is red at alpha 0x80. An empty text falls back to cyan, as a bad digit does.
QColor hexColor(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    digits = digits.trimmed();
    if (digits.size() == 6)
        digits.prepend(QLatin1String("FF"));
    // Read as a 64-bit integer; longer values keep their low 32 bits, as an integer colour would.
    bool ok = !digits.isEmpty() && digits.size() <= 16;
    quint64 value = 0;
    for (const QChar c : std::as_const(digits)) {
        const char16_t u = c.unicode();
        const int d = (u >= '0' && u <= '9')   ? u - '0'
                      : (u >= 'a' && u <= 'f') ? u - 'a' + 10
                      : (u >= 'A' && u <= 'F') ? u - 'A' + 10
                                               : -1;
        if (d < 0) {
            ok = false;
            break;
        }
        // Four bits a digit, so the 16 digits allowed above just fill the 64 bits. A longer text
        // may shift bits out, but it has already been refused.
        value = value << 4 | quint64(d);
    }
    // The limit is that of a signed 64-bit integer: sixteen digits starting with 8 or higher give
    // cyan too.
    ok = ok && value <= quint64(std::numeric_limits<qint64>::max());
    if (!ok)
        return QColor::fromRgba(Brand::cyan);
    // fromRgba keeps the alpha byte; building a QColor straight from a QRgb would drop it and make
    // the colour opaque.
    return QColor::fromRgba(QRgb(quint32(value)));
}

QColor mixColor(const QColor& a, const QColor& b, qreal t)
{
    // Without the bound, a t outside 0..1 could push a component out of the range fromRgbF
    // accepts.
    t = qBound<qreal>(0, t, 1);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// ---- ProgressStrip

ProgressStrip::ProgressStrip(qreal value, QWidget* parent) : QWidget(parent), _value(value)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness);
}

void ProgressStrip::setValue(qreal value)
{
    if (value == _value)
        return;
    // Stored as given; the clamping to 0..1 happens in paint(), so value() can return something
    // outside that range.
    _value = value;
    update();
}

void ProgressStrip::paint(QPainter& painter, const QRectF& bar, qreal value)
{
    const qreal v = qBound<qreal>(0, value, 1);
    const qreal r = 2;
    // The painter may be a caller's own, so its pen, brush, hints and clip are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::color(Brand::text, 0.24));
    painter.drawRoundedRect(bar, r, r);
    // A bar 120 wide at 0.5 is clipped to its first 60 pixels. The clip is intersected with the
    // one already set, so a caller's clipped area still holds.
    if (v > 0) {
        // The fill is the track cut off at the value: round at the start, straight at the cut.
        painter.setClipRect(QRectF(bar.left(), bar.top(), bar.width() * v, bar.height()), Qt::IntersectClip);
        painter.setBrush(Brand::color(Brand::cyan));
        painter.drawRoundedRect(bar, r, r);
    }
    painter.restore();
}

void ProgressStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(0, (height() - thickness) / 2.0, width(), thickness), _value);
}

// ---- SectionTitle

SectionTitle::SectionTitle(const QString& title, const QString& actionText, QWidget* parent)
    : QWidget(parent), _title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With no action text the button is never made and _action stays null, which is why the layout
    // code below tests it.
    if (!actionText.isEmpty()) {
        _action = new TextButton(actionText, this);
        _action->setForeground(Brand::color(Brand::cyan));
        connect(_action, &QAbstractButton::clicked, this, &SectionTitle::actionTriggered);
    }
}

void SectionTitle::setTitle(const QString& title)
{
    _title = title;
    update();
}

QSize SectionTitle::sizeHint() const
{
    // Without a button the width is 4 + 14 + the title + 4; a button adds a gap of 12 and its own
    // width. A row 20 high gives a height of 18 + 20 + 10 = 48.
    const QFontMetrics fm(titleFont());
    int row = qMax(int(barHeight), fm.height());
    int w = titleMargins.left() + int(barWidth + barGap) + fm.horizontalAdvance(_title) + titleMargins.right();
    if (_action) {
        row = qMax(row, _action->sizeHint().height());
        w += 12 + _action->sizeHint().width();
    }
    return {w, titleMargins.top() + row + titleMargins.bottom()};
}

QSize SectionTitle::minimumSizeHint() const
{
    // The title can shrink to 80 pixels with its margins because painting cuts it with an
    // ellipsis; the height is not given up.
    return {titleMargins.left() + titleMargins.right() + 80, sizeHint().height()};
}

// Reads the button's actual geometry, so resizeEvent must have placed it first. The width stops at
// zero when the button leaves no room.
QRectF SectionTitle::_titleBox() const
{
    const QRectF row = QRectF(rect()).marginsRemoved(titleMargins.toMarginsF());
    qreal right = row.right();
    if (_action)
        right = _action->geometry().left() - 12;
    const qreal left = row.left() + barWidth + barGap;
    return QRectF(left, row.top(), qMax<qreal>(0, right - left), row.height());
}

void SectionTitle::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (_action) {
        const QSize hint = _action->sizeHint();
        const QRect row = rect().marginsRemoved(titleMargins);
        // QRect::right() is the last pixel inside, hence the + 1: in a widget 300 wide the row
        // ends at pixel 295, and the button's last pixel lands there too.
        _action->setGeometry(row.right() + 1 - hint.width(), row.center().y() - hint.height() / 2 + 1, hint.width(),
                             hint.height());
    }
}

void SectionTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(rect()).marginsRemoved(titleMargins.toMarginsF());
    const QRectF bar(row.left(), row.center().y() - barHeight / 2, barWidth, barHeight);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0.0, Brand::color(Brand::cyan));
    gradient.setColorAt(1.0 / 3, Brand::color(Brand::accent));
    gradient.setColorAt(2.0 / 3, Brand::color(Brand::accentDark));
    gradient.setColorAt(1.0, Brand::color(Brand::deepBlue));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(bar, 2, 2);

    const QFont font = titleFont();
    const QRectF box = _titleBox();
    p.setFont(font);
    p.setPen(Brand::color(Brand::text));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(_title, Qt::ElideRight, box.width()));
}

// ---- EmptyState

EmptyState::EmptyState(char16_t icon, const QString& message, QWidget* parent)
    : QWidget(parent), _icon(icon), _message(message)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void EmptyState::setContent(char16_t icon, const QString& message)
{
    _icon = icon;
    _message = message;
    // The size hint depends on the message, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize EmptyState::sizeHint() const
{
    // Measured wrapped at 600 pixels, so a long message asks for more height rather than ever more
    // width.
    const QRect text = QFontMetrics(brandFont(emptyTextPx))
                           .boundingRect(QRect(0, 0, 600, 2000), Qt::AlignHCenter | Qt::TextWordWrap, _message);
    return {qMax(text.width(), emptyIconPx) + 32, emptyIconPx + emptyGap + text.height() + 32};
}

void EmptyState::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = brandFont(emptyTextPx);
    // Sixteen pixels stay free on each side, but the wrapping width never falls below 40, however
    // narrow the widget.
    const qreal room = qMax(40, width() - 32);
    const QRectF text =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, room, 4000), Qt::AlignHCenter | Qt::TextWordWrap, _message);
    const qreal total = emptyIconPx + emptyGap + text.height();
    // Icon, gap and text are centred as one block: with text 20 high in a widget 288 high, the
    // block is 88, the icon starts at 100 and the text at 168.
    const qreal top = (height() - total) / 2;
    Icon::paint(p, QRectF(width() / 2.0 - emptyIconPx / 2.0, top, emptyIconPx, emptyIconPx), _icon,
                Brand::color(Brand::line), emptyIconPx);
    p.setFont(font);
    p.setPen(Brand::color(Brand::muted));
    p.drawText(QRectF((width() - room) / 2, top + emptyIconPx + emptyGap, room, text.height()),
               Qt::AlignHCenter | Qt::TextWordWrap, _message);
}

std::pair<QString, QString> twoLines(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF fm(font);
    // A break the text was built with is where its second line starts (a
    // name, then what of it), whatever the width.
    if (const qsizetype br = text.indexOf(u'\n'); br >= 0) {
        // Only the first break splits: "A\nB\nC" gives "A" and "B C".
        QString rest = text.mid(br + 1);
        rest.replace(u'\n', u' ');
        return {fm.elidedText(text.left(br).trimmed(), Qt::ElideRight, width),
                fm.elidedText(rest.trimmed(), Qt::ElideRight, width)};
    }
    if (fm.horizontalAdvance(text) <= width)
        return {text, {}};
    // Only the first line is laid out, to learn where it breaks; the remainder is then cut to fit
    // the second. A single word wider than the line is split inside the word.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The width decides how many characters the line takes, so it must be set before textLength()
    // is read.
    line.setLineWidth(width);
    const QString first = text.mid(line.textStart(), line.textLength()).trimmed();
    const QString rest = text.mid(line.textStart() + line.textLength()).trimmed();
    layout.endLayout();
    return {first, fm.elidedText(rest, Qt::ElideRight, width)};
}

void paintKeyboardRing(QPainter& p, const QRectF& box, qreal radius, qreal opacity)
{
    if (opacity <= 0)
        return;
    constexpr qreal width = 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Brand::color(Brand::cyan, opacity), width));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the pen's width and the ring
    // stays inside box. The radius shrinks alike: 12 becomes 11, and the outer edge keeps 12.
    const qreal half = width / 2;
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
    p.restore();
}

void setUpVerticalScroll(QScrollArea* scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    // Content whose minimum width exceeds the view gets no bar to reach the rest, so it must be
    // able to narrow.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool headerToolsBelow(const QGridLayout* header)
{
    // Whatever sits in this cell counts as the tools, so a header must put nothing else there.
    return header->itemAtPosition(1, 0) != nullptr;
}

void placeHeaderTools(QGridLayout* header, QWidget* tools, bool below)
{
    // Tools not yet in the grid are placed even when the answer already matches, as on a first
    // call with below false.
    if (header->indexOf(tools) >= 0 && below == headerToolsBelow(header))
        return;
    header->removeWidget(tools);
    if (below)
        header->addWidget(tools, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    else
        header->addWidget(tools, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
}
