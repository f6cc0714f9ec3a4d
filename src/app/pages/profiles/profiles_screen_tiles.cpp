/*
 * Paints the profile tiles and the add tile, wraps them into centred rows, and covers the screen
 * while it is busy. Both tiles share one size and one set of helpers: avatarBox gives the resting
 * square, zoomed enlarges it, and paintFrame and paintName finish the tile, all following the
 * highlight value passed to paintContent. TileRow splits its tiles in _rows, which serves both the
 * height it reports and the placing, so the two agree for the same width. Its event filter on the
 * tiles turns Left and Right into focus moves.
 */
#include "pages/profiles/profiles_screen_parts.h"

#include "ui/brand_theme.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/profile_avatar.h"
#include "ui/shadow.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace profiles_screen {
namespace {

// Leaves (176 - 140) / 2 = 18 pixels on each side of the resting avatar for the zoom and the
// frame.
constexpr int tileWidth = 176;
// Room for the highlighted picture above its resting place: at full zoom it grows 5.6 pixels
// upwards, the frame's line lies 5 further out and half its pen adds 1.5, which makes 12.1 of the
// 14. The same 12.1 pixels below stay clear of the name, which starts 16 under the avatar.
constexpr int avatarTop = 14;
constexpr int nameGap = 16;
constexpr int nameHeight = 26;
constexpr qreal zoom = 0.08;

// Blends each channel in a straight line, alpha included: t = 0 gives `from`, t = 1 gives `to`. t
// is not clamped, so it has to stay between 0 and 1.
QColor mix(QRgb from, QRgb to, qreal t)
{
    const QColor a = QColor::fromRgba(from), b = QColor::fromRgba(to);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QRectF avatarBox(const QWidget* tile)
{
    const qreal size = ProfileTile::avatarSize;
    return {(tile->width() - size) / 2.0, avatarTop, size, size};
}

// The picture grows about its centre while highlighted.
QRectF zoomed(const QRectF& box, qreal highlight)
{
    // At full highlight the 140 pixel avatar becomes 140 * 1.08 = 151.2 wide, and halfway it is
    // 145.6.
    const qreal s = 1 + zoom * highlight;
    const QSizeF size = box.size() * s;
    return {box.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

// Draws nothing at rest and fades in with the highlight, so 0.5 gives an alpha of 127. The
// painter's state is saved and restored around it.
void paintFrame(QPainter& p, const QRectF& box, qreal highlight)
{
    if (highlight <= 0)
        return;
    const qreal radius = ProfileAvatar::radiusFor(box.width());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Brand::withAlpha(Brand::white, int(255 * highlight)), 3));
    p.setBrush(Qt::NoBrush);
    // The ring lies 5 pixels outside the picture and its radius grows by the same 5, which keeps
    // the two corners concentric. Half of the 3 pixel pen falls inwards, leaving a gap of 3.5.
    const QRectF ring = box.adjusted(-5, -5, 5, 5);
    p.drawRoundedRect(ring, radius + 5, radius + 5);
    p.restore();
}

void paintName(QPainter& p, const QWidget* tile, const QString& text, qreal highlight, qreal top)
{
    // The colour can fade but the weight can only switch, so it changes once the highlight passes
    // one half. The text is elided with this same font, so the cut matches what is drawn.
    const QFont font = brandFont(Brand::TextPx::lead, highlight > 0.5 ? QFont::Bold : QFont::DemiBold);
    p.setFont(font);
    p.setPen(mix(Brand::muted, Brand::text, highlight));
    const QRectF line(4, top, tile->width() - 8, nameHeight);
    p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, int(line.width())));
}

QSize tileSize()
{
    // With the current constants this is 176 by 14 + 140 + 16 + 26 + 8 = 204.
    return {tileWidth, avatarTop + ProfileTile::avatarSize + nameGap + nameHeight + 8};
}

} // namespace

void fitLabel(QAbstractButton* button)
{
    // The old minimum is dropped before measuring, so a repeated call cannot build on the 4 pixels
    // added by the last one. Call it again after changing the label.
    button->setMinimumWidth(0);
    button->setMinimumWidth(button->sizeHint().width() + 4);
}

// ---- ProfileTile

ProfileTile::ProfileTile(ImageCache* images, QWidget* parent)
    : Hoverable(parent), _slot(std::make_unique<ImageSlot>(images, [this] { update(); }))
{
    setObjectName(QStringLiteral("profileTile"));
    // The size does not change with the highlight, so zooming a tile never moves its neighbours.
    setFixedSize(tileSize());
    setHighlightDuration(150);
}

