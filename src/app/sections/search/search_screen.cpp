/*
 * Turns the text of one field into channel chips and poster rows, and keeps the keyboard moving
 * between them. An edit starts a timer in _onChanged; when it fires, _search stores the trimmed
 * text and its results, and _redraw replaces the widgets under the field. Cards are made by index
 * from _results, so results and rows have to change together. A change of favourites only touches
 * the hearts of cards already built, while a change in the content that may be seen runs the
 * search again. The event filter on the field, chips and cards handles the arrow keys.
 */
#include "sections/search/search_screen.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/display_text.h"
#include "core/profiles.h"
#include "frame/seen_content.h"
#include "frame/services.h"
#include "pages/movie/movie_detail.h"
#include "pages/player/playback.h"
#include "pages/series/series_detail.h"
#include "ui/brand_theme.h"
#include "ui/cards.h"
#include "ui/common.h"
#include "ui/flow_layout.h"
#include "ui/hoverable.h"
#include "ui/hrow.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/spatial_focus.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

constexpr int chipHeight = 60;
constexpr int chipLogo = 40;
constexpr qreal chipRadius = 12;

// Built on the first call and kept, because each chip asks for it several times in every paint.
const QFont& chipFont()
{
    static const QFont font = brandFont(Brand::TextPx::body, QFont::DemiBold);
    return font;
}

// A channel hit: its logo and its name on at most two lines, painted by one
// widget (a search makes dozens of them at once).
class ChannelChip final : public Hoverable {
public:
    // The slot's callback repaints the chip, which is how a logo that arrives after the first
    // paint gets drawn.
    ChannelChip(ImageCache* images, const LiveChannel& channel, QWidget* parent = nullptr)
        : Hoverable(parent), _name(channel.name().toString()), _logo(channel.streamIcon().toString()),
          _slot(images, [this] { update(); })
    {
        setFixedSize(SearchScreen::chipWidth, chipHeight);
        setAccessibleName(_name);
    }

protected:
    void paintContent(QPainter& p, qreal highlight) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 1.5 pen, so the whole stroke falls inside the widget instead of
        // being cut at its edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), highlight), 1.5));
        p.setBrush(mixColor(Brand::color(Brand::panel), Brand::color(Brand::surface), highlight));
        p.drawRoundedRect(box, chipRadius, chipRadius);

        // Centred in height: (60 - 40) / 2 = 10, so the logo covers 10 to 50 both ways.
        const QRectF logo(10, (chipHeight - chipLogo) / 2.0, chipLogo, chipLogo);
        // Asked for while painting, so the request follows the pixel ratio of the screen the chip
        // is on now.
        _slot.show(ChannelLogo::imageSpec(_logo, chipLogo, devicePixelRatioF()));
        const QImage& image = _slot.image();
        // Without an image the painter gets the channel's name and a null pointer to work with.
        ChannelLogo::paint(p, logo, _name, image.isNull() ? nullptr : &image);

        const qreal left = logo.right() + 10;
        // What is left for text between the logo and the right edge, with 10 of air on both sides.
        // For a chip 260 wide the box ends at 259.25 and the text starts at 60, which leaves
        // 189.25.
        const qreal width = box.right() - 10 - left;
        const auto [first, second] = twoLines(_name, chipFont(), width);
        const QFontMetricsF metrics(chipFont());
        const qreal lines = second.isEmpty() ? 1 : 2;
        // drawText takes the baseline, not the top: the block of one or two lines is centred in
        // the chip, then moved down by the ascent.
        const qreal y = (height() - lines * metrics.height()) / 2 + metrics.ascent();
        p.setFont(chipFont());
        p.setPen(Brand::color(Brand::text));
        p.drawText(QPointF(left, y), first);
        if (!second.isEmpty())
            p.drawText(QPointF(left, y + metrics.height()), second);
    }

private:
    QString _name;
    QString _logo;
    ImageSlot _slot;
};

PosterData posterOf(const QString& title, const QString& image, const QString& rating, bool favourite)
{
    PosterData d;
    d.title = title;
    d.imageUrl = image;
    d.rating = rating;
    d.favourite = favourite;
    return d;
}

} // namespace

