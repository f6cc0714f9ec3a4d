// The profile chooser driven like a user, with keys and clicks, against the
// fake panel: choosing, managing, adding, the PIN of a kids profile, failures.
#include "app_services.h"

#include "core/profiles.h"
#include "core/session.h"
#include "pages/profiles/profiles_screen.h"
#include "pages/profiles/profiles_screen_parts.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/profile_avatar.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using profiles_screen::AddTile;
using profiles_screen::ProfileTile;

namespace {

// Real services against a fake line, signed in with the demo account; the
// panel names the kids PIN 1234.
struct App : AppServices {
    // The order matters: the panel's configuration is in place before it is fetched, and the
    // stored sign-in before the session starts, so that the profiles are attached to a signed-in
    // line.
    App()
    {
        line.server.setPanelConfig(fakeline::Server::demoPanelConfig());
        runTask(config.refresh(true));
        storeSignIn();
        runTask(session.init());
        runTask(profiles.attach());
    }

    fakeline::PanelProfiles& panel() { return line.server.profiles(); }
    int64_t add(const char* name, bool kid = false, const char* avatar = "") { return addProfile(name, kid, avatar); }
};

// Sets no body, so the app finds no error text and shows its connection message; a test that wants
// the panel's own words adds a body.
fakeline::Fault failing(int status)
{
    fakeline::Fault f;
    f.path = "/panel/perfiles.php";
    f.status = status;
    return f;
}

} // namespace

class TestProfilesScreen : public QObject {
    Q_OBJECT

private:
    // Declared before the screen and so destroyed after it, as the screen works on this object's
    // services.
    std::unique_ptr<App> _app;
    std::unique_ptr<ProfilesScreen> _screen;

    // Shows the screen and returns once its first listing has ended, well or badly. Profiles,
    // limits and faults that this listing should meet have to be set before the call.
    void open(bool pushed = false)
    {
        _screen = std::make_unique<ProfilesScreen>(_app->services, pushed);
        _screen->resize(1360, 820);
        _screen->show();
        // Without an active window QApplication::focusWidget() is null, and the keyboard checks
        // would have nothing to look at.
        QVERIFY(QTest::qWaitForWindowActive(_screen.get()));
        QVERIFY(QTest::qWaitFor([&] { return !_screen->loading(); }));
    }