// Defined here because the header only forward declares ImageSlot, and unique_ptr needs the
// complete type to delete it.
ProfileTile::~ProfileTile() = default;

QSize ProfileTile::sizeHint() const
{
    return tileSize();
}

// Only stores the new state and asks for a repaint. A missing URL empties the slot at once, while
// a new one reaches the slot in the next paintContent.
void ProfileTile::set(const Profile& profile, const std::optional<QString>& imageUrl, bool manage)
{
    _profile = profile;
    _url = imageUrl;
    _manage = manage;
    if (!_url)
        _slot->clear();
    setAccessibleName(profile.name);
    update();
}

// Having a URL is not enough: the slot must also hold a picture, which is not so while it is still
// loading.
bool ProfileTile::showsImage() const
{
    return _url && !_slot->image().isNull();
}

void ProfileTile::paintContent(QPainter& p, qreal highlight)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QRectF rest = avatarBox(this);
    const QRectF box = zoomed(rest, highlight);
    const QColor glow = hexColor(_profile.color);
    // The glow in the profile's colour appears only with the highlight. The black shadow after it
    // is drawn in either state.
    if (highlight > 0)
        paintShadow(p, box, ProfileAvatar::radiusFor(box.width()), 26,
                    QColor(glow.red(), glow.green(), glow.blue(), int(110 * highlight)), QPointF(0, 8));
    paintShadow(p, box, ProfileAvatar::radiusFor(box.width()), 14, Brand::withAlpha(Brand::black, 90), QPointF(0, 6));

    // The picture is requested while painting, with the pixel ratio of the current screen. It asks
    // for the resting size rather than the zoomed one, so the request stays the same throughout
    // the animation. The slot's callback, set in the constructor, schedules a repaint.
    showAvatarImage(*_slot, _url, avatarSize, devicePixelRatioF());
    ProfileAvatar::paint(p, box, AvatarLook::of(_profile), _url ? _slot->image() : QImage());

    if (_manage) {
        const qreal radius = ProfileAvatar::radiusFor(box.width());
        QPainterPath veil;
        veil.addRoundedRect(box, radius, radius);
        p.fillPath(veil, Brand::withAlpha(Brand::background, 150));
        // The pencil's disc scales with the zoomed box: at rest 140 * 0.3 = 42, plus 16 gives a
        // disc of 58, with a pencil of 33.6 inside.
        const qreal icon = box.width() * 0.3;
        const QRectF mark(box.center() - QPointF(icon / 2 + 8, icon / 2 + 8), QSizeF(icon + 16, icon + 16));
        p.setPen(QPen(Brand::withAlpha(Brand::white, 200), 2));
        p.setBrush(Brand::withAlpha(Brand::white, 28));
        p.drawEllipse(mark);
        Icon::paint(p, mark, Icon::edit, Brand::color(Brand::text), icon * 0.8);
    }
    paintFrame(p, box, highlight);
    // The name hangs from the resting box, not the zoomed one, so it stays still while the picture
    // grows.
    paintName(p, this, _profile.name, highlight, rest.bottom() + nameGap);
}

// ---- AddTile

AddTile::AddTile(QWidget* parent) : Hoverable(parent)
{
    setObjectName(QStringLiteral("addTile"));
    setFixedSize(tileSize());
    setHighlightDuration(150);
    setAccessibleName(QStringLiteral("Agregar perfil"));
}

QSize AddTile::sizeHint() const
{
    return tileSize();
}

void AddTile::paintContent(QPainter& p, qreal highlight)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF rest = avatarBox(this);
    const QRectF box = zoomed(rest, highlight);
    const qreal radius = ProfileAvatar::radiusFor(box.width());
    p.setPen(QPen(mix(Brand::line, Brand::tileRing, highlight), 2, Qt::SolidLine));
    p.setBrush(Brand::withAlpha(Brand::white, int(10 + 16 * highlight)));
    // The 2 pixel pen is centred on its path, so moving the path in by 1 keeps the whole stroke
    // inside the box.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    Icon::paint(p, box, Icon::add, mix(Brand::muted, Brand::text, highlight), box.width() * 0.46);
    paintFrame(p, box, highlight);
    paintName(p, this, QStringLiteral("Agregar perfil"), highlight, rest.bottom() + nameGap);
}

// ---- TileRow