// The field and the hits' widget start without a parent; adding them to the column, and the
// content to the scroll area, gives them their owners.
SearchScreen::SearchScreen(Services& services, QWidget* parent)
    : Section(parent), _services(services), _scroll(new QScrollArea(this)), _field(new TextField(QString())),
      _hits(new QWidget), _hitsColumn(new QVBoxLayout(_hits))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);
    setUpVerticalScroll(_scroll);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 26, 32, 40);
    column->setSpacing(0);
    column->addWidget(brandLabel(QStringLiteral("Buscar"), brandFont(Brand::TextPx::searchTitle, QFont::Black),
                                 Brand::text));
    column->addSpacing(16);
    _field->setHint(hint);
    _field->setLeadingIcon(Icon::search);
    _field->setSizes(Brand::TextPx::searchField, 26);
    // The filter goes on the inner line edit, the same widget eventFilter compares with to tell
    // the field from a hit.
    _field->lineEdit()->installEventFilter(this);
    column->addWidget(_field);
    _hitsColumn->setContentsMargins(0, 0, 0, 0);
    _hitsColumn->setSpacing(0);
    column->addWidget(_hits);
    column->addStretch(1);
    _scroll->setWidget(content);

    connect(_field, &TextField::textChanged, this, [this] { _onChanged(); });
    // Hearts follow the profile at once; the hits wait for the next edit.
    connect(&_services.profiles, &ProfileStore::favouritesChanged, this, [this] { refreshWhenInView(); });
    connect(&_services.profiles, &ProfileStore::libraryPulled, this, [this] { refreshWhenInView(); });
    connect(&_services.profiles, &ProfileStore::profileChanged, this, [this] { refreshWhenInView(); });
    // Hits are the catalogue's as it was when they were found: the text
    // searched is looked for again under the rules now in force, so nothing
    // of another profile's results stays, and the same words find the same
    // thing for everyone who may see it.
    whenSeenContentChanges(_services, this, [this] { _searchAgain(); });
    // Nothing has been searched yet, so this first pass shows the invitation to type.
    _redraw();
}

SearchScreen::~SearchScreen() = default;

void SearchScreen::showEvent(QShowEvent* event)
{
    Section::showEvent(event);
    // Only the first showing takes the keyboard here; onEntered sets the same flag, so a later
    // show event does not take the focus a second time.
    if (!_focusedOnce) {
        _focusedOnce = true;
        _field->setFocus(Qt::OtherFocusReason);
    }
}

void SearchScreen::onEntered()
{
    // Every visit starts where typing goes.
    _focusedOnce = true;
    _field->setFocus(Qt::OtherFocusReason);
}

void SearchScreen::_searchAgain()
{
    // An edit still waiting is searched now, with the text as it stands.
    _pending.reset();
    // Both texts must be empty to skip the work. If the field was just cleared but "abc" was the
    // last search, the search still runs, and its hits give way to the invitation.
    if (_searched.isEmpty() && _field->text().trimmed().isEmpty())
        return;
    _search();
}

void SearchScreen::refresh()
{
    // The rows are left standing, so the scroll position and the focused card survive a change of
    // favourites.
    _refreshHearts();
}

void SearchScreen::_onChanged()
{
    // The new handle replaces the one before, so the pause counts from the last edit: keys at 0,
    // 100 and 200 ms lead to one search at about 450 ms.
    _pending = _services.clock.start(pauseMs, false, [this] { _search(); });
}

void SearchScreen::_search()
{
    _searched = _field->text().trimmed();
    // Results and rows change in one go, with no return to the event loop between them, so a row
    // is not asked for a card by an index that belongs to other results.
    _results = _services.catalog.search(_searched);
    ++_searches;
    _redraw();
}

QStringList SearchScreen::sectionTitles() const
{
    QStringList out;
    for (const SectionTitle* t : _titles)
        out << t->title();
    return out;
}

void SearchScreen::_clearHits()
{
    // The keyboard stays on the field when the hits it was on go.
    if (QWidget* focus = focusWidget(); focus && _hits->isAncestorOf(focus))
        _field->setFocus(Qt::OtherFocusReason);
    while (QLayoutItem* item = _hitsColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of sight now: the next paint is the new hits' alone.
            w->hide();
            // Deleted later rather than here, so a widget whose own event led to this call is
            // still there when its handler returns.
            w->deleteLater();
        }
        // takeAt hands the item over to the caller; deleting it leaves the widget it pointed to
        // alone, which is why that one is dealt with above.
        delete item;
    }
    // These point into the widgets just given up. Cleared now, they keep _refreshHearts and
    // _focusables from reaching a deleted card; _redraw fills in those it needs.
    _empty = nullptr;
    _titles.clear();
    _chips.clear();
    _movieRow = nullptr;
    _seriesRow = nullptr;
}

