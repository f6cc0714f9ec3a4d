#include "sections/live/live_screen.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/live_watch.h"
#include "core/profiles.h"
#include "core/session.h"
#include "frame/seen_content.h"
#include "frame/services.h"
#include "pages/guide/guide_page.h"
#include "pages/player/playback.h"
#include "sections/live/live_screen_panel.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/category_list.h"
#include "ui/channel_list.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/spatial_focus.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/video_surface.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

using live_screen::PreviewPanel;

namespace {

// The guide's request, in a frame of its own that holds its copy of the client.
QCoro::Task<QList<EpgEntry>> shortGuide(Xtream xtream, int streamId)
{
    QList<EpgEntry> answer = co_await xtream.shortEpg(streamId, LiveScreen::guideLimit);
    // Ending inside the reply's own signal would free the request under it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return answer;
}

} // namespace

LiveScreen::LiveScreen(Services& services, QWidget* parent, const PlayerConfig& previewConfig)
    : Section(parent), _services(services), _config(previewConfig), _categories(new CategoryList),
      _search(new TextField(QStringLiteral("Buscar canal o número"))), _clear(new IconButton(Icon::close, 32)),
      _middle(new QStackedWidget), _list(new ChannelList(services.images, _channels)),
      _empty(new EmptyState(Icon::tvOff, QString())), _panel(new PreviewPanel(services.images)),
      _guideButton(new TextButton(QStringLiteral("Guía")))
{
    fillWithBackground(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_categories);

    auto* middle = _middleColumn = new QWidget;
    middle->setFixedWidth(middleWidth);
    auto* column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(10);
    // The field's resting label is its hint: it rests inside the empty box.
    _search->setLeadingIcon(Icon::search);
    _search->setTrailingWidget(_clear);
    _clear->hide();
    auto* searchRow = _searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->setSpacing(8);
    searchRow->addWidget(_search, 1);
    _guideButton->setObjectName(QStringLiteral("guideButton"));
    _guideButton->setGlyph(Icon::dateRange);
    _guideButton->setToolTip(QStringLiteral("Guía de programación de esta lista"));
    searchRow->addWidget(_guideButton);
    column->addLayout(searchRow);
    _middle->addWidget(_list);
    _middle->addWidget(_empty);
    column->addWidget(_middle, 1);
    row->addWidget(middle);
    row->addWidget(_panel, 1);

    connect(_categories, &CategoryList::chosen, this, [this](const QString& id) { _selectCategory(id); });
    connect(_search, &TextField::textChanged, this, [this](const QString& text) { _setQuery(text); });
    connect(qobject_cast<QAbstractButton*>(_clear), &QAbstractButton::clicked, this, [this] {
        _search->setText(QString());
        _setQuery(QString());
    });

    _list->setIsFavourite([this](int id) { return _services.profiles.isFavLive(id); });
    _list->setNowNext(services.nowNext);
    connect(_list, &ChannelList::activated, this, [this](int row) { _preview(_channels.at(row)); });
    connect(_list, &ChannelList::doubleActivated, this,
            [this](int row) { _fullscreen(_channels.toList(), _channels.at(row)); });
    connect(_list, &ChannelList::favouriteToggled, this,
            [this](int row) { _toggleFavourite(_channels.at(row).streamId()); });

    connect(_guideButton, &QAbstractButton::clicked, this, [this] { openGuide(); });

    // The arrows between the columns (see eventFilter).
    _categories->installEventFilter(this);
    _search->lineEdit()->installEventFilter(this);
    _list->installEventFilter(this);

    connect(_panel, &PreviewPanel::previewRequested, this, [this] {
        if (_selected)
            _preview(*_selected);
    });
    connect(_panel, &PreviewPanel::fullscreenRequested, this, [this] { _fullscreenSelected(); });
    connect(_panel, &PreviewPanel::favouriteToggled, this, [this] {
        if (_selected)
            _toggleFavourite(_selected->streamId());
    });

    whenSeenContentChanges(_services, this, [this] { _dropUnseen(); });
    // Live favourites are kept per profile on this device: a pull never moves them.
    connect(&_services.profiles, &ProfileStore::favouritesChanged, this, [this](FavouriteKind kind) {
        if (kind == FavouriteKind::Live)
            _favouritesChanged();
    });
    connect(&_services.profiles, &ProfileStore::profileChanged, this, [this] { _favouritesChanged(); });

    _rebuildCategories();
    _rebuildSource();
    _panel->showChannel(std::nullopt, false);
}

