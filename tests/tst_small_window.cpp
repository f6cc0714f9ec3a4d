// The smallest window the app allows (1024 x 640): the sign-in and each section
// lay their main controls out inside the window, none over another, and give
// way in order (the live section's columns narrow, the films header puts its
// tools under the title, the preview's buttons go under a long name).
#include "app_services.h"

#include "core/catalog.h"
#include "core/json.h"
#include "frame/navigator.h"
#include "pages/login/login_screen.h"
#include "sections/live/live_screen.h"
#include "sections/live/live_screen_panel.h"
#include "sections/movies/movies_screen.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "ui/brand_theme.h"
#include "ui/browser.h"
#include "ui/buttons.h"
#include "ui/category_list.h"
#include "ui/channel_list.h"
#include "ui/poster_grid.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

using Controls = QList<std::pair<const char*, QWidget*>>;

// Each control is shown, lies inside `root` and overlaps none of the others.
void checkLaidOut(QWidget* root, const Controls& controls)
{
    // Lets pending layout requests take effect, so the rectangles read below are the final ones.
    QApplication::processEvents();
    const QRect area = root->rect();
    QList<QRect> rects;
    for (const auto& [name, w] : controls) {
        // A failed QVERIFY2 returns from this helper only. The test is marked as failed, but its
        // caller carries on with the next line.
        QVERIFY2(w && w->isVisible(), name);
        // mapTo() needs `root` to be an ancestor of the control. All rectangles end up in root's
        // coordinates, whatever the nesting, so they can be compared.
        const QRect r(w->mapTo(root, QPoint()), w->size());
        QVERIFY2(!r.isEmpty() && area.contains(r), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves %6x%7")
                                                                  .arg(QLatin1String(name))
                                                                  .arg(r.x())
                                                                  .arg(r.y())
                                                                  .arg(r.width())
                                                                  .arg(r.height())
                                                                  .arg(area.width())
                                                                  .arg(area.height())));
        rects << r;
    }
    // rects[i] belongs to controls[i], since a failure above returns early. Touching edges are
    // allowed: a control at x 0 with width 100 does not intersect one that starts at x 100.
    for (qsizetype i = 0; i < rects.size(); ++i)
        for (qsizetype j = i + 1; j < rects.size(); ++j)
            QVERIFY2(!rects[i].intersects(rects[j]),
                     qPrintable(QStringLiteral("%1 overlaps %2")
                                    .arg(QLatin1String(controls[i].first), QLatin1String(controls[j].first))));
}

} // namespace

class TstSmallWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppServices> _app;
    std::unique_ptr<Navigator> _window;

    // Shows the page at the size the main window allows as its minimum, taken from MainWindow so
    // that the test follows a change there.
    void showInWindow(QWidget* base)
    {
        _window = std::make_unique<Navigator>(base);
        _window->resize(MainWindow::smallestSize);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

private slots:
    // The bundled faces, as the app has them: widths depend on them.
    void initTestCase() { applyBrandTheme(*qApp); }
    void init() { _app = std::make_unique<AppServices>(); }
    void cleanup()
    {
        _window.reset();
        _app.reset();
    }

    void signIn()
    {
        auto* screen = new LoginScreen(_app->services);
        showInWindow(screen);
        auto* card = screen->findChild<QWidget*>(QStringLiteral("signInCard"));
        auto* whatsApp = screen->findChild<TextButton*>(QStringLiteral("whatsAppButton"));
        // Checked in two levels. Card and headline are compared within the screen, then the fields
        // within the card; in one list the card would overlap its own contents.
        checkLaidOut(screen, {{"card", card}, {"headline", screen->findChild<QLabel*>(QStringLiteral("headline"))}});
        checkLaidOut(card, {{"user", screen->findChild<TextField*>(QStringLiteral("userField"))},
                            {"password", screen->findChild<TextField*>(QStringLiteral("passField"))},
                            {"submit", screen->findChild<QWidget*>(QStringLiteral("submitButton"))},
                            {"whatsapp", whatsApp}});
        // The card keeps its 430 pixels even at the smallest size.
        QCOMPARE(card->width(), 430);
        // The WhatsApp line stays one line, its icon beside its text.
        QCOMPARE(whatsApp->height(), whatsApp->sizeHint().height());
    }

    void sections()
    {
        _app->storeSignIn();
        runTask(_app->session.init());
        QVERIFY(runTask(_app->catalog.ensureLoaded()).ok());
        QPointer<Shell> shell = new Shell(_app->services);
        showInWindow(shell);
        QCOMPARE(shell->content(), Shell::Content::Sections);
        QWidget* sidebar = shell->sidebar();

        // Live TV, with a channel whose name is too long to share its row.
        QTest::mouseClick(shell->sidebar()->item(1), Qt::LeftButton);
        auto* live = qobject_cast<LiveScreen*>(shell->section(1));
        QVERIFY(live);
        const QList<LiveChannel> named = LiveChannel::listFrom(
            R"([{"stream_id":1001,"num":1,"name":"ES: Canal de las Noticias Internacionales de la Mañana FHD"}])");
        live_screen::PreviewPanel* panel = live->previewPanel();
        panel->showChannel(named.first(), false);
        checkLaidOut(shell, {{"sidebar", sidebar},
                             {"categories", live->categories()},
                             {"search", live->searchField()},
                             {"channels", live->channelList()},
                             {"panel", panel}});
        QVERIFY(live->categories()->width() < CategoryList::columnWidth);
        // The channel search's resting label stays whole: the guide's button gives up its word.
        QVERIFY(live->guideButton()->text().isEmpty());
        // (The label rests where the text starts and may run to the box's 16-pixel padding.)
        TextField* field = live->searchField();
        QVERIFY(QFontMetricsF(brandFont(Brand::TextPx::field)).horizontalAdvance(QStringLiteral("Buscar canal o número")) <=
                field->width() - field->lineEdit()->x() - 16);
        QVERIFY(panel->buttonsBelowName());
        checkLaidOut(panel, {{"video", panel->videoArea()},
                             {"name", panel->nameLabel()},
                             {"favourite", panel->favouriteButton()},
                             {"watch", panel->watchButton()}});

        // A short name keeps the buttons beside it once the window is wide.
        _window->resize(1600, 900);
        const QList<LiveChannel> shortName = LiveChannel::listFrom(R"([{"stream_id":1001,"num":1,"name":"ES: Uno"}])");
        panel->showChannel(shortName.first(), false);
        QTRY_VERIFY(!panel->buttonsBelowName());
        QCOMPARE(live->categories()->width(), CategoryList::columnWidth);
        QCOMPARE(live->guideButton()->text(), QStringLiteral("Guía"));
        checkLaidOut(panel, {{"video", panel->videoArea()},
                             {"name", panel->nameLabel()},
                             {"favourite", panel->favouriteButton()},
                             {"watch", panel->watchButton()}});
        _window->resize(MainWindow::smallestSize);

        // Films: the tools go under the title rather than over it.
        QTest::mouseClick(shell->sidebar()->item(3), Qt::LeftButton);
        auto* movies = qobject_cast<MoviesScreen*>(shell->section(3));
        QVERIFY(movies);
        CatalogBrowser* browser = movies->browser();
        QTRY_VERIFY(browser->toolsBelowTitle());
        QLabel* title = browser->titleLabel();
        checkLaidOut(shell, {{"sidebar", sidebar},
                             {"categories", browser->categories()},
                             {"title", title},
                             {"search", browser->searchField()},
                             {"sort", browser->sortButton()},
                             {"grid", browser->grid()}});
        QVERIFY(title->width() >= CatalogBrowser::minTitleWidth);
        // Another order never moves the search field.
        const QPoint searchAt = browser->searchField()->mapTo(shell, QPoint());
        for (BrowserSort sort : {BrowserSort::rating, BrowserSort::az, BrowserSort::server}) {
            browser->setSort(sort);
            QApplication::processEvents();
            QCOMPARE(browser->searchField()->mapTo(shell, QPoint()), searchAt);
        }
        QCOMPARE(browser->sortButton()->height(), TextField::boxHeight);
    }
};

QTEST_MAIN(TstSmallWindow)
#include "tst_small_window.moc"