void SearchScreen::_redraw()
{
    _clearHits();
    // Shown at once rather than by the layout's queued call, so the first
    // paint after a search already holds the hits.
    const auto add = [this](QWidget* widget) {
        _hitsColumn->addWidget(widget);
        widget->show();
    };
    // The length decides before the results do: a single letter shows the invitation even if the
    // catalogue found something for it.
    if (_searched.size() < 2 || _results.isEmpty()) {
        _hitsColumn->addSpacing(80);
        _empty = _searched.size() < 2
                     ? new EmptyState(Icon::manageSearch, QStringLiteral("Escribe al menos 2 letras"))
                     : new EmptyState(Icon::searchOff,
                                      QStringLiteral("No encontramos nada con \"%1\"").arg(_searched));
        add(_empty);
        emit redrawn();
        return;
    }

    const auto addTitle = [this, add](const QString& text) {
        auto* title = new SectionTitle(text);
        _hitsColumn->addSpacing(28);
        add(title);
        _hitsColumn->addSpacing(12);
        _titles << title;
    };

    if (!_results.live.isEmpty()) {
        addTitle(QStringLiteral("Canales (%1)").arg(numberText(_results.live.size())));
        auto* flow = new QWidget;
        auto* layout = new FlowLayout(flow, 10, 10);
        layout->setContentsMargins(0, 0, 0, 0);
        const Items<LiveChannel> hits = _results.live;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            auto* chip = new ChannelChip(_services.images, hits[i]);
            chip->installEventFilter(this);
            // Each chip keeps a copy of the list it was drawn from, so index i still means the
            // same channel after _results is replaced, and the player gets all the hits in their
            // order.
            connect(chip, &Hoverable::tapped, this, [this, hits, i] {
                Playback::live(this, _services, hits.toList(), int(i));
            });
            layout->addWidget(chip);
            chip->show();
            _chips << chip;
        }
        add(flow);
    }
    if (!_results.movies.isEmpty()) {
        addTitle(QStringLiteral("Películas (%1)").arg(numberText(_results.movies.size())));
        // The row gets a count and a maker of cards instead of finished ones; _movieCard reads
        // _results when the row calls it.
        _movieRow = new HRow(HRow::posterRow(), int(_results.movies.size()),
                             [this](int index) { return _movieCard(index); });
        add(_movieRow);
    }
    if (!_results.series.isEmpty()) {
        addTitle(QStringLiteral("Series (%1)").arg(numberText(_results.series.size())));
        _seriesRow = new HRow(HRow::posterRow(), int(_results.series.size()),
                              [this](int index) { return _seriesCard(index); });
        add(_seriesRow);
    }
    emit redrawn();
}

QWidget* SearchScreen::_movieCard(int index)
{
    // A copy, which the tap handler below keeps for itself, so the card opens its own film
    // whatever _results holds by then.
    const Movie movie = _results.movies[index];
    const QString name = movie.name().toString();
    auto* card = new PosterCard(_services.images,
                                posterOf(name, movie.streamIcon().toString(), movie.rating().toString(),
                                         _services.profiles.isFavMovie(movie.rawName().toString())),
                                posterWidth);
    // Lets the arrow keys pressed on a card reach this screen's eventFilter.
    card->installEventFilter(this);
    connect(card, &Hoverable::tapped, this, [this, movie] { MovieDetail::open(this, _services, movie); });
    return card;
}

QWidget* SearchScreen::_seriesCard(int index)
{
    const Series series = _results.series[index];
    const QString name = series.name().toString();
    auto* card = new PosterCard(_services.images,
                                posterOf(name, series.cover().toString(), series.rating().toString(),
                                         _services.profiles.isFavSeries(series.rawName().toString())),
                                posterWidth);
    card->installEventFilter(this);
    connect(card, &Hoverable::tapped, this, [this, series] { SeriesDetail::open(this, _services, series); });
    return card;
}

void SearchScreen::_refreshHearts()
{
    const ProfileStore& profiles = _services.profiles;
    for (HRow* row : {_movieRow, _seriesRow}) {
        if (!row)
            continue;
        const bool movies = row == _movieRow;
        // Only cards already built need changing, as _movieCard and _seriesCard read the profile
        // for the others when they are made. Position i in the row is also index i in the results.
        for (int i = 0; i < row->builtCount(); ++i) {
            auto* card = qobject_cast<PosterCard*>(row->item(i));
            if (!card)
                continue;
            PosterData data = card->data();
            // The library knows titles as sent, the card shows them decoded.
            data.favourite = movies ? profiles.isFavMovie(_results.movies[i].rawName().toString())
                                    : profiles.isFavSeries(_results.series[i].rawName().toString());
            // Cards whose heart is unchanged are not given their data again.
            if (data.favourite != card->data().favourite)
                card->setData(std::move(data));
        }
    }
}

QList<QWidget*> SearchScreen::_focusables() const
{
    // Listed in the order they stand on screen, so the first one is where Down from the field
    // should land.
    return _chips + builtItems({_movieRow, _seriesRow});
}

// Down from the field goes into the hits; the arrows walk the chips and the
// rows by where they are, and up from the first line goes back to the field.
bool SearchScreen::eventFilter(QObject* watched, QEvent* event)
{
    // plainArrow gives 0 for events of no interest here, which go on to the base class; the type
    // check is what makes the cast below valid.
    if (const int key = plainArrow(event); key && watched->isWidgetType()) {
        auto* from = static_cast<QWidget*>(watched);
        const QList<QWidget*> hits = _focusables();
        if (from == _field->lineEdit()) {
            // Other arrows are left to the field, so Left and Right still move the text cursor, as
            // does Down when there is nothing to go to.
            if (key == Qt::Key_Down && !hits.isEmpty()) {
                hits.first()->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (QWidget* next = nearestInDirection(from, hits, key)) {
            next->setFocus(Qt::TabFocusReason);
            // The 48 is a vertical margin, which keeps the focused hit off the edge of the view.
            _scroll->ensureWidgetVisible(next, 0, 48);
            return true;
        } else if (key == Qt::Key_Up) {
            // Reached only when no hit lies above; the view goes back to the top so that the field
            // is visible again.
            _field->setFocus(Qt::TabFocusReason);
            _scroll->ensureVisible(0, 0);
            return true;
        } else {
            return true; // nothing that way: the keyboard stays where it is
        }
    }
    return Section::eventFilter(watched, event);
}