// The flag goes down first, so that whatever the deletions below set off already finds the screen
// marked as gone. The player is a child of this widget and Qt would delete it anyway, but only
// later and in no order chosen here. The watch is the player's child and goes with it. Without a
// preview both pointers are null and the deletes do nothing.
LiveScreen::~LiveScreen()
{
    *_alive = false;
    _restart.reset();
    // The surface's render context must go before its player.
    delete _surface;
    delete _player;
}

// The arrows cross the columns: Right from the categories and Down from the
// search go to the channels (Down to the first one), Left from a channel
// back to the categories and Up from the first one back to the search.
bool LiveScreen::eventFilter(QObject* watched, QEvent* event)
{
    const int key = plainArrow(event);
    if (!key)
        return Section::eventFilter(watched, event);
    const bool channels = _middle->currentWidget() == _list && _list->count() > 0;
    if (watched == _categories && key == Qt::Key_Right) {
        if (channels)
            _list->setFocus(Qt::TabFocusReason);
        else
            _search->lineEdit()->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == _search->lineEdit() && key == Qt::Key_Down && channels) {
        _list->setFocus(Qt::TabFocusReason);
        _list->setCurrent(0);
        return true;
    }
    if (watched == _list && key == Qt::Key_Left) {
        _categories->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == _list && key == Qt::Key_Up && _list->current() == 0) {
        _search->lineEdit()->setFocus(Qt::TabFocusReason);
        return true;
    }
    return Section::eventFilter(watched, event);
}

// The preview keeps a useful width in a narrow window: the channel column
// gives way first, then the categories.
void LiveScreen::resizeEvent(QResizeEvent* event)
{
    Section::resizeEvent(event);
    const int room = width() - previewMinWidth;
    const int middle = std::clamp(room - CategoryList::columnWidth, middleNarrowWidth, middleWidth);
    _middleColumn->setFixedWidth(middle);
    // A narrow column keeps the search's hint whole: the guide's button
    // keeps only its glyph (its tooltip still names it) and the row comes
    // closer to the column's edges.
    const bool narrow = middle < middleWidth;
    _guideButton->setText(narrow ? QString() : QStringLiteral("Guía"));
    _searchRow->setContentsMargins(narrow ? 8 : 16, 0, narrow ? 8 : 16, 0);
    _categories->setColumnWidth(std::clamp(room - middle, CategoryList::narrowWidth, CategoryList::columnWidth));
}

EmptyState* LiveScreen::channelsEmpty() const
{
    return _middle->currentWidget() == _empty ? _empty : nullptr;
}

// ---- columns

void LiveScreen::_rebuildCategories()
{
    // The counts come from the catalogue and the profile, not from _channels, so a typed search
    // does not change them.
    const Catalog& catalog = _services.catalog;
    std::vector<CategoryEntry> entries;
    entries.push_back({allId, QStringLiteral("Todos los canales"), int(catalog.liveWithoutEvents().size())});
    entries.push_back({favouritesId, QStringLiteral("Favoritos"), int(_services.profiles.liveFavs().size())});
    for (const Category& c : catalog.visibleLiveCategories())
        entries.push_back({c.categoryId, c.categoryName, int(catalog.liveIn(c.categoryId).size())});
    _categories->setEntries(std::move(entries));
    _categories->setSelected(_category);
}

void LiveScreen::_rebuildSource()
{
    const Catalog& catalog = _services.catalog;
    // The two reserved ids are tested first; any other id is looked up as a catalogue category.
    if (_category == allId) {
        _channels.setSource(catalog.liveWithoutEvents());
    } else if (_category == favouritesId) {
        _channels.setSource(catalog.liveByIds(_services.profiles.liveFavs()));
    } else {
        _channels.setSource(catalog.liveIn(_category));
    }
    _rebuildChannels();
}

void LiveScreen::_rebuildChannels()
{
    _list->rowsChanged();
    if (_channels.isEmpty()) {
        if (_services.catalog.unreadable(CatalogList::Live))
            _empty->setContent(Icon::tvOff, QStringLiteral("No se pudieron cargar los canales."));
        else if (_category == favouritesId)
            _empty->setContent(Icon::starOutline, QStringLiteral("Marca canales con la estrella\npara tenerlos aquí"));
        else
            _empty->setContent(Icon::tvOff, QStringLiteral("No hay canales"));
        _middle->setCurrentWidget(_empty);
    } else {
        _middle->setCurrentWidget(_list);
    }
}

