/*
 * Builds the settings page once, as a scrolled column of cards, and from then on changes texts and
 * states in place. The constructor makes the widgets and keeps pointers to those whose contents
 * vary; refresh() fills these from the services, so what is on screen is a copy and the services
 * hold the truth. Signals from the session, catalogue, profiles and remote configuration lead back
 * to refresh(). Two coroutines do the slow work behind buttons, the catalogue reload and the
 * update check, and each looks whether the screen still exists after its wait before touching it.
 */
#include "sections/settings/settings_screen.h"

#include "core/catalog.h"
#include "core/display_text.h"
#include "core/platform/app_version.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/updater.h"
#include "core/whatsapp.h"
#include "frame/services.h"
#include "frame/shell_actions.h"
#include "pages/notices/expiry_notice.h"
#include "pages/update/update_dialog.h"
#include "sections/settings/settings_card.h"
#include "sections/settings/speed_test_card.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/segmented_control.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using settings::Card;
using settings::Row;

namespace {

// Buttons side by side, 12 px apart, onto a new line when the card is narrow.
QWidget* buttonRow(const QList<QWidget*>& buttons)
{
    // Made without a parent: the card layout that receives the row adopts it, and the row in turn
    // adopts the buttons through its own layout.
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* button : buttons)
        flow->addWidget(button);
    return row;
}

} // namespace

