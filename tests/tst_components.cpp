// The shared components as a user meets them: clicks, keys, the wheel, and
// the text and colour rules behind what the cards show.
#include "ui/brand_theme.h"
#include "ui/cards.h"
#include "ui/category_list.h"
#include "ui/common.h"
#include "ui/fade_switcher.h"
#include "ui/hoverable.h"
#include "ui/hrow.h"
#include "ui/poster_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The box comes back without a parent, so whoever receives it must take it over: a layout does so
// on addWidget, and the row tests hand it to the row that asked for it.
QWidget* fixedBox(int width, int height)
{
    auto* w = new QWidget;
    w->setFixedSize(width, height);
    return w;
}

// What a switcher shows before the next view: it paints every pixel.
class Opaque final : public QWidget {
public:
    // The attribute promises Qt that paintEvent fills the whole rect, so nothing beneath has to be
    // drawn first. The fill below keeps that promise; painting less would leave stale pixels.
    Opaque() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// Notes, on its first paint, whether its switcher still showed (and was
// covered by) the view before it. Each paint takes a few milliseconds.
class SlowPaint final : public QWidget {
public:
    // `parent` must be the staged view itself, not something nested in it, because paintEvent
    // compares it with the switcher's current view.
    SlowPaint(FadeSwitcher* switcher, QWidget* parent) : QWidget(parent), _switcher(switcher) {}
    int paints = 0;
    bool firstWhileCovered = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The post-increment lets just the first paint take the branch; later paints only raise
        // the count, so the recorded answer is not overwritten.
        if (paints++ == 0) {
            QWidget* shown = _switcher->view();
            // True needs three things: the switcher has a current view, that view is not the one
            // holding this widget, and it is what lies topmost at the switcher's centre. childAt
            // returns the deepest child at a point, so the earlier view must have no child of its
            // own there, or the comparison fails.
            firstWhileCovered =
                shown && shown != parentWidget() && _switcher->childAt(_switcher->rect().center()) == shown;
        }
        // The sleep makes painting cost real time, so a view of several such widgets cannot be
        // finished in one go and the tests can look at it half painted.
        QThread::msleep(3);
    }

private:
    FadeSwitcher* _switcher;
};

// Fills `window` with a switcher showing `first`, and shows it.
FadeSwitcher* switcherShowing(QWidget& window, QWidget* first)
{
    // Switcher and layout become children of `window`, which the callers keep on the stack, so
    // they go when the test ends. Callers still have to wait for the window to be exposed.
    window.resize(400, 300);
    auto* switcher = new FadeSwitcher(&window);
    auto* column = new QVBoxLayout(&window);
    // Without margins the switcher fills the window, and so does the view shown in it.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(switcher);
    switcher->setView(first, 0);
    window.show();
    return switcher;
}

// A view of `count` slow widgets, so that painting it off screen takes turns.
QWidget* slowView(FadeSwitcher* switcher, int count, QList<SlowPaint*>* made = nullptr)
{
    // The view has no parent until it is handed to stage(). The pointers put in `made` run from
    // top to bottom and dangle as soon as the view is deleted.
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    for (int i = 0; i < count; ++i) {
        auto* w = new SlowPaint(switcher, view);
        // SlowPaint gives no size hint, so without a minimum the layout could squeeze it to
        // nothing, and an empty widget gets no paint event to count.
        w->setMinimumHeight(20);
        column->addWidget(w);
        if (made)
            made->append(w);
    }
    return view;
}

// As the window system delivers it, so that it travels up the widget tree
// until someone takes it.
void turnWheel(QWidget* target, QPoint angleDelta)
{
    // The event needs the same point twice, in the target's coordinates and on the screen. The
    // pixel delta stays empty, as with a plain mouse wheel, so receivers have to go by the angle.
    const QPointF pos = QPointF(target->rect().center());
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    // QApplication passes a wheel event on to parent widgets only when it is marked spontaneous;
    // otherwise an item that ignores it would be the end of the road.
    QSpontaneKeyEvent::setSpontaneous(&e);
    // notify() is called directly because sendEvent() would clear the spontaneous mark just set.
    qApp->notify(target, &e);
}

} // namespace

