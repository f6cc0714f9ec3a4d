/*
 * Draws a whole match card in one paint pass and holds no child widgets for its parts. The
 * constructor takes the event, and the card offers no way to change it later, so the texts, the
 * badge and the live pulse all derive from that one copy. The image slots and the pulse share one
 * way back to the screen: their callbacks ask for a repaint, and paintContent() then reads their
 * current state. The paint itself requests the images, at the sizes it is about to draw, and the
 * pulse runs between show and hide.
 */
#include "ui/event_card.h"

#include "core/display_text.h"
#include "ui/brand_theme.h"
#include "ui/clamped_text.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// margin runs from the card's outline to its content, and crest is the side of the square a team's
// logo is fitted into.
constexpr qreal margin = 14, radius = 16, crest = 48;

const QFont& cardFont(int px, int weight)
{
    // A handful of fonts, made once each.
    static QHash<int, QFont> made;
    // Size and weight share one integer: 14 px at QFont::Bold (700) gives 14700. Weights must stay
    // below 1000, or two different fonts could meet on the same key.
    const int key = px * 1000 + weight;
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, brandFont(px, weight));
    return *it;
}

const QFont& badgeFont()
{
    static const QFont f = brandFont(Brand::TextPx::badge, QFont::Black);
    return f;
}

ImageSpec specFor(const QString& url, qreal size, qreal dpr)
{
    // The second argument is twice the square's side: 96 for a 48 px crest, 40 for the 20 px
    // league logo.
    return imageSpecFor(url, int(size * 2), QSizeF(size, size), dpr, ImageSpec::Fit::Contain, 0);
}

} // namespace

QString eventHour(const QString& time)
{
    return clockTextOf(time);
}