// Widgets first, then the button handlers, then the service signals, and refresh() at the very
// end. A widget whose contents change needs a member here and a line in refresh(); a text set only
// here stays as it is for the screen's life.
SettingsScreen::SettingsScreen(Services& services, ShellActions* actions, QWidget* parent)
    : Section(parent), _services(services), _actions(actions)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    setUpVerticalScroll(scroll);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 26, 32, 40);
    column->setSpacing(0);
    scroll->setWidget(page);

    QLabel* title = brandLabel(QStringLiteral("Ajustes"), brandFont(Brand::TextPx::searchTitle, QFont::Black),
                               Brand::text);
    column->addWidget(title);
    column->addSpacing(20);
    // Leaves 16 px after each card, the last one included, so cards need no spacing of their own.
    // The column is captured by value because it is a local pointer.
    const auto addCard = [column](Card* card) {
        column->addWidget(card);
        column->addSpacing(16);
    };
    // Also records the row in _rows, which is what row() searches; a Row added to a card by hand
    // would not be found there.
    const auto addRow = [this](Card* card, const QString& label) {
        auto* row = new Row(label);
        _rows.append(row);
        card->contents()->addWidget(row);
        return row;
    };

    // Mi cuenta
    auto* account = new Card(Icon::accountCircle, QStringLiteral("Mi cuenta"));
    account->setObjectName(QStringLiteral("accountCard"));
    // The user name is written once and its row is not kept in a member: refresh() does not update
    // it, unlike the three rows below.
    addRow(account, QStringLiteral("Usuario"))->setValue(services.session.user());
    _status = addRow(account, QStringLiteral("Estado"));
    _expiry = addRow(account, QStringLiteral("Vence"));
    _screens = addRow(account, QStringLiteral("Pantallas a la vez"));
    account->contents()->addSpacing(10);
    // The leading :: is needed: inside the class the getter whatsAppButton() hides the free
    // function of the same name. The text is empty until refresh() writes it with the current
    // phone number.
    _whatsApp = ::whatsAppButton(QString());
    _whatsApp->setObjectName(QStringLiteral("renewButton"));
    _signOut = new OutlinedButton(QStringLiteral("Cerrar sesión"));
    _signOut->setObjectName(QStringLiteral("signOutButton"));
    _signOut->setGlyph(Icon::logout);
    account->contents()->addWidget(buttonRow({_whatsApp, _signOut}));
    addCard(account);

    // Perfil
    auto* profile = new Card(Icon::people, QStringLiteral("Perfil"));
    profile->setObjectName(QStringLiteral("profileCard"));
    _profileName = addRow(profile, QStringLiteral("Perfil actual"));
    profile->contents()->addWidget(
        settings::mutedText(QStringLiteral("Los perfiles son los mismos en la TV, el celular y la computadora: cada "
                                           "uno guarda lo que ve y sus favoritos.")));
    profile->contents()->addSpacing(12);
    _profiles = new OutlinedButton(QStringLiteral("Cambiar o administrar perfiles"));
    _profiles->setObjectName(QStringLiteral("profilesButton"));
    _profiles->setGlyph(Icon::swapHoriz);
    profile->contents()->addWidget(_profiles, 0, Qt::AlignLeft);
    addCard(profile);

    // Reproducción
    auto* playback = new Card(Icon::videoSettings, QStringLiteral("Reproducción"));
    playback->setObjectName(QStringLiteral("playbackCard"));
    playback->contents()->addWidget(brandLabel(QStringLiteral("Formato de TV en vivo"),
                                               brandFont(Brand::TextPx::body, QFont::Bold), Brand::text));
    playback->contents()->addSpacing(4);
    playback->contents()->addWidget(
        settings::mutedText(QStringLiteral("Si un canal se corta o no abre, prueba con otro formato.")));
    playback->contents()->addSpacing(12);
    // Each option pairs a stored value with the text shown. The value is what the session keeps
    // and what refresh() hands back to setCurrent(), so renaming one would no longer match formats
    // already chosen.
    _format = new SegmentedControl({{QStringLiteral("auto"), QStringLiteral("Automático")},
                                    {QStringLiteral("ts"), QStringLiteral("MPEG-TS")},
                                    {QStringLiteral("hls"), QStringLiteral("HLS")}});
    _format->setObjectName(QStringLiteral("liveFormat"));
    playback->contents()->addWidget(_format, 0, Qt::AlignLeft);
    playback->contents()->addSpacing(16);
    playback->contents()->addWidget(settings::mutedText(
        QStringLiteral("Atajos del reproductor: Espacio pausa · F pantalla completa · ← → adelantar/atrasar · ↑ ↓ "
                       "cambiar canal (en vivo) · L lista de canales · M silenciar · R reportar un problema · Esc "
                       "salir")));
    addCard(playback);

    // Mi internet
    auto* internet = new Card(Icon::speed, QStringLiteral("Mi internet"));
    internet->setObjectName(QStringLiteral("internetCard"));
    _speed = new SpeedTestCard(services);
    internet->contents()->addWidget(_speed);
    addCard(internet);

    // Contenido
    auto* content = new Card(Icon::cloudSync, QStringLiteral("Contenido"));
    content->setObjectName(QStringLiteral("contentCard"));
    _channels = addRow(content, QStringLiteral("Canales"));
    _movies = addRow(content, QStringLiteral("Películas"));
    _series = addRow(content, QStringLiteral("Series"));
    content->contents()->addSpacing(10);
    // Text and icon depend on whether a catalogue refresh is running, so both are left to
    // refresh().
    _refreshContent = new OutlinedButton(QString());
    _refreshContent->setObjectName(QStringLiteral("refreshContentButton"));
    content->contents()->addWidget(_refreshContent, 0, Qt::AlignLeft);
    addCard(content);

    // Acerca de
    auto* about = new Card(Icon::info, QStringLiteral("Acerca de"));
    about->setObjectName(QStringLiteral("aboutCard"));
    addRow(about, QStringLiteral("Aplicación"))->setValue(QStringLiteral("Miral TV para Windows"));
    // Read once: the running build does not change under the screen.
    addRow(about, QStringLiteral("Versión"))
        ->setValue(services.updater ? services.updater->currentVersionName() : AppVersion::current().name);
    // The build number is what the update offers compare with, and what
    // support asks for.
    addRow(about, QStringLiteral("Compilación"))->setValue(QString::number(AppVersion::current().build));
    _updateAvailable = brandLabel(QString(), brandFont(Brand::TextPx::body, QFont::DemiBold), Brand::cyan);
    _updateAvailable->setObjectName(QStringLiteral("updateAvailable"));
    about->contents()->addWidget(_updateAvailable);
    about->contents()->addSpacing(10);
    _checkUpdateButton = new OutlinedButton(QStringLiteral("Buscar actualizaciones"));
    _checkUpdateButton->setObjectName(QStringLiteral("checkUpdateButton"));
    _checkUpdateButton->setGlyph(Icon::systemUpdate);
    about->contents()->addWidget(_checkUpdateButton, 0, Qt::AlignLeft);
    addCard(about);
    // Takes up the height left over, so that the cards stay at the top of a tall window instead of
    // spreading out.
    column->addStretch(1);

    // The phone is read at the click, not captured, so a number that changed in the remote
    // configuration is used at once.
    connect(_whatsApp, &QAbstractButton::clicked, this, [this] {
        openWhatsApp(_services.urls, _services.settings.whatsAppBase, _services.config.phone(),
                     QString::fromUtf8(ExpiryNotice::renewalMessage));
    });
    connect(_signOut, &QAbstractButton::clicked, this, [this] {
        if (_actions)
            _actions->signOut();
    });
    connect(_profiles, &QAbstractButton::clicked, this, [this] {
        if (_actions)
            _actions->openProfiles();
    });
    connect(_format, &SegmentedControl::chosen, this,
            [this](const QString& value) { _services.session.setLiveFormat(value); });
    // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
    // without its handle. The same holds for the update check below.
    connect(_refreshContent, &QAbstractButton::clicked, this, [this] { _refreshContentNow(); });
    connect(_checkUpdateButton, &QAbstractButton::clicked, this, [this] { _checkUpdate(); });

    // With this screen as the context object, these connections end when it is destroyed, so no
    // late signal reaches a deleted screen.
    connect(&services.session, &Session::changed, this, [this] { refreshWhenInView(); });
    connect(&services.catalog, &Catalog::statusChanged, this, [this] { refreshWhenInView(); });
    connect(&services.catalog, &Catalog::progressChanged, this, [this] { refreshWhenInView(); });
    connect(&services.catalog, &Catalog::contentChanged, this, [this] { refreshWhenInView(); });
    connect(&services.profiles, &ProfileStore::profileChanged, this, [this] { refreshWhenInView(); });
    connect(&services.config, &RemoteConfig::changed, this, [this] { refreshWhenInView(); });
    // Must stay after the last widget is made, since refresh() uses the member pointers without
    // checking them. Being virtual, the call runs this class's version even from the constructor.
    refresh();
}