// QTest runs the private slots as tests, and a slot ending in _data fills the table its namesake
// is run against, once per row. Tests share nothing but the application and its theme: each builds
// its own widgets, so one can be changed or run alone.
class TestComponents : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the widgets in all of them are built with the theme
    // already applied.
    void initTestCase() { applyBrandTheme(*qApp); }

    // The rows fall in two groups: text that gives no badge at all (zero, negative, empty or not a
    // number), and positive ratings, whose number of decimals depends on their size.
    void ratingBadge_data()
    {
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("badge");
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("text") << "abc"
                              << "";
        QTest::newRow("negative") << "-3"
                                  << "";
        // A decimal comma is not read as a number, so "7,5" gives no badge instead of 7 or 7.5.
        QTest::newRow("comma") << "7,5"
                               << "";
        QTest::newRow("one decimal below 10") << "7.456"
                                              << "7.5";
        QTest::newRow("whole below 10") << " 8 "
                                        << "8.0";
        // Whether to show a decimal is decided on the value before rounding: 9.96 is below 10, so
        // it keeps one decimal and reads "10.0", while a plain 10 reads "10".
        QTest::newRow("rounds up to 10") << "9.96"
                                         << "10.0";
        QTest::newRow("ten") << "10"
                             << "10";
        QTest::newRow("no decimals from 10") << "12.7"
                                             << "13";
    }
    void ratingBadge()
    {
        QFETCH(QString, rating);
        QFETCH(QString, badge);
        QCOMPARE(ratingBadgeText(rating), badge);
    }

    // Initials come from the first two words at most, in capitals, and "?" stands in when there is
    // no word at all.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two of three words") << "canal uno deportes"
                                            << "CU";
        QTest::newRow("one word") << "espn"
                                  << "E";
        // Runs of spaces and tabs count as one separator, and blanks at the ends make no empty
        // word that would use up one of the two letters.
        QTest::newRow("runs of blanks") << "  tele\t\t  norte  "
                                        << "TN";
        QTest::newRow("blanks only") << "   "
                                     << "?";
        QTest::newRow("empty") << ""
                               << "?";
        // Capitals must be made by Unicode rules: ñ and é lie outside ASCII, and a byte-wise
        // conversion would leave or break them.
        QTest::newRow("accented") << "ñandú éxitos"
                                  << "ÑÉ";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(channelInitials(name), initials);
    }

    void hexColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("argb");
        // Six digits carry no alpha, so the colour comes out opaque: FF is put in front of 2F7BFF.
        QTest::newRow("hash, six digits") << "#2f7bff" << 0xFF2F7BFFu;
        // With eight digits the alpha comes first: 80 is the alpha and FF the red, not the other
        // way round.
        QTest::newRow("eight digits keep alpha") << "80FF0000" << 0x80FF0000u;
        // The digits are read as one plain number, so FFF becomes alpha 00, red 00, green 0F, blue
        // FF, unlike the CSS shorthand for white.
        QTest::newRow("three digits are not expanded") << "#FFF" << 0x00000FFFu;
        // Text that cannot be read falls back to one fixed opaque colour, the same one the empty
        // text gives in the last row.
        QTest::newRow("not hexadecimal") << "blue" << 0xFF29C8FFu;
        QTest::newRow("blanks and hashes") << " ##e53935 " << 0xFFE53935u;
        QTest::newRow("empty") << "" << 0xFF29C8FFu;
    }
    void hexColors()
    {
        QFETCH(QString, text);
        QFETCH(uint, argb);
        // rgba() keeps the alpha in the comparison; rgb() would report it as FF and hide what the
        // rows with 80 and 00 check.
        QCOMPARE(hexColor(text).rgba(), QRgb(argb));
    }

    // A card's title built as "name\nwhat of it" keeps that split at every
    // width; a title without a break wraps at words, the rest elided.
    void twoLinesSplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QString episode = QStringLiteral("Misterios de la Costa\nT1 · E2");
        // A width of 0.0 in this table is a marker, not a width: the test replaces it with one
        // measured from the expected lines.
        QTest::newRow("break, wide") << episode << 2000.0 << "Misterios de la Costa"
                                     << "T1 · E2";
        QTest::newRow("break, narrow") << episode << 0.0 << "Misterios de la Costa"
                                           << "T1 · E2";
        // Only the first break splits the title; later ones turn into spaces, so "Dos" and "Tres"
        // share the second line.
        QTest::newRow("more breaks join the second line") << "Uno\nDos\nTres" << 2000.0 << "Uno"
                                                          << "Dos Tres";
        QTest::newRow("no break, fits") << "Misterios de la Costa" << 2000.0 << "Misterios de la Costa" << "";
        // The measured width holds the longer of the two expected lines and one pixel more, so
        // "Misterios de la" does not fit and the wrap falls before "la".
        QTest::newRow("no break, wraps at a word") << "Misterios de la Costa" << 0.0 << "Misterios de"
                                                   << "la Costa";
    }
    void twoLinesSplit()
    {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The expected lines are measured in the very font handed to twoLines, so the narrow rows
        // hold whichever typeface the machine ends up using.
        QFont font = brandFont(16, QFont::DemiBold);
        const QFontMetricsF fm(font);
        // Width 0: just room for the longer expected line, whatever the face.
        if (width == 0)
            width = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second)) + 1;
        const auto [line1, line2] = twoLines(text, font, width);
        QCOMPARE(line1, first);
        QCOMPARE(line2, second);
    }

    // The strip is cyan up to the clamped value and track colour after it.
    void progressStrip_data()
    {
        QTest::addColumn<qreal>("value");
        QTest::addColumn<qreal>("filled");
        QTest::newRow("below zero is empty") << -0.2 << 0.0;
        QTest::newRow("part") << 0.5 << 0.5;
        QTest::newRow("above one is full") << 1.4 << 1.0;
    }
    void progressStrip()
    {
        QFETCH(qreal, value);
        QFETCH(qreal, filled);
        // At 200 pixels wide, one pixel is half a percent of the value, so the filled part can be
        // checked by counting pixels.
        QImage image(200, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The inner scope ends the painter before the image is read; painting must be finished
            // by then.
            QPainter p(&image);
            ProgressStrip::paint(p, QRectF(0, 0, 200, 4), value);
        }
        // Counts along one row of the strip. Blue above 200 with red below 100 accepts the cyan
        // and rejects both the track and the black ground.
        int cyan = 0;
        for (int x = 0; x < 200; ++x)
            cyan += qBlue(image.pixel(x, 2)) > 200 && qRed(image.pixel(x, 2)) < 100;
        // Three pixels of tolerance allow for blended pixels at the ends: 0.5 must give 97 to 103,
        // and 1.4, clamped to 1, at least 197.
        QVERIFY2(qAbs(cyan - filled * 200) <= 3, qPrintable(QString::number(cyan)));
    }

    void hoverableClicksAndKeys()
    {
        int taps = 0, doubleTaps = 0;
        Hoverable h;
        h.resize(120, 80);
        // The connection matters beyond counting: with someone listening to tapped the card shows
        // the pointing hand, while the unconnected one at the end of this test keeps the arrow.
        connect(&h, &Hoverable::tapped, this, [&] { ++taps; });
        h.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h));

        QTest::mouseClick(&h, Qt::LeftButton, {}, QPoint(5, 5)); // a transparent corner takes it too
        QCOMPARE(taps, 1);
        QTest::mouseClick(&h, Qt::RightButton);
        QCOMPARE(taps, 1);
        QTest::mouseDClick(&h, Qt::LeftButton);
        QCOMPARE(taps, 2); // no double-tap action: the double click is a tap

        // From here on a double click has an action of its own, so it must stop counting as a tap.
        connect(&h, &Hoverable::doubleTapped, this, [&] { ++doubleTaps; });
        taps = 0;
        // Press and release go first, as in a real double click: they make the one tap, and the
        // double-click event that follows gives doubleTapped without adding a second tap.
        QTest::mousePress(&h, Qt::LeftButton);
        QTest::mouseRelease(&h, Qt::LeftButton);
        QTest::mouseDClick(&h, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(doubleTaps, 1);

        taps = 0;
        h.setFocus();
        // Return, the keypad's Enter and Space each tap once; the letter A must not, hence three
        // from four keys.
        QTest::keyClick(&h, Qt::Key_Return);
        QTest::keyClick(&h, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(&h, Qt::Key_Space);
        QTest::keyClick(&h, Qt::Key_A);
        QCOMPARE(taps, 3);
        QCOMPARE(h.cursor().shape(), Qt::PointingHandCursor);

        // Nobody listens to this card's taps: it still lights up under the pointer, but its cursor
        // does not promise a click.
        Hoverable inert;
        inert.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inert));
        QTest::mouseMove(inert.windowHandle(), QPoint(10, 10));
        QTRY_VERIFY(inert.highlighted());
        QCOMPARE(inert.cursor().shape(), Qt::ArrowCursor);
    }

    void hoverableHighlightFollowsPointerAndFocus()
    {
        // Declared before the window so that it outlives the cards, whose signal handler writes to
        // it.
        QList<bool> changes;
        QWidget window;
        // Lets the window itself hold the focus, so that the test can start with neither card
        // focused.
        window.setFocusPolicy(Qt::StrongFocus);
        auto* a = new Hoverable(&window);
        auto* b = new Hoverable(&window);
        a->setGeometry(0, 0, 100, 100);
        b->setGeometry(150, 0, 100, 100);
        connect(a, &Hoverable::tapped, this, [] {});
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The point lies right of the first card, which ends at x 100, left of the second, which
        // starts at 150, and below both, so the pointer starts on neither.
        QTest::mouseMove(window.windowHandle(), QPoint(120, 110));
        window.setFocus();
        QTRY_VERIFY(!a->highlighted() && !b->highlighted());
        // Connected only after both cards have gone dark; otherwise changes from the window's
        // opening could end up in the list compared below.
        connect(a, &Hoverable::highlightChanged, a, [&](bool on) { changes << on; });

        QTest::mouseMove(window.windowHandle(), QPoint(50, 50));
        QTRY_VERIFY(a->highlighted());
        QTest::mouseMove(window.windowHandle(), QPoint(200, 50));
        QTRY_VERIFY(b->highlighted());
        QVERIFY(!a->highlighted());
        QCOMPARE(changes, (QList<bool>{true, false}));

        // The pointer still rests on the other card, yet the focus moving here lights this one at
        // once.
        a->setFocus();
        QVERIFY(a->highlighted());
        // highlighted() switches immediately, while highlight() travels between 0 and 1 over time,
        // so its end value has to be waited for.
        QTRY_COMPARE(a->highlight(), 1.0); // the progress painting reads
        b->setFocus();
        QVERIFY(!a->highlighted());
        QTRY_COMPARE(a->highlight(), 0.0);

        auto* late = new Hoverable(&window);
        late->setAutofocus(true);
        // A child added to a window already on screen stays hidden until shown, and a hidden
        // widget cannot take the focus.
        late->show();
        QTRY_VERIFY(late->hasFocus());
    }

    // Cards that are widgets of their own (rows, tiles): the keyboard's and the
    // pointer's never both draw as the one in use. The pointer's wins while
    // it rests there; the keyboard moving on takes it back until the pointer
    // really moves again.
    void hoverablesDrawOneInUse()
    {
        QWidget window;
        QList<Hoverable*> cards;
        for (int i = 0; i < 3; ++i) {
            auto* h = new Hoverable(&window);
            // The cards span x 50 to 150, 200 to 300 and 350 to 450, all 100 high; the pointer
            // positions below are chosen from these.
            h->setGeometry(50 + i * 150, 0, 100, 100);
            connect(h, &Hoverable::tapped, this, [] {});
            cards << h;
        }
        window.resize(500, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives the indices of all lit cards rather than the first one found, so that two lit
        // together fail the comparison.
        const auto lit = [&] {
            QList<int> on;
            for (int i = 0; i < cards.size(); ++i)
                if (cards[i]->highlighted())
                    on << i;
            return on;
        };
        // y 110 is below the cards, so the pointer touches none and the first card is lit by the
        // focus alone.
        QTest::mouseMove(window.windowHandle(), QPoint(120, 110));
        cards[0]->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(lit(), QList<int>{0});

        QTest::mouseMove(window.windowHandle(), QPoint(240, 40));
        QTRY_COMPARE(lit(), QList<int>{1});
        // The pointer took only the look; the focus stays where it was, so Enter would still act
        // on the first card.
        QVERIFY(cards[0]->hasFocus());
        QTRY_COMPARE(cards[0]->highlight(), 0.0); // what painting reads

        // The pointer has not left the middle card, but the focus moving on must win, and without
        // waiting for the event loop.
        cards[2]->setFocus(Qt::TabFocusReason);
        QCOMPARE(lit(), QList<int>{2});
        QVERIFY(!cards[1]->highlighted());

        // From (240, 40) to (260, 60) the pointer stays inside the middle card, so no enter event
        // comes: the move itself has to light the card again.
        QTest::mouseMove(window.windowHandle(), QPoint(260, 60));
        QTRY_COMPARE(lit(), QList<int>{1});
        // The pointer's card going away gives the keyboard's its look back.
        delete cards.takeAt(1);
        // Index 1 is now the former third card, since takeAt closed the gap; it still has the
        // focus from before.
        QCOMPARE(lit(), QList<int>{1});
    }

    // A click or Enter reports the row's id; the list keeps its selection
    // until the owner sets another one.
    void categoryListReportsWithoutSelecting()
    {
        CategoryList list;
        list.setEntries({{"__all", "Todos los canales", 30}, {"7", "Deportes", 4}, {"9", "Noticias", -1}});
        list.setSelected("__all");
        QStringList chosen;
        connect(&list, &CategoryList::chosen, this, [&](const QString& id) { chosen << id; });
        list.resize(CategoryList::columnWidth, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // itemRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list around it.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.itemRect(1).center());
        QCOMPARE(chosen, QStringList{"7"});
        QCOMPARE(list.selected(), QString("__all"));
        list.setFocus();
        // Down starts from the clicked row "7" and so reaches "9". Starting from the selected
        // "__all" it would reach "7" again.
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(chosen, (QStringList{"7", "9"}));
    }

    // A label that bold would break (the chosen row's look) is on two lines
    // in both looks: a row as tall as two lines never shows one.
    void categoryRowsShowAsManyLinesAsTheirHeight()
    {
        CategoryList list;
        // "KIDS" must stay second to last, because its height is taken below as that of a one-line
        // row. Each label doubles as the id, so the labels must differ.
        std::vector<CategoryEntry> entries;
        for (const char* label : {"AR: NACIONALES", "CO: NACIONALES", "DOCUMENTALES", "Todos los canales", "KIDS",
                                  "Una categoría con un nombre muy largo de verdad"})
            entries.push_back({QString::fromUtf8(label), QString::fromUtf8(label), 16});
        list.setEntries(entries);
        list.setColumnWidth(CategoryList::narrowWidth);
        list.resize(CategoryList::narrowWidth, 600);
        const int oneLine = list.itemRect(int(entries.size()) - 2).height(); // "KIDS"
        int twoLineRows = 0;
        // The pass with -1 selects nothing; the others choose each row in turn, so every label is
        // checked in both its plain and its chosen look.
        for (int selected = -1; selected < int(entries.size()); ++selected) {
            list.setSelected(selected < 0 ? QString() : entries[size_t(selected)].id);
            for (int i = 0; i < int(entries.size()); ++i) {
                // Any row taller than the one-line row counts as having room for two lines, and
                // the lines shown must match that.
                const bool tall = list.itemRect(i).height() > oneLine;
                QVERIFY2(list.shownLines(i).size() == (tall ? 2 : 1), qPrintable(entries[size_t(i)].label));
                twoLineRows += tall ? 1 : 0;
            }
        }
        // Without a single tall row the loop above would pass while proving nothing about wrapped
        // labels.
        QVERIFY(twoLineRows > 0);
    }

    void hrowArrowsFollowScrolling()
    {
        HRow fits(HRow::seasonChips(), 3, [](int) { return fixedBox(60, 40); });
        fits.resize(400, 46);
        fits.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fits));
        // That something does not appear cannot be waited for, so this leaves a moment in which a
        // wrongly shown arrow would turn up.
        QTest::qWait(20);
        QVERIFY(!fits.canScrollLeft() && !fits.canScrollRight());
        QVERIFY(!fits.leftArrow()->isVisible() && !fits.rightArrow()->isVisible());

        // 200 cards of 160 pixels need at least 32,000, far more than the 800 shown. About five
        // are in view at the start, so fewer than 20 built leaves room for some ahead.
        HRow row(HRow::posterRow(), 200, [](int) { return fixedBox(160, 282); });
        row.resize(800, 300);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTRY_VERIFY(row.rightArrow()->isVisible());
        QVERIFY(!row.leftArrow()->isVisible());
        QVERIFY2(row.builtCount() < 20, "items are built as they come into view");

        // The circle's centre is in the arrow's own coordinates, as mouseClick wants it; mapTo
        // turns it into the row's for the position checks.
        const QPoint rightCentre = row.rightArrow()->circle().center().toPoint();
        QTest::mouseClick(row.rightArrow(), Qt::LeftButton, {}, rightCentre);
        QTRY_COMPARE(row.offset(), 600.0); // three quarters of the width
        QVERIFY(row.leftArrow()->isVisible());
        // The arrow sits on the posters: centred in the band above the bottom inset.
        QCOMPARE(row.rightArrow()->mapTo(&row, rightCentre).y(), (300 - 30) / 2);
        // The circle's centre sits 19 pixels in from the right edge, at x 781 of 800.
        QCOMPARE(row.rightArrow()->mapTo(&row, rightCentre).x() + 19, 800);

        // A target far past the end is clamped to maxOffset. The offset is compared at once, so
        // scrollTo must act without an animation, and arriving at the end has built all 200 items.
        row.scrollTo(1e9);
        QCOMPARE(row.offset(), row.maxOffset());
        QCOMPARE(row.builtCount(), 200);
        QTRY_VERIFY(!row.rightArrow()->isVisible());
        QVERIFY(row.leftArrow()->isVisible());
    }

    void hrowWheel_data()
    {
        QTest::addColumn<bool>("wheel");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("rowMoves");
        QTest::newRow("wheel off: the page scrolls") << false << 40 << false;
        QTest::newRow("wheel on: the row scrolls, the page stays") << true << 40 << true;
        // Two boxes of 120 fit into the 500 pixels, so there is nothing to scroll sideways, and
        // the row must let the wheel through to the page even with its own wheel handling on.
        QTest::newRow("wheel on, all fits: the page scrolls") << true << 2 << false;
    }
    void hrowWheel()
    {
        QFETCH(bool, wheel);
        QFETCH(int, items);
        QFETCH(bool, rowMoves);
        QScrollArea page;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        HRow::Style style = HRow::leagueChips();
        style.wheel = wheel;
        auto* row = new HRow(style, items, [](int) { return fixedBox(120, 38); });
        layout->addWidget(row);
        // The tall box makes the page scrollable; without it the page's bar could not move in the
        // rows that expect it to.
        layout->addWidget(fixedBox(400, 2000));
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(500, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // The wheel is turned over an item, not over the row, so the event has to climb from the
        // item to the row and, if the row leaves it, on to the page.
        turnWheel(row->item(0), QPoint(0, -120));
        QCOMPARE(row->offset() > 0, rowMoves);
        // Exactly one of the two moves: a row that scrolled and also let the event pass would fail
        // here.
        QCOMPARE(page.verticalScrollBar()->value() > 0, !rowMoves);
    }

    void hrowDragDoesNotClick()
    {
        int taps = 0;
        HRow row(HRow::posterRow(), 30, [&](int) {
            auto* h = new Hoverable;
            h->setFixedSize(160, 282);
            connect(h, &Hoverable::tapped, h, [&] { ++taps; });
            return h;
        });
        row.resize(700, 300);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QWidget* card = row.item(1);
        // Fixed on the screen before the drag starts, since the card moves away under the pointer
        // afterwards.
        const QPoint start = card->mapToGlobal(QPoint(80, 100));
        // The card moves with the row, so each point is given on the screen.
        auto at = [&](int dx) { return card->mapFromGlobal(start + QPoint(dx, 0)); };
        QTest::mousePress(card, Qt::LeftButton, {}, at(0));
        QTest::mouseMove(card, at(-60));
        QTest::mouseMove(card, at(-200));
        QTest::mouseRelease(card, Qt::LeftButton, {}, at(-200));
        // The row follows the pointer pixel for pixel: 200 to the left is an offset of 200, with
        // nothing lost to the distance needed to recognise a drag.
        QCOMPARE(row.offset(), 200.0);
        QCOMPARE(taps, 0);
        // A plain click afterwards taps again, so the finished drag must not leave clicks
        // suppressed.
        QTest::mouseClick(row.item(3), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // Columns of 190 pixels, 2 to 12; the cards and their gaps span the width less 56.
    void posterGridLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // 300 holds one column of 190 and is raised to two, 1000 holds five, and 4000 would hold
        // 21 but stops at twelve.
        QTest::newRow("narrow still two") << 300 << 2;
        QTest::newRow("five") << 1000 << 5;
        QTest::newRow("very wide at most twelve") << 4000 << 12;
    }
    void posterGridLayout()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        PosterGrid grid(nullptr);
        grid.setItems(100, [](int i) { return PosterData{QString::number(i), {}, {}, {}, false}; });
        // The bar's width is added so that about `width` remains for the viewport; the sums below
        // use the viewport's real width in case the style differs.
        grid.resize(width + grid.verticalScrollBar()->sizeHint().width(), 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int w = grid.viewport()->width();
        QCOMPARE(grid.columns(), columns);
        // With a viewport of 1000 and five columns: 1000 less 56 and four gaps of 20 leaves 864,
        // so a card is 172.8 wide and a row 172.8 * 1.5 + 54 = 313.2 high.
        QCOMPARE(grid.cardWidth(), (w - 56 - (columns - 1) * 20.0) / columns);
        QCOMPARE(grid.rowHeight(), grid.cardWidth() * 1.5 + 54);
        // The last card of the first row ends 28 before the edge, half of the 56, so the padding
        // is even on both sides. QRectF's right() is x plus width, with no pixel taken off as in
        // QRect.
        const QRectF last = grid.cardRect(columns - 1);
        QCOMPARE(last.right(), w - 28.0);
    }

    // The bar shows only with more to see, and its coming never resizes the cards.
    void posterGridScrollBarOnlyWhenNeeded()
    {
        PosterGrid grid(nullptr);
        grid.resize(1000, 600);
        grid.setItems(1, [](int i) { return PosterData{QString::number(i), {}, {}, {}, false}; });
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QVERIFY(!grid.verticalScrollBar()->isVisible());
        // Measured while the bar is hidden, to compare with the width once a hundred items have
        // brought it in.
        const qreal width = grid.cardWidth();
        grid.setItems(100, [](int i) { return PosterData{QString::number(i), {}, {}, {}, false}; });
        QTRY_VERIFY(grid.verticalScrollBar()->isVisible());
        QCOMPARE(grid.cardWidth(), width);
    }

    void posterGridActivates()
    {
        PosterGrid grid(nullptr);
        QList<int> opened;
        connect(&grid, &PosterGrid::activated, this, [&](int i) { opened << i; });
        grid.setItems(50, [](int i) { return PosterData{QString::number(i), {}, {}, {}, false}; });
        grid.resize(1000, 700);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cardRect(3).center().toPoint());
        // This click must neither open anything nor forget card 3, from which the Down key starts
        // next.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(2, 2)); // padding, no card
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down); // from the card last used, one row down
        QTest::keyClick(&grid, Qt::Key_Space);
        // Down moves by one whole row, so with five columns the second card opened is 8.
        QCOMPARE(opened, (QList<int>{3, 3 + grid.columns()}));
    }

    // A staged view is painted off screen while the view before it still
    // covers it, then fades in; beneath a view that is not opaque it simply
    // comes in.
    // The keyboard's card and the pointer's never both draw as the one in
    // use: the pointer's wins while it rests there, a key hands it back.
    void posterGridHighlightsOneCard()
    {
        PosterGrid grid(nullptr);
        grid.setItems(50, [](int i) { return PosterData{QString::number(i), {}, {}, {}, false}; });
        grid.resize(1000, 700);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setFocus(Qt::TabFocusReason);
        QCOMPARE(grid.current(), 0);
        // A reference, so the checks below read the grid's present state and not a copy from
        // before the moves.
        const HoverTracker& t = grid.tracker();
        const auto lit = [&] {
            QList<int> on;
            for (int i = 0; i < 50; ++i)
                if (t.highlighted(i))
                    on << i;
            return on;
        };
        QCOMPARE(lit(), QList<int>{0});
        QTest::mouseMove(grid.viewport(), grid.cardRect(2).center().toPoint());
        QTRY_COMPARE(t.hovered(), 2);
        QCOMPARE(lit(), QList<int>{2});
        // The pointer rests on card 2, yet Right goes from 0 to 1: hovering lights a card without
        // making it the current one.
        QTest::keyClick(&grid, Qt::Key_Right);
        QCOMPARE(grid.current(), 1);
        QCOMPARE(lit(), QList<int>{1});
        QTest::mouseMove(grid.viewport(), grid.cardRect(3).center().toPoint());
        QTRY_COMPARE(lit(), QList<int>{3});
    }

    void stagedViewIsPaintedBeforeItComesIn_data()
    {
        QTest::addColumn<bool>("opaqueBefore");
        QTest::newRow("beneath an opaque view") << true;
        QTest::newRow("beneath a see-through view") << false;
    }

    void stagedViewIsPaintedBeforeItComesIn()
    {
        QFETCH(bool, opaqueBefore);
        QWidget window;
        // A QPointer, because the switcher deletes the old view in the end and the test waits to
        // see it become null.
        QPointer<QWidget> before = opaqueBefore ? static_cast<QWidget*>(new Opaque) : new QWidget;
        FadeSwitcher* switcher = switcherShowing(window, before);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<SlowPaint*> widgets;
        QWidget* next = slowView(switcher, 4, &widgets);
        switcher->stage(next, 60);
        // Staging leaves the old view as the current one, though fading() is already true: it
        // covers the painting off screen as well as the fade.
        QCOMPARE(switcher->view(), before.data());
        QVERIFY(switcher->fading());
        QTRY_COMPARE(switcher->view(), next);
        // view() changes to the new one when the fade begins, not when it ends.
        QVERIFY(switcher->fading());
        // By the time the view comes in, each of its widgets must have been painted; whether the
        // first paint happened under cover depends on the earlier view being opaque.
        for (SlowPaint* w : widgets) {
            QVERIFY(w->paints > 0);
            QCOMPARE(w->firstWhileCovered, opaqueBefore);
        }
        QTRY_VERIFY(!switcher->fading());
        QTRY_VERIFY(before.isNull());
    }

    // A view replaced while it is staged never comes in, at whatever step.
    void aReplacedStagedViewNeverComesIn_data()
    {
        QTest::addColumn<int>("paintedFirst"); // of its widgets, before it is replaced
        QTest::newRow("before its first turn") << 0;
        QTest::newRow("after its first turn") << 1;
    }

    void aReplacedStagedViewNeverComesIn()
    {
        QFETCH(int, paintedFirst);
        QWidget window;
        FadeSwitcher* switcher = switcherShowing(window, new Opaque);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<SlowPaint*> widgets;
        // Six widgets at two a turn need three turns, so after the first widget's paint the last
        // one is still waiting.
        QPointer<QWidget> stale = slowView(switcher, 6, &widgets);
        switcher->stage(stale, 60);
        // Two of them a turn: the last is two turns away.
        if (paintedFirst > 0)
            QVERIFY(QTest::qWaitFor([&] { return widgets[paintedFirst - 1]->paints > 0; }));
        // Checks the test's own premise: if everything were painted already, the view would no
        // longer be replaced in the middle of staging.
        QVERIFY(widgets.last()->paints == 0);
        QWidget* last = new Opaque;
        switcher->stage(last, 60);
        // The replaced view is deleted within stage(), not later, so the pointers in `widgets`
        // must not be used from here on.
        QVERIFY(stale.isNull());
        QTRY_COMPARE(switcher->view(), last);
        QTRY_VERIFY(!switcher->fading());
        // Gives any step still queued for the replaced view the time to run, so that one bringing
        // in the wrong view would be noticed.
        QTest::qWait(50);
        QCOMPARE(switcher->view(), last);
    }

    // The window gaining or losing the focus changes nothing drawn: a
    // repaint of everything on each switch, while a video plays or just
    // after the first frame, would only cost time.
    void windowActivationRepaintsNothing()
    {
        struct Counted final : QWidget {
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        };
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* counted = new Counted;
        counted->setMinimumSize(200, 100);
        column->addWidget(counted);
        // A field that can hold the focus, so the window has something that reacts to activation;
        // its own repaints are not counted.
        column->addWidget(new QLineEdit(QStringLiteral("texto")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(counted->paints > 0);
        // Lets repaints left over from opening the window run out before the count is reset, or
        // they would be blamed on the activation.
        QTest::qWait(50);
        counted->paints = 0;
        for (const QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate}) {
            // The events are sent by hand, so the test does not depend on a window manager really
            // moving the focus.
            QEvent e(type);
            QApplication::sendEvent(&window, &e);
        }
        QTest::qWait(50);
        QCOMPARE(counted->paints, 0);
    }
};

// Supplies main() with a QApplication, which qApp relies on above. The moc include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
