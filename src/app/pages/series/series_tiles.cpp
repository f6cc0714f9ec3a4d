/*
 * Draws one row of an episode list and words a season's label. The tile keeps its episode, a
 * fallback picture and the resume state; setResume() changes that state and asks for a repaint,
 * and paintContent() lays the row out afresh from those fields and the highlight it is given. The
 * picture is requested through the image slot while painting, and the slot's callback repaints the
 * tile. The number and the thumbnail have fixed widths, so the text column gets what is left.
 */
#include "pages/series/series_tiles.h"

#include "core/display_text.h"
#include "core/profiles.h"
#include "ui/brand_theme.h"
#include "ui/clamped_text.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal thumbRadius = 10;
constexpr qreal tileRadius = Brand::cardRadius;

// Built on first use, since a QFont needs the application object to exist, and shared by the tiles
// from then on.
const QFont& numberFont()
{
    static const QFont font = brandFont(Brand::TextPx::pageTitle, QFont::Black);
    return font;
}

const QFont& titleFont()
{
    static const QFont font = brandFont(Brand::TextPx::field, QFont::Bold);
    return font;
}

const QFont& detailFont()
{
    static const QFont font = brandFont(Brand::TextPx::small, QFont::Normal);
    return font;
}

const QFont& plotFont()
{
    static const QFont font = brandFont(Brand::TextPx::small, QFont::Normal);
    return font;
}

} // namespace

// "2" gives "Temporada 2", while "1.5" comes back as it is. The loop finds nothing to reject in an
// empty key, so that case is ruled out beforehand and returns empty.
QString seasonLabel(const QString& key)
{
    bool whole = !key.isEmpty();
    for (const QChar c : key)
        whole = whole && c.isDigit();
    return whole ? QStringLiteral("Temporada %1").arg(key) : key;
}

// ---- episode tile

EpisodeTile::EpisodeTile(ImageCache* images, Episode episode, QString cover, QWidget* parent)
    : Hoverable(parent), _episode(std::move(episode)), _cover(std::move(cover)),
      _slot(std::make_unique<ImageSlot>(images, [this] { update(); }))
{
    setAccessibleName(_episode.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here because unique_ptr needs the complete ImageSlot to delete it, and the header only
// declares that class.
EpisodeTile::~EpisodeTile() = default;

void EpisodeTile::setResume(const std::optional<ResumeEntry>& resume)
{
    std::optional<qreal> progress;
    QString text;
    if (resume) {
        progress = resume->pro / 100.0;
        text = QStringLiteral("Te quedaste en %1").arg(fmtDuration(resume->position()));
    }
    // A percentage of 45 is held as 0.45. Setting the same state again costs no repaint.
    if (progress == _progress && text == _resumeText)
        return;
    _progress = progress;
    _resumeText = text;
    update();
}

QString EpisodeTile::imageUrl() const
{
    return _episode.movieImage.isEmpty() ? _cover : _episode.movieImage;
}

QSize EpisodeTile::sizeHint() const
{
    return {numberWidth + thumbWidth + 400, tileHeight};
}

QSize EpisodeTile::minimumSizeHint() const
{
    return {numberWidth + thumbWidth + 120, tileHeight};
}

void EpisodeTile::paintContent(QPainter& p, qreal highlight)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the 1.5 px outline, which straddles the edge, from being cut off by the
    // widget's bounds.
    const QRectF tile = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (highlight > 0) {
        p.setPen(QPen(Brand::color(Brand::accent, highlight), 1.5));
        p.setBrush(Brand::color(Brand::surface, 0.85 * highlight));
        p.drawRoundedRect(tile, tileRadius, tileRadius);
    }

    // Centres the thumbnail: at a height of 140 the inset tile has 138, so top is (138 - 107) / 2
    // + 1 = 16.5.
    const qreal top = (tile.height() - thumbHeight) / 2 + tile.top();
    p.setFont(numberFont());
    p.setPen(mixColor(Brand::color(Brand::muted), Brand::color(Brand::text), highlight));
    p.drawText(QRectF(tile.left() + padding, tile.top(), numberWidth, tile.height()), Qt::AlignCenter,
               QString::number(_episode.episodeNum));

    const QRectF thumb(tile.left() + padding + numberWidth + 8, top, thumbWidth, thumbHeight);
    _slot->show(imageSpecFor(imageUrl(), thumbWidth * 2, thumb.size(), devicePixelRatioF(), ImageSpec::Fit::Cover,
                             thumbRadius));
    if (_slot->image().isNull())
        paintImagePlaceholder(p, thumb, thumbRadius);
    else
        paintImage(p, thumb, _slot->image(), ImageSpec::Fit::Cover, thumbRadius);
    if (highlight > 0) {
        QPainterPath clip;
        clip.addRoundedRect(thumb, thumbRadius, thumbRadius);
        p.fillPath(clip, Brand::color(Brand::black, 0.5 * highlight));
        Icon::paint(p, thumb, Icon::playArrow, Brand::color(Brand::white, highlight), 44);
    }
    // Painted after the highlight's dark layer, so the strip keeps its full colours on a
    // highlighted tile.
    if (_progress)
        ProgressStrip::paint(
            p, QRectF(thumb.left() + 8, thumb.bottom() - 8 - ProgressStrip::thickness, thumb.width() - 16,
                      ProgressStrip::thickness),
            *_progress);

    // The text column: title and duration on one line, the plot, where it stopped.
    const qreal left = thumb.right() + 18;
    // At the minimum width of 366 the column starts at 285 and is 68 wide; a narrower tile gives
    // 0, not a negative width.
    const qreal width = qMax<qreal>(0, tile.right() - padding - left);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    // Includes the 12 px gap. With 300 px and a 40 px duration, the title is elided to 248 so that
    // both fit.
    const qreal durationWidth =
        _episode.duration.isEmpty() ? 0 : detailMetrics.horizontalAdvance(_episode.duration) + 12;
    const QString title =
        titleMetrics.elidedText(_episode.title, Qt::ElideRight, qMax<qreal>(0, width - durationWidth));
    qreal y = top + 2;
    p.setFont(titleFont());
    p.setPen(Brand::color(Brand::text));
    p.drawText(QPointF(left, y + titleMetrics.ascent()), title);
    if (!_episode.duration.isEmpty()) {
        p.setFont(detailFont());
        p.setPen(Brand::color(Brand::muted));
        // Measured on the elided title, so the duration follows the text really drawn.
        const qreal x = left + titleMetrics.horizontalAdvance(title) + 12;
        p.drawText(QPointF(x, y + titleMetrics.ascent()), _episode.duration);
    }
    y += titleMetrics.lineSpacing() + 6;
    // Adds the height the plot took, so the resume line moves up under a short plot.
    y += paintClampedText(p, QPointF(left, y), width, _episode.plot, plotFont(), Brand::color(Brand::cardTitle),
                          plotLines);
    if (!_resumeText.isEmpty()) {
        p.setFont(detailFont());
        p.setPen(Brand::color(Brand::cyan));
        p.drawText(QPointF(left, y + 6 + detailMetrics.ascent()), _resumeText);
    }
}
