// The page stack: pages cover what is under them, pop takes what is above
// too, the wait for a page ends however it leaves, and focus follows the top.
#include "frame/navigator.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "test_support.h"

namespace {

// A coroutine, not a capturing lambda: a lambda coroutine reads its captures
// through the closure, which is gone once the statement that called it ends.
QCoro::Task<void> markWhenClosed(Navigator& nav, QWidget* page, bool& done)
{
    co_await nav.closed(page);
    done = true;
}

} // namespace

class TstNavigator : public QObject {
    Q_OBJECT
private slots:
    void pagesCoverAndUncover()
    {
        auto* base = new QLineEdit;
        Navigator nav(base);
        nav.resize(400, 300);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));

        auto* a = new QLineEdit;
        auto* b = new QLineEdit;
        // depth counts the pushed pages and not the base: two pushes make 2, and it is 0 again
        // once only the base is left.
        nav.push(a, 0);
        nav.push(b);
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.top(), b);
        QVERIFY(b->isVisible() && !a->isVisible() && !base->isVisible());
        QCOMPARE(b->geometry(), nav.rect());
        // Focus is retried rather than checked at once, as it may arrive only after the event loop
        // has run.
        QTRY_VERIFY(b->hasFocus());

        QSignalSpy popped(&nav, &Navigator::popped);
        // Turns null once the page is deleted, which shows that pop also disposes of the page. The
        // check retries because the deletion may come later than the pop.
        QPointer<QLineEdit> gone(b);
        nav.pop(a); // and b over it
        QCOMPARE(popped.size(), 2);
        QCOMPARE(nav.depth(), 0);
        QVERIFY(base->isVisible());
        QTRY_VERIFY(gone.isNull());
        QTRY_VERIFY(base->hasFocus());

        nav.pop();                  // nothing to pop
        nav.pop(new QWidget(&nav)); // not on the stack
        // Pops that find nothing to take must not emit popped, so the count stays at the two from
        // before.
        QCOMPARE(popped.size(), 2);
    }

    // Closing a page gives the keyboard back to what opened it, also when
    // the page is deleted by its owner; when that is gone, to the top.
    void focusReturnsToWhatOpenedThePage()
    {
        auto* base = new QWidget;
        auto* first = new QLineEdit(base);
        auto* second = new QLineEdit(base);
        second->move(0, 40);
        Navigator nav(base);
        nav.resize(400, 300);
        nav.show();
        // Being exposed is not enough here: a widget has keyboard focus only while its window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        // The second field is chosen so that a real return of focus can be told from a fallback to
        // the first field.
        second->setFocus();
        QTRY_VERIFY(second->hasFocus());

        nav.push(new QLineEdit, 0);
        QTRY_VERIFY(!second->hasFocus());
        nav.pop(nullptr, 0);
        QTRY_VERIFY(second->hasFocus());

        QPointer<QWidget> page = new QLineEdit;
        nav.push(page, 0);
        // No pop is called: the navigator has to notice the deletion itself and still hand focus
        // back.
        delete page.data();
        QTRY_VERIFY(second->hasFocus());

        nav.push(new QLineEdit, 0);
        // The remembered opener is gone before the pop, so focus must go to the base or to a field
        // inside it.
        delete second;
        nav.pop(nullptr, 0);
        QTRY_VERIFY(first->hasFocus() || base->hasFocus());
    }

    void closedEndsHoweverThePageLeaves()
    {
        Navigator nav(new QWidget);
        nav.resize(200, 200);
        nav.show();
        for (int how = 0; how < 3; ++how) {
            auto* page = new QWidget;
            nav.push(page, 0);
            bool done = false;
            markWhenClosed(nav, page, done);
            QTest::qWait(20);
            QVERIFY(!done);
            if (how == 0)
                nav.pop(page);
            else if (how == 1)
                delete page; // its owner's doing
            else
                nav.popAll();
            QTRY_VERIFY(done);
            QCOMPARE(nav.depth(), 0);
            QVERIFY(nav.base()->isVisible());
        }
        bool atOnce = false;
        markWhenClosed(nav, new QWidget(&nav), atOnce);
        QVERIFY(atOnce);
    }

    void closingTheWindowWithPagesOpen()
    {
        auto nav = std::make_unique<Navigator>(new QWidget);
        nav->push(new QWidget, 0);
        nav->push(new QWidget, 0);
        bool done = false;
        QWidget* top = nav->top();
        markWhenClosed(*nav, top, done);
        nav.reset();
        QTRY_VERIFY(done);
    }

    void ofFindsTheNearestNavigator()
    {
        auto* base = new QWidget;
        auto* inner = new QWidget(base);
        Navigator nav(base);
        QCOMPARE(Navigator::of(inner), &nav);
        // The search starts above the widget it is given, so a navigator does not find itself.
        QCOMPARE(Navigator::of(&nav), nullptr);
    }
};

QTEST_MAIN(TstNavigator)
#include "tst_navigator.moc"