TileRow::TileRow(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width, because a narrower row wraps into more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The new list must not repeat a tile of the old one, which would be deleted later while still in
// use. Deletion is deferred so that a tile whose own event led here is not destroyed under its
// handler; hiding it removes it from view at once.
void TileRow::setTiles(QList<QWidget*> tiles)
{
    for (QWidget* old : std::as_const(_tiles)) {
        old->hide();
        old->deleteLater();
    }
    _tiles = std::move(tiles);
    for (QWidget* tile : std::as_const(_tiles)) {
        tile->setParent(this);
        tile->installEventFilter(this);
        // setParent hides a widget, so each tile has to be shown again.
        tile->show();
    }
    // Keyboard order follows the rows.
    for (qsizetype i = 1; i < _tiles.size(); ++i)
        QWidget::setTabOrder(_tiles[i - 1], _tiles[i]);
    updateGeometry();
    // Placed directly because swapping tiles may leave the row's size unchanged, and then no
    // resize event would do it.
    _place();
}

// Fills each row until the next tile no longer fits. With 176 pixel tiles, five need 5 * 176 + 4 *
// 22 = 968 of the 1000, and a sixth would reach 1166, so it starts a new row. A tile wider than
// the room still gets a row of its own.
QList<QList<QWidget*>> TileRow::_rows(int width) const
{
    const int room = qMax(1, qMin(width, maxWidth));
    QList<QList<QWidget*>> rows;
    int used = 0;
    for (QWidget* tile : _tiles) {
        const int w = tile->sizeHint().width();
        if (rows.isEmpty() || (used + gap + w > room && !rows.last().isEmpty())) {
            rows.append(QList<QWidget*>());
            // Starting at minus one gap cancels the gap added with the row's first tile.
            used = -gap;
        }
        rows.last().append(tile);
        used += gap + w;
    }
    return rows;
}

int TileRow::heightForWidth(int width) const
{
    int h = 0;
    for (const auto& row : _rows(width)) {
        int rowHeight = 0;
        for (QWidget* tile : row)
            rowHeight = qMax(rowHeight, tile->sizeHint().height());
        // The gap is added only between rows: two rows of 204 give 204 + 22 + 204 = 430, and no
        // tiles give 0.
        h += (h > 0 ? gap : 0) + rowHeight;
    }
    return h;
}

QSize TileRow::sizeHint() const
{
    int w = 0;
    for (QWidget* tile : _tiles)
        w += (w > 0 ? gap : 0) + tile->sizeHint().width();
    // Asks for a single row if it fits. Six profile tiles would need 1166, so the hint becomes
    // 1000 wide and two rows high.
    w = qMin(w, maxWidth);
    return {w, heightForWidth(w)};
}

void TileRow::resizeEvent(QResizeEvent*)
{
    _place();
}

void TileRow::_place()
{
    int y = 0;
    for (const auto& row : _rows(width())) {
        int rowWidth = -gap, rowHeight = 0;
        for (QWidget* tile : row) {
            rowWidth += gap + tile->sizeHint().width();
            rowHeight = qMax(rowHeight, tile->sizeHint().height());
        }
        // Centred in the real width, which may exceed maxWidth: five tiles, 968 wide, in a row of
        // 1200 start at x = 116. Each row is centred separately, so a short last row sits in the
        // middle.
        int x = (width() - rowWidth) / 2;
        for (QWidget* tile : row) {
            tile->setGeometry(QRect(QPoint(x, y), tile->sizeHint()));
            x += tile->sizeHint().width() + gap;
        }
        y += rowHeight + gap;
    }
}

bool TileRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A replaced tile waiting for deletion still has this filter but is no longer in the list,
        // so it yields -1 and its keys pass through.
        const qsizetype at = _tiles.indexOf(static_cast<QWidget*>(watched));
        const int step = key->key() == Qt::Key_Right ? 1 : key->key() == Qt::Key_Left ? -1 : 0;
        if (at >= 0 && step != 0) {
            const qsizetype next = at + step;
            if (next >= 0 && next < _tiles.size())
                _tiles[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Consumed at both ends too, so an arrow on the first or last tile does not carry the
            // focus out of the row.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- BusyLayer

BusyLayer::BusyLayer(QWidget* parent) : QWidget(parent), _spinner(new CircularSpinner(44, 4, this))
{
    setObjectName(QStringLiteral("busyLayer"));
    // The layer receives key presses only while it holds the focus, so it must be able to take it.
    // It starts hidden, and its owner decides when to show it.
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void BusyLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::withAlpha(Brand::background, 170));
}

void BusyLayer::resizeEvent(QResizeEvent*)
{
    const QSize s = _spinner->sizeHint();
    _spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void BusyLayer::mousePressEvent(QMouseEvent* e)
{
    // QWidget ignores a press by default, which would pass it on to the parent. Accepting it ends
    // it here, and keyPressEvent does the same for keys.
    e->accept();
}

void BusyLayer::keyPressEvent(QKeyEvent* e)
{
    e->accept();
}

} // namespace profiles_screen
