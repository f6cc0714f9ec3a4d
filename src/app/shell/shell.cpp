#include "shell/shell.h"

#include "core/catalog.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/kids.h"
#include "core/profiles.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "frame/navigator.h"
#include "frame/section.h"
#include "frame/services.h"
#include "pages/multi/multi_screen.h"
#include "pages/notices/expiry_notice.h"
#include "pages/profiles/profiles_screen.h"
#include "pages/update/update_dialog.h"
#include "shell/playback_warmup.h"
#include "shell/shell_parts.h"
#include "shell/shell_sections.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/fade_switcher.h"
#include "ui/icon_label.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/spatial_focus.h"
#include "ui/spinner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace {

QLabel* label(const QString& text, const QFont& font, QRgb color)
{
    QLabel* l = brandLabel(text, font, color);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// Asks before leaving the account; true only for a yes.
class SignOutDialog final : public Dialog {
public:
    explicit SignOutDialog(QWidget* anchor) : Dialog(anchor)
    {
        setObjectName(QStringLiteral("signOutDialog"));
        setBoxWidth(440);
        auto* title = label(QStringLiteral("Cerrar sesión"), brandFont(Brand::TextPx::dialogTitle, QFont::ExtraBold),
                            Brand::text);
        title->setAlignment(Qt::AlignLeft);
        body()->addWidget(title);
        auto* text = label(QStringLiteral("Vas a salir de tu cuenta en esta computadora. Tus perfiles y lo que "
                                          "estabas viendo se conservan."),
                           brandFont(Brand::TextPx::field), Brand::muted);
        text->setAlignment(Qt::AlignLeft);
        body()->addWidget(text);
        body()->addSpacing(8);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(12);
        actions->addStretch(1);
        auto* cancel = new OutlinedButton(QStringLiteral("Cancelar"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        _confirm = new FilledButton(QStringLiteral("Cerrar sesión"));
        _confirm->setObjectName(QStringLiteral("confirmButton"));
        actions->addWidget(cancel);
        actions->addWidget(_confirm);
        body()->addLayout(actions);
        connect(cancel, &QAbstractButton::clicked, this, &Dialog::reject);
        connect(_confirm, &QAbstractButton::clicked, this, &Dialog::accept);
    }

    void open()
    {
        Dialog::open();
        _confirm->setFocus(Qt::OtherFocusReason);
    }

private:
    FilledButton* _confirm;
};

} // namespace

// ---- ShellNav

ShellNav::ShellNav(QObject* parent) : QObject(parent) {}

void ShellNav::go(int index)
{
    if (index == _index || index < 0 || index >= sectionCount)
        return;
    _index = index;
    emit changed(index);
}

// ---- the catalogue's views

namespace shell {

CatalogLoading::CatalogLoading(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogLoading"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new CircularSpinner(40, 4), 0, Qt::AlignHCenter);
    column->addSpacing(22);
    _step = label(QString(), brandFont(Brand::TextPx::lead, QFont::DemiBold), Brand::text);
    _step->setObjectName(QStringLiteral("loadingStep"));
    column->addWidget(_step);
    column->addSpacing(8);
    column->addWidget(
        label(QStringLiteral("La primera vez tarda un poco más."), brandFont(Brand::TextPx::body), Brand::muted));
    column->addStretch(1);
    setStep(QString());
}

void CatalogLoading::setStep(const QString& step)
{
    _step->setText(step.isEmpty() ? QStringLiteral("Preparando tu contenido...") : step);
}

QString CatalogLoading::step() const
{
    return _step->text();
}

CatalogError::CatalogError(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 24, 48, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconLabel(Icon::wifiOff, Brand::color(Brand::muted), 64), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(label(QStringLiteral("No se pudo cargar el contenido"),
                            brandFont(Brand::TextPx::dialogTitle, QFont::Bold), Brand::text));
    column->addSpacing(8);
    _message = label(QString(), brandFont(Brand::TextPx::body), Brand::muted);
    _message->setObjectName(QStringLiteral("errorText"));
    // Spanning the width: a wrapped label given an alignment measures its
    // height for the wrong width.
    column->addWidget(_message);
    column->addSpacing(22);
    _retry = new FilledButton(QStringLiteral("Reintentar"));
    _retry->setObjectName(QStringLiteral("retryButton"));
    _retry->setGlyph(Icon::refresh);
    connect(_retry, &QAbstractButton::clicked, this, &CatalogError::retry);
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void CatalogError::setMessage(const QString& message)
{
    QString text = message;
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    _message->setText(text);
}

QString CatalogError::message() const
{
    return _message->text();
}

} // namespace shell

// ---- Shell

Shell::Shell(Services& services, QWidget* parent)
    : QWidget(parent), _services(services), _nav(new ShellNav(this)), _listen(new QObject(this))
{
    setObjectName(QStringLiteral("shell"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new shell::Sidebar(services);
    row->addWidget(_sidebar);

    auto* contentArea = new QWidget;
    contentArea->setObjectName(QStringLiteral("shellContent"));
    _stack = new QStackedLayout(contentArea);
    _loading = new shell::CatalogLoading;
    _error = new shell::CatalogError;
    _sectionsView = new QWidget;
    _sections = new QStackedLayout(_sectionsView);
    _stack->addWidget(_loading);
    _stack->addWidget(_error);
    _stack->addWidget(_sectionsView);
    row->addWidget(contentArea, 1);

    // The rules of the profile that is watching hold from the first frame on;
    // nobody needs to hear about it yet.
    services.catalog.setKidRules(kidRulesFor(services, services.profiles.currentKid()), /*notify=*/false);

    connect(&services.profiles, &ProfileStore::profileChanged, _listen, [this] {
        _applyKid();
        _sidebar->refresh(_nav->index());
    });
    // The profile box draws the avatar through the panel's list.
    connect(&services.profiles, &ProfileStore::profilesListed, _listen, [this] { _sidebar->refresh(_nav->index()); });
    connect(&services.config, &RemoteConfig::changed, _listen, [this] {
        _applyKid();
        _nextNotice();
    });
    // The account's facts may come after the first frame.
    connect(&services.session, &Session::changed, _listen, [this] { _nextNotice(); });
    connect(&services.catalog, &Catalog::statusChanged, _listen, [this] { _onCatalog(); });
    connect(&services.catalog, &Catalog::progressChanged, _listen, [this] { _onCatalog(); });
    connect(_nav, &ShellNav::changed, _listen, [this](int index) { _onNav(index); });
    // Signing out from anywhere ends the shell's work at once, before the
    // router's fade removes it.
    connect(&services.session, &Session::stateChanged, _listen, [this](SessionState state) {
        if (state != SessionState::LoggedIn)
            _stop();
    });
    connect(_sidebar, &shell::Sidebar::sectionChosen, this, [this](int index) { _nav->go(index); });
    connect(_sidebar, &shell::Sidebar::profileChosen, this, [this] { openProfiles(); });
    connect(_sidebar, &shell::Sidebar::contentWanted, this, [this] { _focusContent(); });
    connect(_sidebar, &shell::Sidebar::multiScreenChosen, this, [this] {
        if (running())
            MultiScreen::open(this, _services, this);
    });
    connect(_error, &shell::CatalogError::retry, this, [this] {
        _services.catalog.reset();
        _services.catalog.ensureLoaded();
    });

    _pullTimer = services.clock.start(pullPeriodMs, /*repeat=*/true, [this] { _services.profiles.pull(); });
    // The matches stay current for the whole signed-in time, whichever section shows.
    if (_services.events)
        _services.events->start();

    _showSection(_nav->index());
    _onCatalog();
}

Shell::~Shell()
{
    if (_services.events)
        _services.events->stop();
}

Section* Shell::section(int index) const
{
    return index >= 0 && index < sectionCount ? _screens[size_t(index)].data() : nullptr;
}

void Shell::go(SectionId section)
{
    const int index = int(section);
    if (!running() || (_services.profiles.currentKid() && !shell::shownToKids(index)))
        return;
    _nav->go(index);
}

void Shell::refreshHome()
{
    if (!running())
        return;
    _services.profiles.pull();
    _services.session.refreshInfo();
}

std::optional<KidRules> Shell::kidRulesFor(const Services& services, bool kid)
{
    if (!kid)
        return std::nullopt;
    return KidRules::fromConfig(services.config.infantil());
}

void Shell::_applyKid()
{
    _services.catalog.setKidRules(kidRulesFor(_services, _services.profiles.currentKid()));
    if (_services.profiles.currentKid() && !shell::shownToKids(_nav->index()))
        _nav->go(int(SectionId::Home));
}

void Shell::_onNav(int index)
{
    _showSection(index);
    if (index == int(SectionId::Home))
        refreshHome();
    // A change of section is the user at home in the shell: the offer may come.
    if (_noticesStarted && !_noticeOpen && !_offerArmed) {
        _offerArmed = true;
        _offerGrace.reset();
        _nextNotice();
    }
}

void Shell::_showSection(int index)
{
    auto* previous = qobject_cast<Section*>(_sections->currentWidget());
    Section* next = _screens[size_t(index)];
    if (previous && previous != next)
        previous->left();
    _visited.insert(index);
    if (!next) {
        next = shell::makeSectionScreen(index, _services, *this);
        _screens[size_t(index)] = next;
        _sections->addWidget(next);
    }
    _sections->setCurrentWidget(next);
    if (previous != next)
        next->entered();
    _sidebar->refresh(index);
}

// Back where the keyboard last was in the section, or else on what lies
// nearest to the right of the sidebar's entry.
void Shell::_focusContent()
{
    QWidget* area = _stack->currentWidget();
    if (area == _sectionsView)
        area = _sections->currentWidget();
    if (!area)
        return;
    QWidget* from = QApplication::focusWidget();
    if (QWidget* last = area->focusWidget();
        last && last != area && last->isVisible() && last->isEnabled() && !last->visibleRegion().isEmpty()) {
        last->setFocus(Qt::TabFocusReason);
        return;
    }
    QList<QWidget*> stops;
    for (QWidget* w : area->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled() &&
            !w->visibleRegion().isEmpty())
            stops << w;
    if (stops.isEmpty())
        return;
    QWidget* target = from ? nearestInDirection(from, stops, Qt::Key_Right) : nullptr;
    (target ? target : stops.first())->setFocus(Qt::TabFocusReason);
}

void Shell::_onCatalog()
{
    const Catalog& catalog = _services.catalog;
    switch (catalog.status()) {
    case CatalogStatus::Ready: _content = Content::Sections; break;
    case CatalogStatus::Error: _content = Content::Error; break;
    case CatalogStatus::Idle:
    case CatalogStatus::Loading: _content = Content::Loading; break;
    }
    _loading->setStep(catalog.progressText());
    _error->setMessage(catalog.errorText().value_or(QString()));
    QWidget* next = _sectionsView;
    if (_content == Content::Error)
        next = _error;
    else if (_content == Content::Loading)
        next = _loading;
    if (_stack->currentWidget() != next)
        _stack->setCurrentWidget(next);
    _sidebar->refresh(_nav->index());
    _tellUnreadable();
}

void Shell::_tellUnreadable()
{
    const Catalog& catalog = _services.catalog;
    if (!_noticesStarted || catalog.status() != CatalogStatus::Ready || catalog.unreadableText() == _unreadableTold)
        return;
    _unreadableTold = catalog.unreadableText();
    if (!_unreadableTold.isEmpty())
        SnackBar::show(this, _unreadableTold);
}

void Shell::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (_firstFrameScheduled)
        return;
    _firstFrameScheduled = true;
    // A timer, not a queued call: the paint is queued too, and a queued call
    // made now would run before it. Timers wait until the queue is empty.
    QTimer::singleShot(1, this, [this] { _afterFirstFrame(); });
}

void Shell::_afterFirstFrame()
{
    if (!running())
        return;
    // Keyboard users start on the current section's entry; before any dialog
    // opens, which takes the focus and gives it back there. One already open
    // keeps it.
    QWidget* focus = QApplication::focusWidget();
    bool inDialog = false;
    for (QWidget* w = focus; w && !inDialog; w = w->parentWidget())
        inDialog = qobject_cast<Dialog*>(w) != nullptr;
    if (!isAncestorOf(focus) && !inDialog)
        if (QWidget* entry = _sidebar->item(_nav->index()))
            entry->setFocus(Qt::OtherFocusReason);
    _services.profiles.pull();
    warmPlaybackOnFirstInput(this);
    // Notices wait for the cross-fade that brings the shell in: a dialog
    // fading in over it made every frame blend the window three times.
    if (FadeSwitcher* fade = FadeSwitcher::fadingAbove(this)) {
        connect(fade, &FadeSwitcher::settled, _listen, [this] { _openNotices(); }, Qt::SingleShotConnection);
        return;
    }
    _openNotices();
}

void Shell::_openNotices()
{
    if (!running() || _noticesStarted)
        return;
    _noticesStarted = true;
    if (Navigator* pages = Navigator::of(this))
        connect(pages, &Navigator::popped, _listen, [this] { _nextNotice(); }, Qt::QueuedConnection);
    // Dialogs live on the window; one that goes may leave the shell free.
    window()->installEventFilter(this);
    _nextNotice();
    // Last, so that it shows above a dialog opened just now.
    _tellUnreadable();
}

bool Shell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildRemoved && watched == window() && running())
        QTimer::singleShot(0, _listen, [this] { _nextNotice(); });
    return QWidget::eventFilter(watched, event);
}

// Nothing over the shell: no page pushed over the window's base and no dialog,
// not even one on its way out.
bool Shell::_shellUncovered() const
{
    if (!isVisible())
        return false;
    if (const Navigator* pages = Navigator::of(this); pages && pages->depth() > 0)
        return false;
    return window()->findChildren<Dialog*>(Qt::FindDirectChildrenOnly).isEmpty();
}

void Shell::_nextNotice()
{
    if (!running() || !_noticesStarted || _noticeOpen || !_shellUncovered())
        return;
    // The account's expiry first, once per signed-in shell, as soon as its
    // facts are in.
    if (!_expiryAsked && _services.session.userInfo()) {
        _expiryAsked = true;
        _showNotice(ExpiryNotice::maybeShow(this, _services));
        return;
    }
    if (!_offerArmed) {
        // The minute counts from the moment the shell is the user's alone.
        if (!_offerGrace)
            _offerGrace = _services.clock.start(offerGraceMs, /*repeat=*/false, [this] {
                _offerArmed = true;
                _nextNotice();
            });
        return;
    }
    if (!_services.updater)
        return;
    const std::optional<UpdateInfo> offer = _services.updater->check(_services.config.windows());
    if (!offer || _services.updater->declined(*offer))
        return;
    _showNotice(_offerUpdate(*offer));
}

QCoro::Task<void> Shell::_showNotice(QCoro::Task<void> notice)
{
    _noticeOpen = true;
    QPointer self(this);
    co_await std::move(notice);
    if (!self)
        co_return;
    _noticeOpen = false;
    // The next one waits for this one's dialog to be gone.
    _nextNotice();
}

QCoro::Task<void> Shell::_offerUpdate(UpdateInfo offer)
{
    UpdateDialog* dialog = UpdateDialog::show(this, *_services.updater, _services.clock, std::move(offer));
    co_await qCoro(dialog, &Dialog::finished);
}

void Shell::openProfiles()
{
    Navigator* pages = Navigator::of(this);
    if (!pages || !running())
        return;
    auto* page = new ProfilesScreen(_services, /*pushed=*/true);
    page->setObjectName(QStringLiteral("profilesPage"));
    connect(page, &ProfilesScreen::closeRequested, pages, [pages, page] { pages->pop(page); });
    pages->push(page);
}

void Shell::_stop()
{
    // Signed out some other way while asking: the question is moot.
    if (_signOutDialog)
        _signOutDialog->reject();
    _pullTimer.reset();
    _offerGrace.reset();
    delete _listen;
    _listen = nullptr;
}

QCoro::Task<void> Shell::signOut()
{
    if (_signingOut || _signOutDialog || !running())
        co_return;
    QPointer self(this);
    auto* dialog = new SignOutDialog(this);
    _signOutDialog = dialog;
    // Free for a new question as soon as this one is answered, not when its
    // fade ends.
    connect(dialog, &Dialog::finished, this, [this] { _signOutDialog = nullptr; });
    dialog->open();
    const int answer = co_await qCoro(dialog, &Dialog::finished);
    if (!self || answer != Dialog::Accepted || !running() || _signingOut)
        co_return;
    _signingOut = true;
    // The services outlive the shell, which may be gone after any wait.
    Services& services = _services;
    // What changed last still goes up; its failures are logged and do not stop this.
    co_await services.profiles.upload();
    if (!self || !self->running())
        co_return;
    services.catalog.reset();
    // Signed out before the store is cleared: the router leaves the signed-in
    // views first, so none of them shows the profile chooser on the way out.
    co_await services.session.logout();
    services.profiles.clear();
}