// Another profile or other kids rules (or a refresh) may have taken away the
// category shown or the channel selected: the column falls back to every
// channel, and a selection that is gone leaves the preview, its buttons and
// its guide, so nothing of it can be played or opened any more.
void LiveScreen::_dropUnseen()
{
    const Catalog& catalog = _services.catalog;
    bool categoryGone = _category != allId && _category != favouritesId;
    for (const Category& c : catalog.visibleLiveCategories())
        if (c.categoryId == _category)
            categoryGone = false;
    if (categoryGone)
        _category = allId;
    _rebuildCategories();
    _rebuildSource();
    if (categoryGone)
        _list->scrollToTop();

    if (!_selected)
        return;
    if (std::optional<LiveChannel> still = catalog.liveById(_selected->streamId())) {
        _selected = std::move(still);
        return;
    }
    _restart.reset();
    _stopPreview();
    _selected.reset();
    ++_guideRequest; // a guide on its way belongs to the channel that went
    _guide.clear();
    _guideLoading = false;
    _list->setSelected(std::nullopt);
    _panel->showChannel(std::nullopt, false);
    _panel->setGuide(_guide, false, _services.clock.now());
    emit guideChanged();
}

void LiveScreen::_selectCategory(const QString& id)
{
    _category = id;
    _categories->setSelected(id);
    _rebuildSource();
    // Only choosing a category scrolls to the top. Rebuilds caused by the catalogue or by
    // favourites stop at _rebuildSource, so they do not ask the list to jump while the user is
    // reading it.
    _list->scrollToTop();
}

void LiveScreen::_setQuery(const QString& text)
{
    _clear->setVisible(!text.trimmed().isEmpty());
    // The filter's own query is compared, not the raw text, so typing that leaves it the same
    // costs no rebuild.
    const QString before = _channels.query();
    _channels.setQuery(text);
    if (_channels.query() != before)
        _rebuildChannels();
}

void LiveScreen::_toggleFavourite(int streamId)
{
    // Nothing is redrawn here: the store's favouritesChanged signal leads to _favouritesChanged,
    // which updates the star, the count and the panel wherever the toggle came from.
    _services.profiles.toggleFavLive(streamId);
}

void LiveScreen::_favouritesChanged()
{
    // The favourites count changes in every case. The rows themselves change only while the
    // favourites are the chosen category; elsewhere it is enough to refresh the stars.
    _rebuildCategories();
    if (_category == favouritesId)
        _rebuildSource();
    else
        _list->refresh();
    if (_selected)
        _panel->showChannel(_selected, _services.profiles.isFavLive(_selected->streamId()));
}

// ---- preview

void LiveScreen::_preview(const LiveChannel& channel)
{
    _selected = channel;
    // Set before _openSelected, which returns at once while this is false. _ensurePlayer must also
    // run before it, since it needs the player and the watch.
    _previewing = true;
    _list->setSelected(channel.streamId());
    _panel->showChannel(_selected, _services.profiles.isFavLive(channel.streamId()));
    _panel->setPreviewing(true);
    // Not awaited: the task runs up to its first suspension, so the spinner is up when this
    // returns, and goes on by itself afterwards. It takes the channel by value because the
    // caller's reference may not last that long.
    _loadEpg(channel);
    _ensurePlayer();
    _openSelected();
}

void LiveScreen::_ensurePlayer()
{
    if (_player)
        return;
    _player = new Player(_config, this);
    _watch = new LiveWatch(*_player, _services.clock, _player);
    connect(_watch, &LiveWatch::downChanged, _panel, &live_screen::PreviewPanel::setDown);
    _surface = VideoSurface::create(_player);
    _panel->setSurface(_surface);
}

void LiveScreen::_openSelected()
{
    if (!_player || !_previewing || !_selected)
        return;
    // _stopPreview hides the surface, so a reused one has to be shown again.
    if (_surface)
        _surface->show();
    _watch->open(_services.session.liveUrl(_selected->streamId()));
}

void LiveScreen::_stopPreview()
{
    // Does nothing when no preview runs, so onLeft and hideEvent may both call it for the same
    // departure.
    if (!_player || !_previewing)
        return;
    // The watch stops before the player, because its work is to keep asking for a channel that
    // fails. _selected stays, so the play button and the restart know what to open.
    _watch->stop();
    _player->stop();
    _previewing = false;
    // What is left of the last picture is not shown: the area goes black.
    if (_surface)
        _surface->hide();
    _panel->setPreviewing(false);
}

void LiveScreen::onLeft()
{
    _stopPreview();
}

void LiveScreen::hideEvent(QHideEvent* event)
{
    Section::hideEvent(event);
    // A minimised window is still the section the user is in.
    if (!event->spontaneous())
        _stopPreview();
}

// ---- guide