// Compares the exact visible text, so row("Vence") gives the expiry row and an unknown label gives
// null. It takes the first QLabel found in a Row as its caption: a Row must hold at least one,
// with the caption created before the value.
Row* SettingsScreen::row(const QString& label) const
{
    for (Row* row : _rows)
        if (row->findChildren<QLabel*>().constFirst()->text() == label)
            return row;
    return nullptr;
}

void SettingsScreen::refresh()
{
    // Reads everything anew and keeps no record of what changed, so it can run at any time and as
    // often as signals arrive.
    const Session& session = _services.session;
    const std::optional<UserInfo>& info = session.userInfo();
    if (!info)
        _status->setValue(QStringLiteral("—"));
    else
        _status->setValue(accountStatusText(info->status));
    // The same text stands for two cases: the account's facts have not arrived, or they have and
    // carry no expiry date.
    _expiry->setValue(info && info->expDate
                          ? dateTimeText(*info->expDate)
                          : QStringLiteral("Sin fecha de vencimiento"));
    // Shown from one screen upwards: with maxConnections at 1 the row appears, with 0 or no
    // account facts it is hidden.
    _screens->setVisible(info && info->maxConnections >= 1);
    if (info)
        _screens->setValue(numberText(info->maxConnections));
    _whatsApp->setText(QStringLiteral("Renovar por WhatsApp %1").arg(prettyPhone(_services.config.phone())));

    const QString& name = _services.profiles.currentName();
    _profileName->setValue(name.isEmpty() ? QStringLiteral("Sin perfil") : name);
    _format->setCurrent(session.liveFormat());

    const Catalog& catalog = _services.catalog;
    _channels->setValue(numberText(catalog.live().size()));
    _movies->setValue(numberText(catalog.movies().size()));
    _series->setValue(numberText(catalog.series().size()));
    const bool refreshing = catalog.refreshing();
    _refreshContent->setWorking(refreshing);
    if (refreshing) {
        // Progress may have no text yet while a refresh is already running; the general wording
        // fills that gap.
        _refreshContent->setText(catalog.progressText().isEmpty() ? QStringLiteral("Actualizando contenido…")
                                                                  : catalog.progressText());
    } else {
        _refreshContent->setText(QStringLiteral("Actualizar contenido ahora"));
        _refreshContent->setGlyph(Icon::refresh);
    }
    _checkUpdateButton->setWorking(_checking);
    // Declined or not, the build the panel offers stays in reach here.
    const std::optional<UpdateInfo> offer =
        _services.updater ? _services.updater->check(_services.config.windows()) : std::nullopt;
    // Without an updater there is no offer either, so the line is hidden. The old text may remain
    // in the hidden label, as it is rewritten before being shown again.
    _updateAvailable->setVisible(offer.has_value());
    if (offer)
        _updateAvailable->setText(QStringLiteral("Actualización disponible: %1").arg(offer->versionName));
}

QCoro::Task<void> SettingsScreen::_refreshContentNow()
{
    Catalog& catalog = _services.catalog;
    // Covers refreshes started elsewhere too: a click during one does nothing, and its end is not
    // announced from here.
    if (catalog.refreshing())
        co_return;
    // The screen can be deleted during the wait while the coroutine lives on. The QPointer then
    // turns null, and the return below comes before any use of this.
    QPointer self(this);
    co_await catalog.refresh();
    if (!self)
        co_return;
    // The button's progress may have lasted a blink: the end is said too.
    const std::optional<QString>& failure = catalog.refreshFailure();
    SnackBar::show(this, failure ? QStringLiteral("No se pudo actualizar el contenido. %1").arg(*failure)
                                 : QString::fromUtf8(refreshedText));
}

QCoro::Task<void> SettingsScreen::_checkUpdate()
{
    if (_checking)
        co_return;
    // Set before the first wait, so a second click returns above instead of starting another
    // check. The refresh() that follows puts the button in its working state.
    _checking = true;
    refresh();
    QPointer self(this);
    Services& services = _services;
    // The offer is worked out from the configuration, so it is fetched anew first. If its changed
    // signal redraws the screen meanwhile, _checking is still true and the button keeps working.
    co_await services.config.refresh(/*force=*/true);
    if (!self)
        co_return;
    const std::optional<UpdateInfo> offer =
        services.updater ? services.updater->check(services.config.windows()) : std::nullopt;
    // Cleared before refresh(), which copies the flag to the button; the other way round the
    // button would stay in its working state until some later signal.
    _checking = false;
    refresh();
    // Past this point there is an offer, which also means that the updater exists, so both can be
    // dereferenced below.
    if (!offer) {
        SnackBar::show(this, QString::fromUtf8(latestText));
        co_return;
    }
    // Asked for, so shown even after "Más tarde"; over the offer the shell may
    // have opened meanwhile, nothing new.
    UpdateDialog::show(this, *services.updater, services.clock, *offer);
}