    // Counts visible tiles only, since findChildren() also returns those that are hidden.
    [[nodiscard]] QList<ProfileTile*> tiles() const
    {
        QList<ProfileTile*> out;
        for (ProfileTile* t : _screen->findChildren<ProfileTile*>())
            if (t->isVisible())
                out << t;
        return out;
    }
    // A null result means that no visible tile has that name, which lets the tests wait for a tile
    // to appear.
    [[nodiscard]] ProfileTile* tile(const QString& name) const
    {
        for (ProfileTile* t : tiles())
            if (t->profile().name == name)
                return t;
        return nullptr;
    }
    [[nodiscard]] AddTile* addTile() const
    {
        for (AddTile* t : _screen->findChildren<AddTile*>())
            if (t->isVisible())
                return t;
        return nullptr;
    }
    // A label that is missing and one that is hidden both read as an empty text.
    [[nodiscard]] QString text(const char* name) const
    {
        auto* label = _screen->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisible() ? label->text() : QString();
    }
    // The dialog open over the screen, if any.
    [[nodiscard]] Dialog* dialog(const char* name) const
    {
        // The search starts at the window because the dialogs lie over the screen. One that is
        // still visible but no longer takes the mouse counts as closed.
        for (Dialog* d : _screen->window()->findChildren<Dialog*>(QString::fromLatin1(name)))
            if (d->isVisible() && !d->testAttribute(Qt::WA_TransparentForMouseEvents))
                return d;
        return nullptr;
    }
    // Accepts a null parent, so that the result of dialog() can be passed on directly and a
    // missing dialog ends up as a missing button.
    template <class T = QAbstractButton> T* button(QWidget* in, const char* name) const
    {
        return in ? in->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void click(QWidget* w)
    {
        // Turns a widget that was not found into a failed check instead of a crash in the next
        // line.
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Keys go to whatever has the focus, as they would for a user, so a key test also proves that
    // the focus was in the right place.
    void key(int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); }

    // Answers the PIN prompt: each entry is typed and submitted in turn.
    void answerPin(const QString& message, const QStringList& attempts)
    {
        // The prompt need not be open yet when the caller arrives here.
        QVERIFY(QTest::qWaitFor([&] { return dialog("kidPinDialog") != nullptr; }));
        Dialog* pin = dialog("kidPinDialog");
        QCOMPARE(pin->findChild<QLabel*>(QStringLiteral("pinMessage"))->text(), message);
        auto* field = pin->findChild<TextField*>(QStringLiteral("pinField"));
        QVERIFY(field->lineEdit()->hasFocus());
        // Centred, focused and empty, the caret has the box to itself: no hint
        // round it; the floated label names the field.
        QTRY_VERIFY(!field->hintVisible());
        QCOMPARE(field->label(), QStringLiteral("PIN"));
        for (const QString& attempt : attempts) {
            QTest::keyClicks(field->lineEdit(), attempt);
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
            // Only the last entry is meant to be right. Every other one has to show the error,
            // empty the field and leave the same dialog open; what the right one leads to is left
            // to the caller.
            if (attempt != attempts.last()) {
                QVERIFY(pin->findChild<QLabel*>(QStringLiteral("pinError"))->isVisible());
                QCOMPARE(pin->findChild<QLabel*>(QStringLiteral("pinError"))->text(), QStringLiteral("PIN incorrecto"));
                QVERIFY(field->text().isEmpty());
                QCOMPARE(dialog("kidPinDialog"), pin);
            }
        }
    }

private slots:
    // The theme belongs to the application and is applied once, while init() gives every test, and
    // every data row, its own services and panel.
    void initTestCase() { applyBrandTheme(*qApp); }
    void init() { _app = std::make_unique<App>(); }
    void cleanup()
    {
        // The screen goes first, while the services it uses are still there.
        _screen.reset();
        _app.reset();
    }

    void choosesWithTheKeyboard()
    {
        _app->add("Ana");
        _app->add("Luis");
        open();
        QCOMPARE(text("title"), QStringLiteral("¿Quién está viendo?"));
        QCOMPARE(tiles().size(), 2);
        QVERIFY(addTile());
        QCOMPARE(text("lineNote"), QStringLiteral("Perfiles de la línea: demo  ·  127.0.0.1\n"
                                                  "Usa la misma línea en tus otros equipos para ver tus perfiles."));
        // Not pushed, the screen has no page behind it to go back to; the pushed test further down
        // finds this button.
        QVERIFY(!_screen->findChild<QWidget*>(QStringLiteral("backButton")));
        // No profile yet: the first tile has the keyboard.
        QCOMPARE(QApplication::focusWidget(), tile(QStringLiteral("Ana")));
        QVERIFY(tile(QStringLiteral("Ana"))->highlighted());
        // The tiles stand in the order the profiles were added, so one step to the right of Ana is
        // Luis.
        key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), tile(QStringLiteral("Luis")));
        key(Qt::Key_Return);
        // The choice runs on after the key press, since it has to ask the panel, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return _app->profiles.chosen(); }));
        QCOMPARE(_app->profiles.currentName(), QStringLiteral("Luis"));
        QVERIFY(!_screen->busy());
    }

    void theCurrentProfileHasTheKeyboard()
    {
        _app->add("Ana");
        const int64_t luis = _app->add("Luis");
        QVERIFY(runTask(_app->profiles.loadProfiles()).ok());
        // Index 1 is the second profile added; the next line confirms that it is Luis before the
        // screen is opened.
        QVERIFY(runTask(_app->profiles.select(_app->profiles.profiles().at(1))).ok());
        QCOMPARE(_app->profiles.currentId(), luis);
        open(/*pushed=*/true);
        // With a current profile, the focus goes to its tile and not to the first one, Ana.
        QCOMPARE(QApplication::focusWidget(), tile(QStringLiteral("Luis")));
    }

    void addTileOnlyBelowTheMaximum_data()
    {
        // Two profiles are added in each row, so a maximum of 3 leaves room for one more and a
        // maximum of 2 leaves none.
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("addShown");
        QTest::newRow("below") << 3 << true;
        QTest::newRow("at the maximum") << 2 << false;
    }

    void addTileOnlyBelowTheMaximum()
    {
        QFETCH(int, max);
        QFETCH(bool, addShown);
        _app->add("Ana");
        _app->add("Luis");
        // Set before open(), because the screen learns the maximum from its listing.
        _app->panel().setMax(max);
        open();
        QCOMPARE(addTile() != nullptr, addShown);
    }

    void managingEditsAndDeletes()
    {
        const int64_t ana = _app->add("Ana");
        _app->add("Luis");
        open();
        auto* manage = button(_screen.get(), "manageButton");
        QCOMPARE(manage->text(), QStringLiteral("ADMINISTRAR PERFILES"));
        click(manage);
        QCOMPARE(text("title"), QStringLiteral("Administrar perfiles"));
        // One button switches the mode on and off, and its text names what the next click will do.
        QCOMPARE(manage->text(), QStringLiteral("LISTO"));
        QVERIFY(tile(QStringLiteral("Ana"))->managing());

        // While managing, a click on a tile opens its editor instead of choosing the profile.
        click(tile(QStringLiteral("Ana")));
        QVERIFY(QTest::qWaitFor([&] { return dialog("editProfileDialog") != nullptr; }));
        Dialog* edit = dialog("editProfileDialog");
        QCOMPARE(edit->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Editar perfil"));
        QVERIFY(button(edit, "deleteButton"));
        auto* name = edit->findChild<TextField*>(QStringLiteral("nameField"));
        QVERIFY(name->lineEdit()->hasFocus());
        // Selected first, so that what is typed replaces the old name instead of adding to it.
        name->lineEdit()->selectAll();
        QTest::keyClicks(name->lineEdit(), QStringLiteral("   "));
        click(button(edit, "saveButton"));
        QCOMPARE(dialog("editProfileDialog"), edit); // blanks only: nothing happens

        name->lineEdit()->selectAll();
        QTest::keyClicks(name->lineEdit(), QStringLiteral("  Ana Maria de la Luz Gomez  "));
        // The field stops at 20 characters, and the two leading blanks count among them: they
        // leave room for 18, "Ana Maria de la Lu".
        QCOMPARE(name->text().size(), 20);
        QCOMPARE(edit->findChild<QLabel*>(QStringLiteral("nameCounter"))->text(), QStringLiteral("20/20"));
        // The preview follows the field as typed, blanks included.
        QCOMPARE(edit->findChild<ProfileAvatar*>(QStringLiteral("preview"))->look().name, name->text());
        QTest::keyClick(name->lineEdit(), Qt::Key_Return);
        // Saving trims the blanks, so the 20 characters in the field become a name of 18.
        QVERIFY(QTest::qWaitFor([&] { return tile(QStringLiteral("Ana Maria de la Lu")) != nullptr; }));
        QCOMPARE(_app->panel().list(_app->account()).front().name, "Ana Maria de la Lu");
        QVERIFY(!_screen->busy());

        click(tile(QStringLiteral("Luis")));
        QVERIFY(QTest::qWaitFor([&] { return dialog("editProfileDialog") != nullptr; }));
        // Deleting asks first; "Cancelar", Escape and a click outside keep the profile.
        Dialog* luis = dialog("editProfileDialog");
        // Opens the question anew for each way out, and checks each time that it names the right
        // profile.
        const auto askToDelete = [&] {
            click(button(luis, "deleteButton"));
            QVERIFY(QTest::qWaitFor([&] { return dialog("confirmDialog") != nullptr; }));
            QCOMPARE(dialog("confirmDialog")->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                     QStringLiteral("¿Eliminar el perfil «Luis»?"));
            // The keyboard starts on the side that keeps the profile.
            QCOMPARE(QApplication::focusWidget(), button(dialog("confirmDialog"), "cancelButton"));
        };
        // Each way out has to end alike: the question gone, the same editor still open, the focus
        // back on its delete button and both profiles still on the panel. The dialog widget is
        // larger than its box, so a click at its own corner (4, 4) falls outside the box.
        for (const char* way : {"cancel", "escape", "outside"}) {
            askToDelete();
            Dialog* confirm = dialog("confirmDialog");
            if (qstrcmp(way, "cancel") == 0)
                click(button(confirm, "cancelButton"));
            else if (qstrcmp(way, "escape") == 0)
                key(Qt::Key_Escape);
            else
                QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(4, 4));
            // The name of the way is the failure message, because the three share this line.
            QVERIFY2(QTest::qWaitFor([&] { return !dialog("confirmDialog"); }), way);
            QCOMPARE(dialog("editProfileDialog"), luis);
            QCOMPARE(QApplication::focusWidget(), button(luis, "deleteButton"));
            QCOMPARE(_app->panel().list(_app->account()).size(), size_t(2));
        }
        // From the keyboard: Tab to "Eliminar", Enter.
        askToDelete();
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(dialog("confirmDialog"), "confirmButton"));
        key(Qt::Key_Return);
        // Confirming also closes the editor and lists the profiles again; the remaining tile shows
        // that the deletion has gone through.
        QVERIFY(QTest::qWaitFor([&] { return tiles().size() == 1; }));
        QCOMPARE(_app->panel().list(_app->account()).size(), size_t(1));

        // The last profile cannot be deleted.
        click(tiles().first());
        QVERIFY(QTest::qWaitFor([&] { return dialog("editProfileDialog") != nullptr; }));
        // The button is left out altogether, not merely disabled.
        QVERIFY(!button(dialog("editProfileDialog"), "deleteButton"));
        click(button(dialog("editProfileDialog"), "cancelButton"));
        // A click opened it; closed, the keyboard is on the profile it was about.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tiles().first()));
        // Identified by id, as Ana's name was changed earlier in this test.
        QCOMPARE(_app->panel().list(_app->account()).front().id, ana);
    }

    void addingAProfile()
    {
        // Three colours for two profiles, so the proposed colour can be told from the first one.
        _app->panel().setColors({"#111111", "#222222", "#333333"});
        _app->add("Ana");
        _app->add("Luis");
        open();
        click(addTile());
        QVERIFY(QTest::qWaitFor([&] { return dialog("editProfileDialog") != nullptr; }));
        Dialog* edit = dialog("editProfileDialog");
        QCOMPARE(edit->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Nuevo perfil"));
        QVERIFY(!button(edit, "deleteButton"));
        // Two profiles already: the third colour.
        QCOMPARE(edit->findChild<ProfileAvatar*>(QStringLiteral("preview"))->look().color, QStringLiteral("#333333"));

        QTest::keyClicks(edit->findChild<TextField*>(QStringLiteral("nameField"))->lineEdit(),
                         QStringLiteral("Peques"));
        QList<Hoverable*> swatches = edit->findChildren<Hoverable*>(QStringLiteral("colorSwatch"));
        // One swatch for each colour the panel allows.
        QCOMPARE(swatches.size(), 3);
        click(swatches.first());
        // The choices depend on the avatar catalogue, which may arrive after the dialog has
        // opened. Nine is one more than the eight pictures the fake panel offers.
        QVERIFY(QTest::qWaitFor(
            [&] { return edit->findChildren<Hoverable*>(QStringLiteral("avatarChoice")).size() == 9; }));
        for (Hoverable* choice : edit->findChildren<Hoverable*>(QStringLiteral("avatarChoice")))
            if (choice->toolTip() == QStringLiteral("Panda"))
                click(choice);
        click(edit->findChild<QAbstractButton*>(QStringLiteral("kidCheck")));
        // Read before saving: the preview already has to show the colour and the kids flag just
        // picked.
        const AvatarLook preview = edit->findChild<ProfileAvatar*>(QStringLiteral("preview"))->look();
        QCOMPARE(preview.color, QStringLiteral("#111111"));
        QVERIFY(preview.kid);
        click(button(edit, "saveButton"));

        QVERIFY(QTest::qWaitFor([&] { return tile(QStringLiteral("Peques")) != nullptr; }));
        // The new profile's tile has the keyboard; Tab from the add tile
        // reaches the manage button with no stop between.
        QTRY_COMPARE(QApplication::focusWidget(), tile(QStringLiteral("Peques")));
        addTile()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(addTile(), Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        QVERIFY2(next && next->objectName() == QStringLiteral("manageButton"),
                 next ? next->metaObject()->className() : "nothing");
        // The new profile is the last in the panel's list, and this checks what was stored rather
        // than what the tile shows.
        const fakeline::PanelProfile stored = _app->panel().list(_app->account()).back();
        QCOMPARE(stored.color, "#111111");
        QVERIFY(stored.kid);
        // The panel stores the avatar's id, "panda", while the choice was found by its display
        // name, "Panda".
        QCOMPARE(stored.avatar, "panda");
    }

    void failuresShowInASnackBar()
    {
        _app->add("Ana");
        _app->panel().setMax(1);
        open();
        click(button(_screen.get(), "manageButton"));
        click(tile(QStringLiteral("Ana")));
        QVERIFY(QTest::qWaitFor([&] { return dialog("editProfileDialog") != nullptr; }));
        // Set after the listing and with the editor open, so that saving is the only thing that
        // fails.
        _app->line.server.setFault(failing(500));
        click(button(dialog("editProfileDialog"), "saveButton"));
        QVERIFY(QTest::qWaitFor([&] { return _screen->window()->findChild<SnackBar*>() != nullptr; }));
        QCOMPARE(_screen->window()->findChild<SnackBar*>()->text(),
                 QStringLiteral("No se pudo conectar con el servidor"));
        QVERIFY(!_screen->busy());
        // A failed change leaves the tiles in place; the error page with its retry button is for a
        // listing that failed.
        QCOMPARE(tiles().size(), 1);
    }

    void failedListingOffersRetryAndSkip()
    {
        _app->add("Ana");
        fakeline::Fault f = failing(503);
        // The panel's own words have to appear under the screen's fixed first line.
        f.body = R"({"error":"Panel en mantenimiento"})";
        _app->line.server.setFault(f);
        open();
        QCOMPARE(text("errorText"), QStringLiteral("No se pudieron cargar los perfiles.\nPanel en mantenimiento"));
        QVERIFY(tiles().isEmpty());

        _app->line.server.clearFaults();
        // The fault is gone by now, so the retry has to replace the error with the tiles without
        // the screen being opened again.
        click(button(_screen.get(), "retryButton"));
        QVERIFY(QTest::qWaitFor([&] { return tiles().size() == 1; }));

        _app->line.server.setFault(f);
        // The old screen goes before a new one is opened on the same services; no profile has been
        // chosen so far.
        _screen.reset();
        open();
        click(button(_screen.get(), "skipButton"));
        // Skipping asks nothing of the panel, so the result is there as soon as the click returns.
        // The id 0 stands for no profile.
        QVERIFY(_app->profiles.chosen());
        QCOMPARE(_app->profiles.currentId(), 0);
    }

    void pushedPageClosesOnlyAfterASelection()
    {
        _app->add("Ana");
        _app->add("Luis");
        open(/*pushed=*/true);
        QSignalSpy closed(_screen.get(), &ProfilesScreen::closeRequested);
        // The tiles are loaded already, so the fault meets the choice that follows.
        _app->line.server.setFault(failing(500));
        click(tile(QStringLiteral("Luis")));
        QVERIFY(QTest::qWaitFor([&] { return _screen->window()->findChild<SnackBar*>() != nullptr; }));
        // The failure keeps the page open, with the message on it, so the user can try again.
        QVERIFY(closed.isEmpty());
        QVERIFY(!_app->profiles.chosen());
        QVERIFY(!_screen->busy());

        _app->line.server.clearFaults();
        click(tile(QStringLiteral("Luis")));
        QVERIFY(QTest::qWaitFor([&] { return closed.size() == 1; }));
        // The same tile works once the panel answers, which shows that the failed attempt left the
        // screen usable.
        QCOMPARE(_app->profiles.currentName(), QStringLiteral("Luis"));

        // On top of the list, or the mouse could never reach it.
        auto* back = _screen->findChild<QWidget*>(QStringLiteral("backButton"));
        // childAt() returns the topmost child at a point, so anything lying over the button's
        // centre would be found in its place.
        QCOMPARE(_screen->childAt(back->mapTo(_screen.get(), back->rect().center())), back);
        click(back);
        // The first request came from the choice; this one comes from the button, which needs no
        // choice.
        QCOMPARE(closed.size(), 2);
    }

    void kidsProfileAsksThePin_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        // Each row pairs an action with the prompt that names its purpose, so a prompt shown for
        // the wrong action fails.
        QTest::newRow("choosing another profile")
            << QStringLiteral("choose") << QStringLiteral("Para salir del perfil infantil escribe el PIN");
        QTest::newRow("managing") << QStringLiteral("manage")
                                  << QStringLiteral("Para administrar los perfiles escribe el PIN");
        QTest::newRow("adding") << QStringLiteral("add") << QStringLiteral("Para agregar un perfil escribe el PIN");
    }

    void kidsProfileAsksThePin()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        _app->add("Peques", /*kid=*/true);
        _app->add("Ana");
        QVERIFY(runTask(_app->profiles.loadProfiles()).ok());
        // The kids profile was added first and is the current one. The PIN protects leaving it:
        // neither Ana nor the other two actions would ask for one otherwise.
        QVERIFY(runTask(_app->profiles.select(_app->profiles.profiles().first())).ok());
        open(/*pushed=*/true);
        QCOMPARE(QApplication::focusWidget(), tile(QStringLiteral("Peques")));

        // A lambda, because the same action is tried twice: cancelled the first time, answered the
        // second.
        auto act = [&] {
            if (action == QLatin1String("choose"))
                click(tile(QStringLiteral("Ana")));
            else if (action == QLatin1String("manage"))
                click(button(_screen.get(), "manageButton"));
            else
                click(addTile());
        };
        // Cancelling aborts silently.
        act();
        QVERIFY(QTest::qWaitFor([&] { return dialog("kidPinDialog") != nullptr; }));
        click(button(dialog("kidPinDialog"), "cancelButton"));
        QVERIFY(QTest::qWaitFor([&] { return dialog("kidPinDialog") == nullptr; }));
        // After cancelling, the kids profile is still the current one and the mode is unchanged,
        // so the second attempt starts from the same state.
        QCOMPARE(_app->profiles.currentName(), QStringLiteral("Peques"));
        QVERIFY(!_screen->managing());

        act();
        // Two wrong entries come before the right one, so the prompt has to survive more than one
        // mistake.
        answerPin(message, {QStringLiteral("9999"), QStringLiteral("0000"), QStringLiteral("1234")});
        // The interrupted action has to go on by itself once the PIN is accepted, without a second
        // click.
        if (action == QLatin1String("choose")) {
            QVERIFY(QTest::qWaitFor([&] { return _app->profiles.currentName() == QLatin1String("Ana"); }));
        } else if (action == QLatin1String("manage")) {
            QVERIFY(QTest::qWaitFor([&] { return _screen->managing(); }));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return dialog("editProfileDialog") != nullptr; }));
        }
    }

    // Staying in the kids profile leaves nothing, so choosing it again goes straight through and
    // closes the page.
    void choosingTheSameKidsProfileNeedsNoPin()
    {
        _app->add("Peques", /*kid=*/true);
        QVERIFY(runTask(_app->profiles.loadProfiles()).ok());
        QVERIFY(runTask(_app->profiles.select(_app->profiles.profiles().first())).ok());
        open(/*pushed=*/true);
        QSignalSpy closed(_screen.get(), &ProfilesScreen::closeRequested);
        // The current profile's tile has the focus, and Space has to work on it as Return and a
        // click do.
        key(Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return closed.size() == 1; }));
        QVERIFY(!dialog("kidPinDialog"));
    }

    void avatarsShowTheirPictureOrTheInitial()
    {
        _app->add("Gato", false, "gato");
        // An avatar id for which the panel has no picture.
        _app->add("Nadie", false, "no_existe");
        open();
        QVERIFY(QTest::qWaitFor([&] { return tile(QStringLiteral("Gato"))->showsImage(); }));
        // Waits until no image is loading any more; checked earlier, the missing picture could
        // simply be one that has not arrived yet.
        QVERIFY(QTest::qWaitFor([&] { return _app->images.idle(); }));
        QVERIFY(!tile(QStringLiteral("Nadie"))->showsImage());
        // An empty name gives a question mark, and the initial is upper-cased beyond ASCII too,
        // from ñ to Ñ.
        QCOMPARE(ProfileAvatar::initialOf(QString()), QStringLiteral("?"));
        QCOMPARE(ProfileAvatar::initialOf(QStringLiteral("ñu")), QStringLiteral("Ñ"));
    }
};

QTEST_MAIN(TestProfilesScreen)
#include "tst_profiles_screen.moc"
