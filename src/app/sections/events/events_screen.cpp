/*
 * Draws the events page and rebuilds its list from scratch whenever the data or a filter changes.
 * The search field, the chips and the data signals all lead to one redraw, which reads the store's
 * events, applies the filters, splits what is left into three groups and picks one page of a
 * stack: empty state, spinner or list. The filter values live in members apart from the widgets,
 * so a redraw keeps them. The lists of titles, grids and cards only point at widgets owned by the
 * list page, so they must be emptied and refilled along with it.
 */
#include "sections/events/events_screen.h"

#include "core/catalog.h"
#include "core/json.h"
#include "frame/services.h"
#include "pages/player/play_event.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/event_card.h"
#include "ui/filter_chip.h"
#include "ui/hrow.h"
#include "ui/icons.h"
#include "ui/spatial_focus.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <qcoro/qcorotask.h>

namespace {

constexpr int cardGap = 16;
constexpr int minCardWidth = 340;

// Cards of one group, as many columns as fit 340 px each (1 to 6), rows 16 apart.
class EventGrid final : public QWidget {
public:
    explicit EventGrid(QList<EventCard*> cards) : _cards(std::move(cards))
    {
        // The grid becomes the cards' parent, so deleting the grid deletes them too. setParent()
        // hides a widget, hence the show() after it.
        for (EventCard* card : std::as_const(_cards)) {
            card->setParent(this);
            card->show();
        }
        // The fixed vertical policy with height-for-width makes the layout reserve exactly what
        // heightForWidth() returns for the width it gives.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The gaps are not part of the division: 1100 / 340 gives 3 columns, 300 / 340 gives 0 and is
    // raised to 1, and 2400 / 340 gives 7 and is held at 6.
    [[nodiscard]] static int columnsFor(int width) { return std::clamp(width / minCardWidth, 1, 6); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        // Division rounded up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows and two gaps between
        // them. No cards give 0 rows, and the test below then returns 0 instead of a negative gap.
        const int rows = (int(_cards.size()) + columnsFor(width) - 1) / columnsFor(width);
        return rows > 0 ? rows * EventCard::height + (rows - 1) * cardGap : 0;
    }
    [[nodiscard]] QSize sizeHint() const override { return {minCardWidth, heightForWidth(minCardWidth)}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Must use the same column count as heightForWidth(), or the rows would not match the
        // reserved height. At a width of 1100, 3 columns leave (1100 - 32) / 3 = 356 px a card,
        // placed at x 0, 372 and 744.
        const int columns = columnsFor(width());
        const qreal cardWidth = qreal(width() - (columns - 1) * cardGap) / columns;
        for (int i = 0; i < _cards.size(); ++i) {
            EventCard* card = _cards[i];
            card->setCardWidth(cardWidth);
            card->move(qRound((i % columns) * (cardWidth + cardGap)), (i / columns) * (EventCard::height + cardGap));
        }
    }

private:
    QList<EventCard*> _cards;
};

} // namespace

// Members are initialised in the order the class declares them, so _list has to stay declared
// before _listColumn, which is built on it. The widgets made here without a parent get one when
// they join a layout, the stack or the scroll area.
EventsScreen::EventsScreen(Services& services, QWidget* parent)
    : Section(parent), _services(services), _search(new TextField(QString())),
      _finished(new FilterChip(QStringLiteral("Mostrar finalizados"))),
      _leagues(new HRow(HRow::leagueChips(), 0, {})), _body(new QStackedWidget),
      _empty(new EmptyState(Icon::sportsSoccer, noEventsText)), _spinnerPage(new QWidget),
      _scroll(new QScrollArea), _list(new QWidget), _listColumn(new QVBoxLayout(_list))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title and the tools share a line while there is room for both;
    // below that the tools go under the title.
    _header = new QGridLayout;
    _header->setContentsMargins(32, 26, 32, 8);
    _header->setHorizontalSpacing(12);
    _header->setVerticalSpacing(10);
    _title = brandLabel(QStringLiteral("Eventos deportivos"), brandFont(Brand::TextPx::searchTitle, QFont::Black),
                        Brand::text);
    _header->addWidget(_title, 0, 0);
    _tools = new QWidget;
    auto* tools = new QHBoxLayout(_tools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(12);
    _search->setHint(QStringLiteral("Buscar equipo o liga"));
    _search->setLeadingIcon(Icon::search);
    _search->setFixedWidth(280);
    tools->addWidget(_search, 0, Qt::AlignVCenter);
    tools->addWidget(_finished, 0, Qt::AlignVCenter);
    auto* refresh = new IconButton(Icon::refresh, 44);
    refresh->setToolTip(QStringLiteral("Actualizar"));
    refresh->setFocusPolicy(Qt::StrongFocus);
    tools->addWidget(refresh, 0, Qt::AlignVCenter);
    // Starts with the tools beside the title; resizeEvent() decides again once the real width is
    // known.
    placeHeaderTools(_header, _tools, false);
    _header->setColumnStretch(0, 1);
    column->addLayout(_header);
    column->addWidget(_leagues);

    auto* spinnerColumn = new QVBoxLayout(_spinnerPage);
    spinnerColumn->addWidget(new CircularSpinner(36, 4), 0, Qt::AlignCenter);
    setUpVerticalScroll(_scroll);
    _listColumn->setContentsMargins(32, 0, 32, 40);
    _listColumn->setSpacing(0);
    // _list already has its layout here, as QScrollArea::setWidget() requires. The scroll area
    // owns _list from now on.
    _scroll->setWidget(_list);
    _body->addWidget(_empty);
    _body->addWidget(_spinnerPage);
    _body->addWidget(_scroll);
    column->addWidget(_body, 1);

    // The filter goes on the inner line edit because that is the widget that holds the focus and
    // receives the keys.
    _search->lineEdit()->installEventFilter(this);
    _finished->installEventFilter(this);
    connect(_search, &TextField::textChanged, this, [this](const QString& text) {
        _searchText = text;
        _redraw();
    });
    connect(_finished, &Hoverable::tapped, this, [this] { setHideFinished(!_hideFinished); });
    // Only starts a load. The list follows through EventsStore::changed. The store pointer can be
    // null, so each use of it is guarded.
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        if (_services.events)
            _services.events->load();
    });
    if (_services.events)
        connect(_services.events, &EventsStore::changed, this, [this] { refreshWhenInView(); });
    connect(&_services.catalog, &Catalog::contentChanged, this, [this] { refreshWhenInView(); });
    _redraw();
}

