/*
 * Shows the profiles as a row of tiles and runs choosing, adding, editing and deleting them. A
 * stack holds the spinner, error and list views; _refresh() picks one from _loading and _error and
 * brings the tiles in line with the store, whose signals lead back to it. The tile and
 * manage-button actions are coroutines that give up while _busy is set, wait for a dialog or the
 * store, and check a QPointer before touching the page again. Store calls made from the list run
 * between _setBusy(true) and _setBusy(false), with failures shown in a snack bar; a failed load
 * gets the error view.
 */
#include "pages/profiles/profiles_screen.h"

#include "core/log.h"
#include "core/profiles.h"
#include "core/session.h"
#include "core/xtream.h"
#include "frame/services.h"
#include "pages/profiles/profiles_screen_parts.h"
#include "ui/brand_logo.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace profiles_screen;

namespace {

// Centred and wrapped, since these labels also take texts of unknown length, such as an error
// message or a host name.
QLabel* label(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr)
{
    QLabel* l = brandLabel(text, font, color, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// What a failed call says, without the prefix some error texts carry.
QString messageOf(const std::exception& e)
{
    // A PanelException brings its own message(); what() of the others is bytes, read here as
    // UTF-8.
    QString text = dynamic_cast<const PanelException*>(&e) ? static_cast<const PanelException&>(e).message()
                                                           : QString::fromUtf8(e.what());
    // The prefix is 11 characters with its colon and space, so "Exception: sin red" becomes "sin
    // red". It is cut only at the start, and once.
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

} // namespace

ProfilesScreen::ProfilesScreen(Services& services, bool pushed, QWidget* parent)
    : QWidget(parent), _services(services), _pushed(pushed)
{
    setObjectName(QStringLiteral("profilesScreen"));
    // paintEvent() fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    // The views are made without a parent; adding them to the stack makes them children of this
    // page, which then owns them.
    _stack = new QStackedLayout(this);
    _spinnerView = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(_spinnerView);
    auto* spinner = new CircularSpinner(44, 4);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _errorView = _buildError();
    _listView = _buildList();
    _stack->addWidget(_spinnerView);
    _stack->addWidget(_errorView);
    _stack->addWidget(_listView);

    if (_pushed) {
        _back = new IconButton(Icon::arrowBack, 44, this);
        _back->setObjectName(QStringLiteral("backButton"));
        _back->setToolTip(QStringLiteral("Volver"));
        connect(_back, &QAbstractButton::clicked, this, &ProfilesScreen::closeRequested);
    }
    // Made in both modes, so the handlers below use it without a null test; _back exists only on a
    // pushed page and is tested each time.
    _busyLayer = new BusyLayer(this);
    // The stack raises the view it shows; the arrow and the busy layer stay over it.
    connect(_stack, &QStackedLayout::currentChanged, this, [this] {
        if (_back)
            _back->raise();
        _busyLayer->raise();
    });

    // During a load a store signal would only select the spinner again; _load() refreshes by
    // itself once it has an outcome.
    const auto refresh = [this] {
        if (!_loading)
            _refresh();
    };
    connect(&services.profiles, &ProfileStore::profileChanged, this, refresh);
    connect(&services.profiles, &ProfileStore::profilesListed, this, refresh);
    // _loading starts out true, so this first call selects the spinner and returns before it reads
    // the store.
    _refresh();
    // A QCoro task starts at once and runs on after its Task object is dropped, so nobody has to
    // wait for it here.
    _load();
}

ProfilesScreen::~ProfilesScreen() = default;

// Title, note and manage button are built without text and the tile row empty: _refresh() fills
// them, as their content depends on the mode and the store.
QWidget* ProfilesScreen::_buildList()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("profilesList"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(40, 48, 40, 40);
    column->setSpacing(0);
    // With its twin at the end, this stretch keeps the content in the vertical middle when the
    // page is taller than the content.
    column->addStretch(1);
    column->addWidget(new BrandLogo(90), 0, Qt::AlignHCenter);
    column->addSpacing(30);
    _title = label(QString(), brandFont(Brand::TextPx::hero, QFont::ExtraBold), Brand::text);
    _title->setObjectName(QStringLiteral("title"));
    column->addWidget(_title);
    column->addSpacing(44);
    _tiles = new TileRow;
    column->addWidget(_tiles);
    column->addSpacing(40);
    _manageButton = new OutlinedButton(QString());
    _manageButton->setObjectName(QStringLiteral("manageButton"));
    connect(_manageButton, &QAbstractButton::clicked, this, [this] { _toggleManage(); });
    column->addWidget(_manageButton, 0, Qt::AlignHCenter);
    column->addSpacing(40);
    _note = label(QString(), brandFont(Brand::TextPx::small), Brand::muted);
    _note->setObjectName(QStringLiteral("lineNote"));
    column->addWidget(_note);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    setUpVerticalScroll(scroll);
    // The scroll area, its viewport and the content are transparent, so the glow drawn by
    // paintEvent() shows behind the tiles.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Offers two ways on from a failed load: asking again, or going in without a profile. _refresh()
// writes the message before it shows this view.
QWidget* ProfilesScreen::_buildError()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("profilesError"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(40, 40, 40, 40);
    column->addStretch(1);
    column->addWidget(new IconLabel(Icon::cloudOff, Brand::color(Brand::muted), 72), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    _errorText = label(QString(), brandFont(Brand::TextPx::lead, QFont::Medium), Brand::text);
    _errorText->setObjectName(QStringLiteral("errorText"));
    column->addWidget(_errorText);
    column->addSpacing(28);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch(1);
    auto* retry = new FilledButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setGlyph(Icon::refresh);
    auto* skip = new OutlinedButton(QStringLiteral("Entrar sin perfil"));
    skip->setObjectName(QStringLiteral("skipButton"));
    connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
    connect(skip, &QAbstractButton::clicked, this, &ProfilesScreen::_skip);
    fitLabel(retry);
    fitLabel(skip);
    buttons->addWidget(retry);
    buttons->addWidget(skip);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    return view;
}

QCoro::Task<void> ProfilesScreen::_load()
{
    // The page can be deleted while the store call is pending; after the wait, members may be
    // touched only if this pointer is still set.
    QPointer self(this);
    _loading = true;
    // Cleared together with setting _loading, so error() does not go on reporting the last attempt
    // while a new one runs.
    _error.reset();
    _refresh();
    // Kept in the coroutine rather than in _error, because the exception may arrive after the page
    // is gone.
    std::optional<QString> failure;
    try {
        co_await _services.profiles.loadProfiles();
    } catch (const std::exception& e) {
        failure = messageOf(e);
    }
    if (!self)
        co_return;
    _error = failure;
    _loading = false;
    _refresh();
}

// Loading wins over an error, and an error over the list, so callers only set the flags and call
// this. It can run at any time and more than once.
void ProfilesScreen::_refresh()
{
    const ProfileStore& store = _services.profiles;
    if (_loading) {
        _stack->setCurrentWidget(_spinnerView);
        return;
    }
    if (_error) {
        _errorText->setText(QStringLiteral("No se pudieron cargar los perfiles.\n") + *_error);
        _stack->setCurrentWidget(_errorView);
        return;
    }

    _title->setText(_manage ? QStringLiteral("Administrar perfiles") : QStringLiteral("¿Quién está viendo?"));
    _manageButton->setText(_manage ? QStringLiteral("LISTO") : QStringLiteral("ADMINISTRAR PERFILES"));
    _manageButton->setGlyph(_manage ? Icon::check : Icon::edit);
    fitLabel(_manageButton);
    const QString note = _lineNote();
    _note->setText(note);
    // Hidden rather than left blank when there is no user, so that it takes no room in the column.
    _note->setVisible(!note.isEmpty());

    const QList<Profile>& profiles = store.profiles();
    // The add tile is there only below the store's limit: with a limit of 5, three profiles give
    // four tiles.
    const bool withAdd = profiles.size() < store.maxProfiles();
    QList<QWidget*> current = _tiles->tiles();
    const bool sameShape =
        current.size() == profiles.size() + (withAdd ? 1 : 0) && (!withAdd || qobject_cast<AddTile*>(current.last()));
    // Keep the keyboard where it was across a rebuild; on the first listing
    // it goes to the current profile's tile, or the first one.
    QWidget* focused = QApplication::focusWidget();
    // -1 when the keyboard is elsewhere or nowhere; both focus tests below rely on that.
    const qsizetype focusedAt = current.indexOf(focused);
    // The profile's id is kept, not its position: after a deletion the same position may belong to
    // another profile. It has to be read before the tiles are replaced.
    std::optional<qint64> focusedId;
    if (auto* tile = qobject_cast<ProfileTile*>(focused); tile && focusedAt >= 0)
        focusedId = tile->profile().id;
    const bool addFocused = focusedAt >= 0 && qobject_cast<AddTile*>(focused);

    if (!sameShape) {
        QList<QWidget*> tiles;
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            auto* tile = new ProfileTile(_services.images);
            // The profile is read from the tile at the tap, not captured here, because set() below
            // can give a standing tile new data.
            connect(tile, &Hoverable::tapped, this, [this, tile] { _choose(tile->profile()); });
            tiles << tile;
        }
        if (withAdd) {
            auto* add = new AddTile;
            connect(add, &Hoverable::tapped, this, [this] { _add(); });
            tiles << add;
        }
        _tiles->setTiles(tiles);
        current = tiles;
    }
    QWidget* target = nullptr;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        auto* tile = static_cast<ProfileTile*>(current[i]);
        // Runs on each refresh, also for tiles that stay, so a new name, picture or mode shows
        // without making them again.
        tile->set(profiles[i], store.avatarUrl(profiles[i].avatar), _manage);
        // If the keyboard was on a profile, only that profile's tile qualifies. If it was
        // elsewhere, the current profile's tile is taken, but only until the keyboard has been
        // placed once.
        if (focusedId ? *focusedId == profiles[i].id : (!_focusPlaced && profiles[i].id == store.currentId()))
            target = tile;
    }
    // Without a match the keyboard goes to the last tile if it was on the add tile, or to the
    // first on the first listing. Later refreshes leave it alone, so a store signal does not pull
    // it away from where the user is.
    if (!target && (addFocused || !_focusPlaced) && !current.isEmpty())
        target = addFocused ? current.last() : current.first();
    // The list is made current before the focus is set, because a widget on a hidden page does not
    // get the keyboard at once.
    _stack->setCurrentWidget(_listView);
    if (target && target != focused) {
        target->setFocus(Qt::TabFocusReason);
        _focusPlaced = true;
    }
}

QString ProfilesScreen::_lineNote() const
{
    const QString user = _services.session.user();
    // An empty note makes _refresh() hide the label.
    if (user.isEmpty())
        return {};
    // Both values go into one arg() call, which replaces the markers in a single pass: a user name
    // containing "%2" stays as it is.
    return QStringLiteral("Perfiles de la línea: %1  ·  %2\nUsa la misma línea en tus otros equipos para ver tus "
                          "perfiles.")
        .arg(user, Xtream::hostOf(_services.session.dns()));
}

// The profile is taken by value, so the coroutine has its own copy if the tile is replaced while
// the PIN prompt or the store is waited for.
QCoro::Task<void> ProfilesScreen::_choose(Profile profile)
{
    if (_busy)
        co_return;
    // In manage mode the same tap opens the editor instead of switching profile.
    if (_manage) {
        co_await _edit(profile);
        co_return;
    }
    QPointer self(this);
    ProfileStore& store = _services.profiles;
    // Leaving a kids profile for any other one asks for the PIN; tapping the current kids profile
    // again does not.
    if (store.currentKid() && profile.id != store.currentId()) {
        const bool ok = co_await askKidPin(this, _services);
        if (!self || !ok)
            co_return;
    }
    _setBusy(true);
    std::optional<QString> failure;
    try {
        co_await store.select(profile);
    } catch (const std::exception& e) {
        // A coroutine may not wait inside a handler and the page may be gone by now, so only the
        // text is kept; it is shown after the check below.
        failure = messageOf(e);
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (failure)
        _toast(*failure);
    else if (_pushed)
        emit closeRequested();
}

// The PIN is asked on the way into manage mode only; "LISTO" leaves it without a question.
QCoro::Task<void> ProfilesScreen::_toggleManage()
{
    if (_busy)
        co_return;
    QPointer self(this);
    if (!_manage && _services.profiles.currentKid()) {
        const bool ok =
            co_await askKidPin(this, _services, QStringLiteral("Para administrar los perfiles escribe el PIN"));
        if (!self || !ok)
            co_return;
    }
    _manage = !_manage;
    _refresh();
}

// Adding from a kids profile asks for the PIN by itself, even if manage mode has asked for it
// already.
QCoro::Task<void> ProfilesScreen::_add()
{
    if (_busy)
        co_return;
    QPointer self(this);
    if (_services.profiles.currentKid()) {
        const bool ok = co_await askKidPin(this, _services, QStringLiteral("Para agregar un perfil escribe el PIN"));
        if (!self || !ok)
            co_return;
    }
    co_await _edit(std::nullopt);
}

// No profile means a new one is being made. The dialog only collects the values; the store is
// changed here, after it has closed.
QCoro::Task<void> ProfilesScreen::_edit(std::optional<Profile> profile)
{
    if (_busy)
        co_return;
    QPointer self(this);
    ProfileStore& store = _services.profiles;
    EditInputs inputs;
    inputs.profile = profile;
    inputs.colors = store.colors();
    // A new profile gets the colour after those of the existing ones, starting over at the end:
    // with 8 colours, 3 profiles give index 3 and 8 profiles give index 0. The test for an empty
    // list also avoids a division by zero.
    inputs.defaultColor = inputs.colors.isEmpty() ? ProfileStore::defaultColor()
                                                  : inputs.colors.at(store.profiles().size() % inputs.colors.size());
    // The last remaining profile cannot be deleted, and a new one has nothing to delete.
    inputs.canDelete = profile.has_value() && store.profiles().size() > 1;
    inputs.images = _services.images;
    inputs.avatarUrl = [&store](const QString& id) { return store.avatarUrl(id); };
    const std::optional<EditResult> result = co_await editProfile(this, std::move(inputs), store);
    if (!self)
        co_return;
    // Cancelled: the keyboard is back on the profile it was about (a click
    // opened the editor without taking it there).
    if (!result) {
        if (profile)
            _focusTile(profile->id);
        else if (auto* add = findChild<AddTile*>(); add && add->isVisible())
            add->setFocus(Qt::TabFocusReason);
        co_return;
    }

    // The ids from before the call tell which profile is new afterwards: with 4 and 7 before and
    // 4, 7 and 9 after, the keyboard goes to 9.
    QSet<qint64> before;
    for (const Profile& p : store.profiles())
        before.insert(p.id);
    _setBusy(true);
    std::optional<QString> failure;
    try {
        // Tested first, because a removal comes with empty name and colour. The profile is set in
        // this case: canDelete is false without one.
        if (result->remove)
            co_await store.deleteProfile(profile->id);
        else if (!profile)
            co_await store.createProfile(result->name, result->color, result->avatar, result->kid);
        else
            co_await store.updateProfile(profile->id, result->name, result->color, result->avatar, result->kid);
    } catch (const std::exception& e) {
        failure = messageOf(e);
    }
    if (!self)
        co_return;
    _setBusy(false);
    if (failure) {
        _toast(*failure);
        co_return;
    }
    // The tiles were made anew: the keyboard goes to the profile just saved
    // (the new one when adding), or to the first tile after a removal.
    std::optional<qint64> saved = profile && !result->remove ? std::optional<qint64>(profile->id) : std::nullopt;
    for (const Profile& p : store.profiles())
        if (!profile && !before.contains(p.id))
            saved = p.id;
    // Comes after _setBusy(false), which puts the keyboard back where it was before the call; the
    // other way round that would undo this choice.
    _focusTile(saved);
}

void ProfilesScreen::_focusTile(std::optional<qint64> id)
{
    // The first tile is the fallback for no id and for an id no longer listed; with no tiles
    // nothing happens.
    const QList<QWidget*> tiles = _tiles->tiles();
    QWidget* target = tiles.isEmpty() ? nullptr : tiles.first();
    for (QWidget* w : tiles)
        if (auto* tile = qobject_cast<ProfileTile*>(w); tile && id && tile->profile().id == *id)
            target = tile;
    if (target)
        target->setFocus(Qt::TabFocusReason);
}

void ProfilesScreen::_skip()
{
    _services.profiles.skip();
}

void ProfilesScreen::_toast(const QString& message)
{
    SnackBar::show(this, message);
}

void ProfilesScreen::_setBusy(bool busy)
{
    _busy = busy;
    if (busy) {
        // Held in a QPointer: the store call can lead to new tiles, and the widget remembered here
        // may be gone when the call ends.
        _focusBeforeBusy = QApplication::focusWidget();
        _busyLayer->setGeometry(rect());
        _busyLayer->show();
        _busyLayer->raise();
        // The layer takes the keyboard, so keys do not go to the tile or button that started the
        // call.
        _busyLayer->setFocus();
    } else {
        _busyLayer->hide();
        // Given back only to a widget that still exists and is visible; otherwise the caller or
        // _refresh() places the keyboard.
        if (_focusBeforeBusy && _focusBeforeBusy->isVisible())
            _focusBeforeBusy->setFocus();
    }
}

void ProfilesScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    // In a 1280 by 720 window the glow reaches 792 pixels from a centre at 640, 302.4, a little
    // above the middle. Beyond its reach the gradient goes on in its last colour, the background.
    const qreal reach = qMin(r.width(), r.height()) * 1.1;
    QRadialGradient glow(QPointF(r.center().x(), r.height() * 0.42), reach);
    glow.setColorAt(0, Brand::color(Brand::violetGlow));
    glow.setColorAt(1, Brand::color(Brand::background));
    p.fillRect(r, glow);
}

void ProfilesScreen::resizeEvent(QResizeEvent*)
{
    // The arrow and the busy layer are outside the stack, so no layout places them; it is done by
    // hand at each resize, with the busy layer raised last to lie on top.
    if (_back)
        _back->setGeometry(QRect(QPoint(24, 24), _back->sizeHint()));
    _busyLayer->setGeometry(rect());
    if (_back)
        _back->raise();
    _busyLayer->raise();
}

void ProfilesScreen::keyPressEvent(QKeyEvent* e)
{
    // Escape and Back close only a pushed page, and not during a store call. Otherwise the key
    // goes on to QWidget, as at start-up, when there is no page to return to.
    if (_pushed && !_busy && (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back)) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(e);
}