QCoro::Task<void> LiveScreen::_loadEpg(LiveChannel channel)
{
    const std::shared_ptr<bool> alive = _alive;
    // Each load takes the next number. If channel A takes 1 and channel B takes 2, A's late answer
    // finds 2 in _guideRequest and leaves both the guide and the spinner to B.
    const quint64 request = ++_guideRequest;
    _guide.clear();
    _guideLoading = true;
    _panel->setGuide(_guide, true, _services.clock.now());
    emit guideChanged();

    QList<EpgEntry> answer;
    try {
        answer = co_await shortGuide(_services.session.xtream(), channel.streamId());
    } catch (...) {
        answer.clear(); // no guide is shown as no guide
    }
    // Only the newest request speaks: an older one answering late would
    // otherwise end the newer one's loading or show another channel's guide.
    if (!*alive || request != _guideRequest)
        co_return;
    if (_selected && _selected->streamId() == channel.streamId())
        _guide = answer;
    _guideLoading = false;
    _panel->setGuide(_guide, false, _services.clock.now());
    emit guideChanged();
}

// ---- full screen

GuidePage* LiveScreen::openGuide()
{
    const QList<LiveChannel> channels = _channels.toList();
    if (channels.isEmpty()) {
        SnackBar::show(this, QStringLiteral("No hay canales en esta lista"));
        return nullptr;
    }
    // The guide opens on the selected channel's row, or on the first row when nothing is selected
    // or the search or category hides it.
    int focus = 0;
    if (_selected)
        for (int i = 0; i < channels.size(); ++i)
            if (channels.at(i).streamId() == _selected->streamId()) {
                focus = i;
                break;
            }
    QString name;
    for (const CategoryEntry& entry : _categories->entries())
        if (entry.id == _category)
            name = entry.label;
    // With the label "Favoritos" and the query "uno" the title reads "Favoritos · «uno»".
    if (!_channels.query().isEmpty())
        name = QStringLiteral("%1 · «%2»").arg(name, _channels.query());
    // A restart still waiting from an earlier closing would otherwise start the preview under the
    // page.
    _restart.reset();
    _stopPreview();
    GuidePage* page = GuidePage::open(this, _services, channels, name, focus);
    // The page may be destroyed while this screen is being destroyed too. Qt drops the connection
    // only in the QObject destructor, after this class's members are gone, so the weak pointer is
    // what tells: either the flag is false or the lock fails.
    if (page)
        connect(page, &QObject::destroyed, this, [this, alive = std::weak_ptr<bool>(_alive)] {
            if (const auto on = alive.lock(); on && *on)
                _scheduleRestart();
        });
    return page;
}

void LiveScreen::_fullscreenSelected()
{
    if (_selected)
        _fullscreen(_channels.toList(), *_selected);
}

QCoro::Task<void> LiveScreen::_fullscreen(QList<LiveChannel> channels, LiveChannel channel)
{
    if (_fullscreenOpen)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    _restart.reset();
    _stopPreview();
    int index = -1;
    for (int i = 0; i < channels.size(); ++i)
        if (channels.at(i).streamId() == channel.streamId()) {
            index = i;
            break;
        }
    // A search typed after choosing may have hidden the channel: it still
    // plays first, ahead of what the column shows, rather than another one.
    if (index < 0) {
        channels.prepend(channel);
        index = 0;
    }
    _fullscreenOpen = true;
    const int last = co_await _openFullscreen(channels, index);
    if (!*alive)
        co_return;
    _fullscreenOpen = false;
    // Zapping moved on: the preview comes back on the channel last watched,
    // and the column shows it chosen.
    if (last >= 0 && last < channels.size() && last != index &&
        _services.catalog.liveById(channels.at(last).streamId())) {
        _selected = channels.at(last);
        _list->setSelected(_selected->streamId());
        if (const qsizetype row = _channels.rowOf(_selected->streamId()); row >= 0)
            _list->setCurrent(int(row));
        _panel->showChannel(_selected, _services.profiles.isFavLive(_selected->streamId()));
        _loadEpg(*_selected);
    }
    _scheduleRestart();
}

QCoro::Task<int> LiveScreen::_openFullscreen(QList<LiveChannel> channels, int index)
{
    co_return co_await Playback::live(this, _services, std::move(channels), index);
}

void LiveScreen::_scheduleRestart()
{
    // The new handle replaces the one of an earlier wait, so _restart holds one at most.
    _restart = _services.clock.start(restartMs, false, [this] { _restartPreview(); });
}

// The channel the full-screen player ended on comes back; only while the
// section is in view.
void LiveScreen::_restartPreview()
{
    // The user may have left the section or started another preview during the wait; either one
    // cancels the restart.
    if (inView() && _selected && !_previewing)
        _preview(*_selected);
}