EventsScreen::~EventsScreen() = default;

void EventsScreen::resizeEvent(QResizeEvent* event)
{
    Section::resizeEvent(event);
    // 64 is the header's left and right margins and 12 its column spacing. With a width of 1000
    // and tools 500 wide, 424 px remain, and a title wider than that sends the tools below it.
    const int room = width() - 64 - _tools->sizeHint().width() - 12;
    placeHeaderTools(_header, _tools, room < _title->sizeHint().width());
}

void EventsScreen::setLeague(const QString& league)
{
    // An empty league means all of them. Setting the current value again returns here and spares a
    // full redraw.
    if (league == _league)
        return;
    _league = league;
    _redraw();
}

void EventsScreen::setHideFinished(bool hide)
{
    if (hide == _hideFinished)
        return;
    _hideFinished = hide;
    _redraw();
}

QStringList EventsScreen::groupTitles() const
{
    QStringList out;
    for (const SectionTitle* t : _titles)
        out << t->title();
    return out;
}

QString EventsScreen::emptyText() const
{
    // The empty state keeps its last message while another page shows, so the current page is
    // checked first.
    return _body->currentWidget() == _empty ? _empty->message() : QString();
}

bool EventsScreen::spinning() const
{
    return _body->currentWidget() == _spinnerPage;
}

void EventsScreen::_rebuildLeagues()
{
    const QStringList names = _leagueNames;
    // Item 0 is the chip for all leagues, so league i sits at item i + 1. The builder holds its
    // own copy of the names but reads _league when it runs, so a chip built later still comes out
    // with the right selection.
    _leagues->setItems(int(names.size()) + 1, [this, names](int index) -> QWidget* {
        const QString league = index == 0 ? QString() : names[index - 1];
        auto* chip = new FilterChip(index == 0 ? allLeagues : league, league == _league);
        chip->installEventFilter(this);
        connect(chip, &Hoverable::tapped, this, [this, league] { setLeague(league); });
        return chip;
    });
}