// Each slot gets a callback that repaints the card, which is how a picture that was still missing
// in one paint gets drawn in a later one.
EventCard::EventCard(ImageCache* images, EventItem event, qreal width, QWidget* parent)
    : Hoverable(parent), _event(std::move(event)), _width(width),
      _league(std::make_unique<ImageSlot>(images, [this] { update(); })),
      _home(std::make_unique<ImageSlot>(images, [this] { update(); })),
      _away(std::make_unique<ImageSlot>(images, [this] { update(); }))
{
    setHighlightDuration(150);
    setFixedSize(qRound(width), height);
    setAccessibleName(_event.homeName + QStringLiteral(" - ") + _event.awayName);
    // Decided once, here: a card built for a match that is not live has no animation, so every use
    // of _pulse tests it for null first.
    if (_event.isLive()) {
        // The dot's opacity, 0 to 1 and back, for as long as the card shows.
        _pulse = new QVariantAnimation(this);
        _pulse->setStartValue(0.0);
        _pulse->setKeyValueAt(0.5, 1.0);
        _pulse->setEndValue(0.0);
        // Two halves of 900 ms, one rising and one falling. Start and end are both 0, so the
        // endless loop has no visible jump.
        _pulse->setDuration(2 * pulseMs);
        _pulse->setLoopCount(-1);
        connect(_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
}

// Defined here because the header only forward-declares ImageSlot, and unique_ptr needs the
// complete type to delete it.
EventCard::~EventCard() = default;

void EventCard::setCardWidth(qreal width)
{
    // The unrounded width is kept for sizeHint(), which rounds it the same way as the fixed size,
    // so the two agree.
    _width = width;
    setFixedSize(qRound(width), height);
}

QSize EventCard::sizeHint() const
{
    return {qRound(_width), height};
}

void EventCard::showEvent(QShowEvent* e)
{
    Hoverable::showEvent(e);
    // The pulse would otherwise keep asking for repaints of a card nobody sees; hideEvent() stops
    // it again.
    if (_pulse)
        _pulse->start();
}

void EventCard::hideEvent(QHideEvent* e)
{
    Hoverable::hideEvent(e);
    if (_pulse)
        _pulse->stop();
}

QString EventCard::centreText() const
{
    // A score alone is not enough: a "pre" state with a score of 0 and 0 and the time "20:30"
    // still shows "8:30 p. m.". With no time either, the centre reads "vs".
    if (!_event.score || _event.state.startsWith(QLatin1String("pre")))
        return _event.time.isEmpty() ? QStringLiteral("vs") : eventHour(_event.time);
    return _event.score->first + QStringLiteral(" - ") + _event.score->second;
}

QString EventCard::badgeText() const
{
    // Live is tested before over, and the badge's fill colour in paintContent() follows the same
    // order; keep both in step.
    if (_event.isLive())
        return QStringLiteral("EN VIVO");
    if (_event.isOver())
        return QStringLiteral("FINAL");
    return QStringLiteral("PRÓXIMO");
}

void EventCard::paintContent(QPainter& p, qreal highlight)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the border: at full highlight the pen is 2 wide and half of
    // it falls outside the path.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, Brand::color(_event.isLive() ? Brand::liveCard : Brand::surface));
    fill.setColorAt(1, Brand::color(Brand::panel));
    QPen border(Brand::color(Brand::line), 1);
    // The highlight takes precedence over the live border. Halfway through the fade the pen is 1.5
    // wide, its colour between line and accent.
    if (highlight > 0.01)
        border = QPen(mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), highlight), 1 + highlight);
    else if (_event.isLive())
        border = QPen(Brand::color(Brand::cyan, 0.6), 1);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(card, radius, radius);

    const QRectF inner = card.adjusted(margin, margin, -margin, -margin);
    const qreal dpr = devicePixelRatioF();

    // Header: league logo, league name, state badge.
    const QString badge = badgeText();
    const QFontMetricsF badgeMetrics(badgeFont());
    // The live dot is 7 wide with a gap of 5 after it, so a live badge grows by 12.
    const qreal dot = _event.isLive() ? 7 + 5 : 0;
    // Anchored to the right edge and sized from its text: a live text 50 wide gives a box of 50 +
    // 16 + 12 = 78.
    const QRectF badgeBox(inner.right() - (badgeMetrics.horizontalAdvance(badge) + 16 + dot), inner.top(),
                          badgeMetrics.horizontalAdvance(badge) + 16 + dot, badgeMetrics.height() + 6);
    qreal x = inner.left();
    if (!_event.leagueLogo.isEmpty()) {
        const QRectF logoBox(x, inner.top(), 20, 20);
        _league->show(specFor(_event.leagueLogo, 20, dpr));
        if (!_league->image().isNull())
            paintImage(p, logoBox, _league->image(), ImageSpec::Fit::Contain, 0);
        // Moves on by the logo's 20 and a gap of 8 even while the picture is missing, so the name
        // does not shift when it arrives.
        x += 28;
    }
    const QFont& leagueFont = cardFont(Brand::TextPx::caption, QFont::DemiBold);
    p.setFont(leagueFont);
    p.setPen(Brand::color(Brand::muted));
    const QString league = _event.league.isEmpty() ? QStringLiteral("Evento") : _event.league;
    // The name gets what is left up to 8 before the badge, never less than 0 on a narrow card, and
    // is elided to that same width.
    p.drawText(QRectF(x, inner.top(), qMax<qreal>(0, badgeBox.left() - 8 - x), 20), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(leagueFont).elidedText(league, Qt::ElideRight, qMax<qreal>(0, badgeBox.left() - 8 - x)));

    const QRgb badgeFill = _event.isLive() ? Brand::cyan : _event.isOver() ? Brand::line : Brand::deepBlue;
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(badgeFill));
    p.drawRoundedRect(badgeBox, 6, 6);
    qreal textLeft = badgeBox.left() + 8;
    if (_event.isLive()) {
        const qreal opacity = _pulse ? _pulse->currentValue().toReal() : 1.0;
        p.setBrush(Brand::color(Brand::white, opacity));
        p.drawEllipse(QRectF(textLeft, badgeBox.center().y() - 3.5, 7, 7));
        textLeft += dot;
    }
    p.setFont(badgeFont());
    p.setPen(Brand::color(_event.isLive() ? Brand::black : Brand::text));
    p.drawText(QRectF(textLeft, badgeBox.top(), badgeBox.right() - textLeft, badgeBox.height()), Qt::AlignCenter, badge);

    // Teams and the centre; the centre widens to its whole text (an hour
    // with its "p. m.") and the teams give up that room.
    const bool scored = _event.score && !_event.state.startsWith(QLatin1String("pre"));
    // Must test the same condition as centreText(), or a start time would be drawn in the score's
    // font.
    const QFont& centreFont = scored ? cardFont(Brand::TextPx::heading, QFont::Black) : cardFont(Brand::TextPx::matchTime, QFont::ExtraBold);
    const QFontMetricsF cm(centreFont);
    const QString shownCentre = centreText();
    // At least 82 and at most half the inner width. In a card 300 wide the inner width is 270: a
    // text 90.4 wide takes 91 + 8 = 99, and each team gets 85.5. std::clamp needs its lower bound
    // not above the upper one, so the card has to be at least 194 wide.
    const qreal centreW = std::clamp<qreal>(std::ceil(cm.horizontalAdvance(shownCentre)) + 8, centreWidth,
                                            inner.width() / 2);
    // Below the header row of 20, with a gap of 12.
    const qreal top = inner.top() + 20 + 12;
    const qreal teamWidth = (inner.width() - centreW) / 2;
    const QRectF homeBox(inner.left(), top, teamWidth, inner.bottom() - top);
    const QRectF centre(homeBox.right(), top, centreW, crest);
    const QRectF awayBox(centre.right(), top, teamWidth, inner.bottom() - top);
    // Draws one side: the crest centred in its box, a shield while there is no picture, and the
    // name on one or two lines beneath.
    const auto team = [&](const QRectF& box, const QString& name, const QString& url, ImageSlot& slot) {
        const QRectF square(box.center().x() - crest / 2, box.top(), crest, crest);
        // Asked again at each paint with the current pixel ratio, so a card moved to another
        // screen requests a picture that suits it.
        slot.show(specFor(url, crest, dpr));
        if (!slot.image().isNull())
            paintImage(p, square, slot.image(), ImageSpec::Fit::Contain, 0);
        else
            Icon::paint(p, square, Icon::shield, Brand::color(Brand::line), 40);
        const QFont& nameFont = cardFont(Brand::TextPx::small, QFont::Bold);
        const auto [first, second] = twoLines(name, nameFont, box.width());
        const QFontMetricsF m(nameFont);
        p.setFont(nameFont);
        p.setPen(Brand::color(Brand::text));
        const qreal y = square.bottom() + 6;
        p.drawText(QRectF(box.left(), y, box.width(), m.height()), Qt::AlignHCenter | Qt::AlignTop, first);
        if (!second.isEmpty())
            p.drawText(QRectF(box.left(), y + m.height(), box.width(), m.height()), Qt::AlignHCenter | Qt::AlignTop,
                       second);
    };
    team(homeBox, _event.homeName, _event.homeLogo, *_home);
    team(awayBox, _event.awayName, _event.awayLogo, *_away);

    p.setFont(centreFont);
    p.setPen(Brand::color(Brand::text));
    const bool minute = _event.isLive() && !_event.detail.isEmpty();
    // Centred on the crests' height, and 8 higher when the minute goes beneath. With a line height
    // of 24 the text starts 20 above the middle and ends 4 below it, and the minute follows 2
    // further down. This local hides the centreText() method from here on.
    const QRectF centreText(centre.left(), centre.center().y() - cm.height() / 2 - (minute ? 8 : 0), centre.width(),
                            cm.height());
    p.drawText(centreText, Qt::AlignCenter, shownCentre);
    if (minute) {
        const QFont& detailFont = cardFont(Brand::TextPx::badge, QFont::Bold);
        p.setFont(detailFont);
        p.setPen(Brand::color(Brand::cyan));
        p.drawText(QRectF(centre.left(), centreText.bottom() + 2, centre.width(), QFontMetricsF(detailFont).height()),
                   Qt::AlignCenter,
                   QFontMetricsF(detailFont).elidedText(_event.detail, Qt::ElideRight, centre.width()));
    }
}
