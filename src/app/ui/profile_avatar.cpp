/*
 * Paints profile pictures and the kids label, as widgets and through static paint() functions that
 * work on any painter. ProfileAvatar::set() only stores the look and address and schedules a
 * repaint; paintEvent() then asks the ImageSlot for the picture and paints what the slot holds at
 * that moment, falling back to the initial. The callback given to the slot calls update(), which
 * leads to another paint with the slot's new content.
 */
#include "ui/profile_avatar.h"

#include "core/profiles.h"
#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/net_image.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Both sizeFor() and paint() use this font, so the box measured for the label fits the text drawn
// in it.
QFont badgeFont(qreal size)
{
    QFont f = brandFont(size, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QString badgeText()
{
    return QStringLiteral("NIÑOS");
}

} // namespace

AvatarLook AvatarLook::of(const Profile& profile)
{
    // The look holds its own strings and does not depend on the profile staying alive.
    return {profile.name, profile.color, profile.kid};
}

// ---- KidBadge

KidBadge::KidBadge(qreal size, QWidget* parent) : QWidget(parent), _size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(badgeText());
    setFixedSize(sizeHint());
}

QSizeF KidBadge::sizeFor(qreal size)
{
    const QFontMetricsF fm(badgeFont(size));
    // Leaves half the font size free on either side of the text and 0.15 of it above and below: at
    // size 13, that is 6.5 and 1.95 pixels.
    return {fm.horizontalAdvance(badgeText()) + size, fm.height() + 0.3 * size};
}

QSize KidBadge::sizeHint() const
{
    // toSize() rounds to the nearest pixel and may round down; the extra pixel makes sure the
    // exact box still fits, and paintEvent() centres it.
    return sizeFor(_size).toSize() + QSize(1, 1);
}

void KidBadge::paint(QPainter& p, const QRectF& box, qreal size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::gold));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Brand::color(Brand::text));
    p.setFont(badgeFont(size));
    p.drawText(box, Qt::AlignCenter, badgeText());
    p.restore();
}

void KidBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QSizeF s = sizeFor(_size);
    paint(p, QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), _size);
}

// ---- ProfileAvatar

ProfileAvatar::ProfileAvatar(ImageCache* images, qreal size, QWidget* parent)
    : QWidget(parent), _size(size), _slot(std::make_unique<ImageSlot>(images, [this] { update(); }))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Defined here because the header only forward-declares ImageSlot, and unique_ptr needs the full
// type to delete it.
ProfileAvatar::~ProfileAvatar() = default;

QSize ProfileAvatar::sizeHint() const
{
    return {qRound(_size), qRound(_size)};
}

void ProfileAvatar::set(const AvatarLook& look, const std::optional<QString>& imageUrl)
{
    _look = look;
    _url = imageUrl;
    if (!_url)
        _slot->clear();
    setAccessibleName(look.name);
    update();
}

bool ProfileAvatar::showsImage() const
{
    return _url && !_slot->image().isNull();
}

QString ProfileAvatar::initialOf(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units; taking only
    // the first would leave half a character.
    const int length = name.size() > 1 && name.at(0).isHighSurrogate() ? 2 : 1;
    return name.left(length).toUpper();
}

void ProfileAvatar::paint(QPainter& p, const QRectF& box, const AvatarLook& look, const QImage& image)
{
    const qreal size = box.width();
    const qreal radius = radiusFor(size);
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath square;
    square.addRoundedRect(box, radius, radius);
    // A null image covers both a profile without a picture and one whose picture is not there yet.
    if (image.isNull()) {
        const QColor color = hexColor(look.color);
        p.fillPath(square, color);
        // A soft light from the top left gives the flat colour some depth.
        QLinearGradient sheen(box.topLeft(), box.bottomRight());
        sheen.setColorAt(0, Brand::withAlpha(Brand::white, 46));
        sheen.setColorAt(0.55, Brand::withAlpha(Brand::white, 0));
        sheen.setColorAt(1, Brand::withAlpha(Brand::black, 40));
        p.fillPath(square, sheen);
        p.setPen(Brand::color(Brand::text));
        p.setFont(brandFont(size * 0.46, QFont::Black));
        p.drawText(box, Qt::AlignCenter, initialOf(look.name));
    } else {
        paintImage(p, box, image, ImageSpec::Fit::Cover, radius);
    }
    // Below 60 pixels the label is left out. At 140 it uses font size 13 and ends 7 pixels above
    // the bottom edge; at 100 it uses 11 and ends 5 above.
    if (look.kid && size >= 60) {
        const qreal badge = size >= 120 ? 13 : 11;
        const QSizeF s = KidBadge::sizeFor(badge);
        KidBadge::paint(
            p, QRectF(QPointF(box.center().x() - s.width() / 2, box.bottom() - 0.05 * size - s.height()), s), badge);
    }
    p.restore();
}

void ProfileAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Asking at paint time uses the pixel ratio of the screen the widget is on now. It comes
    // before the slot's image is read below.
    showAvatarImage(*_slot, _url, _size, devicePixelRatioF());
    paint(p, QRectF(0, 0, _size, _size), _look, _url ? _slot->image() : QImage());
}

void showAvatarImage(ImageSlot& slot, const std::optional<QString>& url, qreal size, qreal devicePixelRatio)
{
    if (!url)
        return;
    // A size of 140 asks for a width of 280 and a corner radius of 19.6, the radius paint() also
    // uses for a box that wide.
    slot.show(imageSpecFor(*url, qRound(size * 2), QSizeF(size, size), devicePixelRatio, ImageSpec::Fit::Cover,
                           ProfileAvatar::radiusFor(size)));
}