void EventsScreen::_redraw()
{
    const QList<EventItem> events = _services.events ? _services.events->events() : QList<EventItem>();
    // The label names what a tap will do, while the selected look tells the present state:
    // selected means finished matches are showing.
    _finished->setLabel(_hideFinished ? QStringLiteral("Mostrar finalizados") : QStringLiteral("Ocultar finalizados"));
    _finished->setSelected(!_hideFinished);

    QStringList leagues;
    for (const EventItem& e : events)
        leagues << EventsApi::leagueOf(e);
    // The names come from all events, before any filter, so narrowing the list does not remove
    // chips.
    leagues.removeDuplicates();
    // Compares UTF-16 code units and not by locale, so "Álava" sorts after "Zaragoza". The fixed
    // order also keeps the comparison below from seeing a change when the store only reorders its
    // events.
    std::sort(leagues.begin(), leagues.end(), [](const QString& a, const QString& b) {
        return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });
    if (leagues != _leagueNames) {
        _leagueNames = leagues;
        _rebuildLeagues();
    } else {
        // With the same names the chips are kept and just reselected, so the one that was tapped
        // survives its own tap. Chips not built yet take their state from the builder.
        for (int i = 0; i < _leagues->builtCount(); ++i)
            if (auto* chip = qobject_cast<FilterChip*>(_leagues->item(i)))
                chip->setSelected(i == 0 ? _league.isEmpty() : _leagueNames.value(i - 1) == _league);
    }

    const QString folded = fold(_searchText);
    // Live is tested first, then over; whatever is neither counts as coming. Each group keeps the
    // store's order.
    QList<EventItem> live, coming, finished;
    for (const EventItem& e : events) {
        if (_hideFinished && e.isOver())
            continue;
        if (!_league.isEmpty() && EventsApi::leagueOf(e) != _league)
            continue;
        if (!folded.isEmpty() && !fold(e.homeName + u' ' + e.awayName + u' ' + e.league).contains(folded))
            continue;
        (e.isLive() ? live : e.isOver() ? finished : coming) << e;
    }

    // The old cards leave at once: the next paint is the new ones' alone.
    if (QWidget* focus = focusWidget(); focus && _list->isAncestorOf(focus))
        _search->setFocus(Qt::OtherFocusReason);
    // Taking an item out of the layout does not delete its widget. Deletion is deferred because a
    // redraw can run inside a signal of a widget on this page. Spacers have no widget, and a grid
    // takes its cards with it.
    while (QLayoutItem* item = _listColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _titles.clear();
    _grids.clear();
    _cards.clear();

    const bool channels = !_services.catalog.eventChannels().isEmpty();
    // The spinner is only for a first load: while older events are there, a reload leaves them on
    // screen. Having no event channels comes before both.
    const bool loading = _services.events && _services.events->loading() && events.isEmpty();
    if (!channels) {
        _empty->setContent(Icon::sportsSoccer, noEventsText);
        _body->setCurrentWidget(_empty);
    } else if (loading) {
        _body->setCurrentWidget(_spinnerPage);
    } else if (live.isEmpty() && coming.isEmpty() && finished.isEmpty()) {
        const std::optional<QString>& error = _services.events ? _services.events->error() : std::nullopt;
        _empty->setContent(Icon::sportsSoccer, error ? *error : noMatchText);
        _body->setCurrentWidget(_empty);
    } else {
        const auto group = [this](const QString& title, const QList<EventItem>& items) {
            if (items.isEmpty())
                return;
            auto* heading = new SectionTitle(title);
            // An empty _titles marks the first group, which gets 12 px above it; later ones get
            // 28. The heading must therefore join _titles after this line.
            _listColumn->addSpacing(_titles.isEmpty() ? 12 : 28);
            _listColumn->addWidget(heading);
            heading->show();
            _listColumn->addSpacing(12);
            _titles << heading;
            QList<EventCard*> cards;
            for (const EventItem& e : items) {
                // The width given here is provisional; EventGrid sets the real one when it is
                // resized. The tap handler copies the event, as the list it comes from is gone
                // after the redraw.
                auto* card = new EventCard(_services.images, e, minCardWidth);
                card->installEventFilter(this);
                connect(card, &Hoverable::tapped, this, [this, e] { playEvent(this, _services, e); });
                cards << card;
            }
            _cards << cards;
            auto* grid = new EventGrid(cards);
            _listColumn->addWidget(grid);
            grid->show();
            _grids << grid;
        };
        group(QStringLiteral("En vivo ahora"), live);
        group(QStringLiteral("Próximos"), coming);
        group(QStringLiteral("Finalizados"), finished);
        // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
        _listColumn->addStretch(1);
        _body->setCurrentWidget(_scroll);
    }
    emit redrawn();
}

QList<QWidget*> EventsScreen::_focusables() const
{
    QList<QWidget*> out{_search->lineEdit(), _finished};
    out << builtItems({_leagues});
    for (EventCard* card : _cards)
        out << card;
    return out;
}

// The arrows move by position over the field, the chips and the cards.
bool EventsScreen::eventFilter(QObject* watched, QEvent* event)
{
    const int key = plainArrow(event);
    // Left and right stay with the text while typing.
    const bool typing = watched == _search->lineEdit() && (key == Qt::Key_Left || key == Qt::Key_Right);
    if (key && !typing && watched->isWidgetType()) {
        if (QWidget* next = nearestInDirection(static_cast<QWidget*>(watched), _focusables(), key)) {
            next->setFocus(Qt::TabFocusReason);
            // Only cards sit inside the scroll area; the field and the chips need no scrolling.
            // The 24 is a vertical margin kept around the card.
            if (_list->isAncestorOf(next))
                _scroll->ensureWidgetVisible(next, 0, 24);
        }
        // The arrow is consumed even when nothing lies in that direction, so at an edge it does
        // not fall through to the widget's own handling.
        return true;
    }
    return Section::eventFilter(watched, event);
}
