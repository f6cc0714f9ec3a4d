/*
 * Draws poster cards and channel logos through static paint functions; the widgets only supply
 * data, a highlight and a picture. At each paint a widget tells its ImageSlot which spec it wants,
 * then draws the image the slot holds, or a placeholder or initials when that is null. Cards at
 * rest copy their title, badge, heart and placeholder from a shared sprite cache, while
 * highlighted or scaled cards draw them afresh. The caches are function statics without a lock, so
 * painting has to stay on one thread.
 */
#include "ui/cards.h"

#include "core/image_cache.h"
#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QCache>
#include <QHash>
#include <QPainter>

#include <charconv>
#include <cmath>

namespace {

// The picture sits inside the border, so its radius is the outline's less the border (12 - 2 =
// 10), which keeps the two curves concentric.
constexpr qreal outlineRadius = 12, imageRadius = 10, border = 2;
constexpr qreal zoom = 0.04;
// paintShadow's spread that matches a blur radius of 18.
constexpr qreal glowSpread = 30;
constexpr int titlePx = Brand::TextPx::small, badgePx = Brand::TextPx::badge, heartPx = 20;

const QFont& titleFont()
{
    // Built on the first call rather than during static initialisation, when no QGuiApplication
    // would exist yet for fonts.
    static const QFont font = brandFont(titlePx, QFont::DemiBold);
    return font;
}

const QFont& badgeFont()
{
    static const QFont font = brandFont(badgePx, QFont::Bold);
    return font;
}

qreal titleLineHeight()
{
    // Rounded up so that the second title line starts a whole number of units below the first.
    static const qreal h = std::ceil(QFontMetricsF(titleFont()).height());
    return h;
}

// A title broken into at most two lines, the second cut with an ellipsis.
std::pair<QString, QString> titleLines(const QString& title, qreal width)
{
    return twoLines(title, titleFont(), width);
}

void paintTitle(QPainter& p, const QPointF& at, const QString& title, qreal width, const QColor& color)
{
    const auto [first, second] = titleLines(title, width);
    // drawText at a point places the baseline there; adding the ascent lets callers pass the top
    // left corner instead.
    const qreal ascent = QFontMetricsF(titleFont()).ascent();
    p.setFont(titleFont());
    p.setPen(color);
    p.drawText(at + QPointF(0, ascent), first);
    if (!second.isEmpty())
        p.drawText(at + QPointF(0, titleLineHeight() + ascent), second);
}

// Grids draw the same titles, badges and hearts frame after frame; glyphs
// are the dear part of a card, so each piece is drawn once into a small
// picture and copied after that.
const QImage& sprite(const QString& key, const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    // Several screens of cards; a long scroll through a grid would otherwise
    // keep a picture of every title it passed.
    static QCache<QString, QImage> cache(8 * 1024); // KiB
    // The key alone identifies a picture: size and draw are ignored on a hit, so whatever changes
    // the look must be part of the key. The pixel ratio is the exception; a picture made for
    // another ratio is redrawn and replaces the old one.
    if (const QImage* hit = cache.object(key); hit && hit->devicePixelRatio() == dpr)
        return *hit;
    // Sized in device pixels: 200 x 40 at a ratio of 1.5 becomes 300 x 60. At least 1 x 1, since a
    // null image cannot be painted on.
    auto* image = new QImage((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(dpr);
    image->fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is copied and handed to the cache.
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    // The cost is in KiB, like the cache's limit: 300 x 60 pixels at 4 bytes make 70. Tiny
    // pictures count as 1, so that they too use up room.
    const int cost = int(qMax<qsizetype>(1, image->sizeInBytes() / 1024));
    // A piece too big for the cache is handed out once and not kept.
    static QImage uncached;
    // Copied before the insert, because QCache takes ownership and deletes an object at once when
    // its cost exceeds the limit. QImage shares its pixels, so the copy is cheap.
    uncached = *image;
    cache.insert(key, image, cost);
    const QImage* kept = cache.object(key);
    // The reference holds only until the next sprite() call, which may evict the picture or
    // overwrite uncached; callers copy it to the screen straight away.
    return kept ? *kept : uncached;
}

void blit(QPainter& p, const QPointF& at, const QImage& image)
{
    // The position is rounded and smoothing turned off so that the pixels are copied rather than
    // resampled. The painter belongs to the caller, so its hint is put back.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QPointF(std::round(at.x()), std::round(at.y())), image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

qreal deviceRatio(const QPainter& p)
{
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

QSizeF badgeSize(const QString& number)
{
    // Left padding, star, gap, text, right padding and one spare unit; these have to match the
    // numbers in drawBadge. A text 18 wide gives 6 + 12 + 3 + 18 + 6 + 1 = 46.
    return {6 + 12 + 3 + QFontMetricsF(badgeFont()).horizontalAdvance(number) + 6 + 1, 20};
}

// Ratings repeat across a catalogue: each text is read once.
QString badgeText(const QString& rating)
{
    static QHash<QString, QString> known;
    // Empty results are remembered too, so a rating that gives no badge is not parsed again at
    // each paint.
    if (const auto it = known.constFind(rating); it != known.cend())
        return it.value();
    // Keeps the table bounded by dropping it whole. This comes before the insert, so the new entry
    // survives, and the result is returned by value, so no caller is left with a reference into
    // the table.
    if (known.size() > 4096)
        known.clear();
    return known.insert(rating, ratingBadgeText(rating)).value();
}

void drawBadge(QPainter& p, const QPointF& at, const QString& number)
{
    const QSizeF size = badgeSize(number);
    const qreal star = 12, padX = 6, gap = 3, h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::withAlpha(Brand::black, qRound(0.87 * 255)));
    p.drawRoundedRect(QRectF(at, size), h / 2, h / 2);
    Icon::paint(p, QRectF(at.x() + padX, at.y() + (h - star) / 2, star, star), Icon::star, Brand::color(Brand::gold),
                star);
    p.setFont(badgeFont());
    p.setPen(Brand::color(Brand::text));
    // The rectangle is wider than the room left in the badge; with left alignment that does no
    // harm and keeps the number from being cut.
    p.drawText(QRectF(at.x() + padX + star + gap, at.y(), size.width(), h), Qt::AlignLeft | Qt::AlignVCenter, number);
    p.restore();
}

void drawHeart(QPainter& p, const QPointF& at)
{
    const QRectF box(at, QSizeF(heartPx, heartPx));
    // A dark copy one unit lower serves as the shadow. It is why the heart's sprite is taller than
    // heartPx.
    Icon::paint(p, box.translated(0, 1), Icon::favorite, Brand::withAlpha(Brand::black, 110), heartPx);
    Icon::paint(p, box, Icon::favorite, Brand::color(Brand::accent), heartPx);
}

void paintBadge(QPainter& p, const QPointF& at, const QString& number, bool cached)
{
    if (!cached) {
        drawBadge(p, at, number);
        return;
    }
    // The prefix keeps the kinds of sprite apart in the one cache. The badge's size follows from
    // its number, so the number is enough of a key.
    blit(p, at, sprite(QStringLiteral("badge|") + number, badgeSize(number), deviceRatio(p), [&](QPainter& s) {
             drawBadge(s, QPointF(0, 0), number);
         }));
}

void paintHeart(QPainter& p, const QPointF& at, bool cached)
{
    if (!cached) {
        drawHeart(p, at);
        return;
    }
    blit(p, at, sprite(QStringLiteral("heart"), QSizeF(heartPx, heartPx + 2), deviceRatio(p), [](QPainter& s) {
             drawHeart(s, QPointF(0, 0));
         }));
}

void paintPlaceholder(QPainter& p, const QRectF& box)
{
    // Sizes are keyed in quarter units, so a width of 196 is written as 784, and boxes that differ
    // by less than that can share one picture.
    const QString key = QStringLiteral("placeholder|") + QString::number(qRound(box.width() * 4)) + QLatin1Char('x') +
                        QString::number(qRound(box.height() * 4));
    const QImage& image = sprite(key, box.size(), deviceRatio(p), [&](QPainter& s) {
        paintImagePlaceholder(s, QRectF(QPointF(0, 0), box.size()), imageRadius);
    });
    blit(p, box.topLeft(), image);
}

} // namespace

QString ratingBadgeText(const QString& rating)
{
    QByteArray text = rating.trimmed().toLatin1();
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (text.startsWith('+'))
        text.remove(0, 1);
    double value = 0;
    const char* end = text.constData() + text.size();
    const auto [ptr, ec] = std::from_chars(text.constData(), end, value);
    // The whole text has to be a number: "7,5" stops at the comma and gives no badge. The finite
    // test is needed because from_chars also reads "inf" and "nan".
    if (text.isEmpty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0)
        return {};
    // 7.46 becomes "7.5" and 85.4 becomes "85".
    return QString::number(value, 'f', value < 10 ? 1 : 0);
}

QString channelInitials(const QString& name)
{
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString initials;
    for (qsizetype i = 0; i < qMin<qsizetype>(2, words.size()); ++i) {
        const QString& w = words[i];
        // A character outside the basic plane takes two QChars; cutting the pair in half would
        // leave an invalid string.
        initials += w.at(0).isHighSurrogate() && w.size() > 1 ? w.left(2) : w.left(1);
    }
    return initials.toUpper();
}

// ---- PosterCard

PosterCard::PosterCard(ImageCache* cache, PosterData data, qreal width, QWidget* parent)
    : Hoverable(parent), _data(std::move(data)), _width(width),
      _slot(std::make_unique<ImageSlot>(cache, [this] { update(); }))
{
    setHighlightDuration(highlightMs);
    setOverflow(overflow);
    // sizeHint() reads _width, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

// Defined here because the header only forward declares ImageSlot, and unique_ptr needs the
// complete type to delete it.
PosterCard::~PosterCard() = default;

void PosterCard::setData(PosterData data)
{
    _data = std::move(data);
    // The repaint also asks the slot for the new picture, in paintContent. The size depends on the
    // width alone, so no new layout is needed.
    update();
}

QSize PosterCard::sizeHint() const
{
    return {qRound(_width), qCeil(heightFor(_width))};
}

qreal PosterCard::heightFor(qreal width)
{
    // Two title lines are counted even for a short title, so cards of one width are equally tall
    // and line up in a grid.
    return width * 1.5 + titleGap + 2 * titleLineHeight();
}

QRectF PosterCard::imageRect(const QRectF& card)
{
    // A card 160 wide has a poster of 160 x 240 and a picture of 156 x 236.
    return QRectF(card.left(), card.top(), card.width(), card.width() * 1.5).adjusted(border, border, -border, -border);
}

ImageSpec PosterCard::imageSpec(const QString& url, qreal cardWidth, qreal dpr)
{
    const QRectF box = imageRect(QRectF(0, 0, cardWidth, cardWidth * 1.5));
    return imageSpecFor(url, qRound(cardWidth * 2), box.size(), dpr, ImageSpec::Fit::Cover, imageRadius);
}

void PosterCard::paint(QPainter& p, const QRectF& card, const PosterData& data, qreal highlight, const QImage* image)
{
    const qreal t = qBound<qreal>(0, highlight, 1);
    const QRectF poster(card.left(), card.top(), card.width(), card.width() * 1.5);
    const QRectF picture = imageRect(card);

    p.save();
    // The glow is drawn before the painter is scaled, around a rectangle grown by hand, so its
    // spread stays the same while the card zooms. Halfway, s is 1.02 and a poster 160 wide grows
    // to 163.2.
    if (t > 0) {
        const QPointF c = poster.center();
        const qreal s = 1 + zoom * t;
        const QRectF grown(c.x() - poster.width() * s / 2, c.y() - poster.height() * s / 2, poster.width() * s,
                           poster.height() * s);
        p.setOpacity(t);
        paintShadow(p, grown, outlineRadius * s, glowSpread, Brand::color(Brand::accent, 0.35), QPointF(0, 0));
        p.setOpacity(1);
        // Moving the centre to the origin and back makes the scaling leave the poster's centre in
        // place. It applies to everything up to restore().
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
    }
    // Under a zoom the pieces are drawn afresh; copying them would blur them.
    const bool plain = t == 0 && p.transform().type() <= QTransform::TxTranslate;
    if (image && !image->isNull())
        paintImage(p, picture, *image, ImageSpec::Fit::Cover, imageRadius);
    else if (plain)
        paintPlaceholder(p, picture);
    else
        paintImagePlaceholder(p, picture, imageRadius);

    if (const QString number = badgeText(data.rating); !number.isEmpty())
        paintBadge(p, picture.topLeft() + QPointF(6, 6), number, plain);
    if (data.favourite)
        paintHeart(p, QPointF(picture.right() - 6 - heartPx, picture.top() + 6), plain);
    if (data.progress)
        ProgressStrip::paint(p,
                             QRectF(picture.left() + 6, picture.bottom() - 6 - ProgressStrip::thickness,
                                    picture.width() - 12, ProgressStrip::thickness),
                             *data.progress);
    if (t > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Brand::color(Brand::accent, t), border));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path in by half the border keeps the whole
        // line inside the poster, on the ring that the picture leaves free.
        const qreal half = border / 2;
        p.drawRoundedRect(poster.adjusted(half, half, -half, -half), outlineRadius - half, outlineRadius - half);
    }
    // Ends the zoom, so the title below keeps its size and place.
    p.restore();

    if (data.title.isEmpty())
        return;
    const QPointF at(card.left(), poster.bottom() + titleGap);
    // The title's colour changes with the highlight and is not in the sprite key, so only the
    // resting colour may come from the cache.
    if (t > 0 || p.transform().type() > QTransform::TxTranslate) {
        paintTitle(p, at, data.title, card.width(),
                   mixColor(Brand::color(Brand::cardTitle), Brand::color(Brand::text), t));
        return;
    }
    // The title goes last in the key: the width before it is digits only, so a "|" in the title
    // cannot make two keys alike.
    const QString key =
        QStringLiteral("title|") + QString::number(qRound(card.width() * 4)) + QLatin1Char('|') + data.title;
    const QSizeF size(card.width() + 2, 2 * titleLineHeight() + 2);
    blit(p, at, sprite(key, size, deviceRatio(p), [&](QPainter& s) {
             paintTitle(s, QPointF(0, 0), data.title, card.width(), Brand::color(Brand::cardTitle));
         }));
}

void PosterCard::paintContent(QPainter& painter, qreal highlight)
{
    // Asked at each paint, so a changed URL or a move to a screen with another pixel ratio is
    // picked up here. It must come before image() is read.
    _slot->show(imageSpec(_data.imageUrl, _width, devicePixelRatioF()));
    const QImage& image = _slot->image();
    paint(painter, QRectF(0, 0, _width, heightFor(_width)), _data, highlight, image.isNull() ? nullptr : &image);
}

// ---- ChannelLogo

ChannelLogo::ChannelLogo(ImageCache* cache, QString logoUrl, QString name, qreal size, QWidget* parent)
    : QWidget(parent), _url(std::move(logoUrl)), _name(std::move(name)), _size(size),
      _slot(std::make_unique<ImageSlot>(cache, [this] { update(); }))
{
    setFixedSize(sizeHint());
}

ChannelLogo::~ChannelLogo() = default;

void ChannelLogo::setChannel(QString logoUrl, QString name)
{
    _url = std::move(logoUrl);
    _name = std::move(name);
    update();
}

QSize ChannelLogo::sizeHint() const
{
    return {qCeil(_size), qCeil(_size)};
}

bool ChannelLogo::showsImage() const
{
    // The same test decides in paintEvent between logo and initials.
    return !_slot->image().isNull();
}

ImageSpec ChannelLogo::imageSpec(const QString& url, qreal size, qreal dpr)
{
    return imageSpecFor(url, qRound(size * 2), QSizeF(size, size), dpr, ImageSpec::Fit::Contain, radius);
}

void ChannelLogo::paint(QPainter& p, const QRectF& square, const QString& name, const QImage* image)
{
    if (image && !image->isNull()) {
        paintImage(p, square, *image, ImageSpec::Fit::Contain, radius);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::surface));
    p.drawRoundedRect(square, radius, radius);
    // The letters scale with the square: a side of 50 gives a font size of 16.
    p.setFont(brandFont(square.width() * 0.32, QFont::ExtraBold));
    p.setPen(Brand::color(Brand::muted));
    p.drawText(square, Qt::AlignCenter, channelInitials(name));
    p.restore();
}

void ChannelLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _slot->show(imageSpec(_url, _size, devicePixelRatioF()));
    const QImage& image = _slot->image();
    paint(p, QRectF(0, 0, _size, _size), _name, image.isNull() ? nullptr : &image);
}
