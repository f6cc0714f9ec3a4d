// The guide grid under the keyboard and the pointer, over a small guide whose
// rows hold the shapes that matter: programmes back to back, a stretch with
// nothing, a channel without any programme, and enough rows to page.
#include "core/clock.h"
#include "core/guide.h"
#include "pages/guide/guide_grid.h"
#include "ui/brand_theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 minute = 60'000;

struct Fixture {
    ManualClock clock;
    qint64 now = clock.nowMs();
    std::shared_ptr<const Guide> guide;
    GuideGrid grid{clock};

    Fixture()
    {
        GuideBuilder b;
        auto add = [&b](const QString& channel, qint64 from, qint64 to, const QString& title) {
            b.add(GuideProgramme{channel, from, to, title, title + QStringLiteral(" en detalle")});
        };
        // Row 0: A1 A2 A3, nothing for half an hour, A4.
        add(QStringLiteral("r0"), now - 60 * minute, now - 30 * minute, QStringLiteral("A1"));
        add(QStringLiteral("r0"), now - 30 * minute, now + 30 * minute, QStringLiteral("A2"));
        add(QStringLiteral("r0"), now + 30 * minute, now + 90 * minute, QStringLiteral("A3"));
        add(QStringLiteral("r0"), now + 120 * minute, now + 150 * minute, QStringLiteral("A4"));
        // Row 1: not in step with row 0.
        add(QStringLiteral("r1"), now - 45 * minute, now + 15 * minute, QStringLiteral("B1"));
        add(QStringLiteral("r1"), now + 15 * minute, now + 75 * minute, QStringLiteral("B2"));
        // Row 2: nothing at all. Rows 3 to 59: hour by hour.
        for (int r = 3; r < 60; ++r)
            for (int h = -3; h < 6; ++h)
                add(QStringLiteral("r%1").arg(r), now + h * 60 * minute, now + (h + 1) * 60 * minute,
                    QStringLiteral("R%1 %2").arg(r).arg(h));
        guide = b.build();

        QList<GuideGrid::Row> rows;
        for (int r = 0; r < 60; ++r)
            rows.push_back({r + 1, QStringLiteral("Canal %1").arg(r + 1), r % 2 ? 1 : 0});
        grid.setRows(rows);
        grid.setSource([this](int row, qint64 from, qint64 to) {
            return guide->programmes(QStringLiteral("r%1").arg(row), from, to);
        });
        grid.setSpan(now - 2 * 60 * minute, now + 5 * 60 * minute);
        grid.resize(1280, 600);
        grid.show();
        grid.goToNow();
        grid.setFocus();
    }

    void key(Qt::Key k) { QTest::keyClick(&grid, k); }
    [[nodiscard]] QString focused() const
    {
        const GuideGrid::Cell& c = grid.focused();
        return c.programme ? c.title
                           : QStringLiteral("(nada %1..%2)").arg((c.startMs - now) / minute).arg((c.stopMs - now) / minute);
    }
};

} // namespace

class TestGuideGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyBrandTheme(*qApp); }

    // Left and right walk the row by programme, crossing a stretch without
    // one as a single step, and stop at the ends of the span.
    void walksARowByProgramme()
    {
        Fixture f;
        QCOMPARE(f.focused(), QStringLiteral("A2")); // on now
        QVERIFY(f.grid.leftMs() <= f.now && f.now < f.grid.leftMs() + f.grid.visibleMs());
        const QStringList right = {"A3", "(nada 90..120)", "A4", "(nada 150..180)"};
        for (const QString& expected : right) {
            f.key(Qt::Key_Right);
            QCOMPARE(f.focused(), expected);
        }
        for (int i = 0; i < 20; ++i)
            f.key(Qt::Key_Right);
        QCOMPARE(f.grid.focused().stopMs, f.grid.lastMs());
        QVERIFY(f.grid.cellRect(f.grid.focused()).isValid()); // scrolled along

        f.grid.goToNow();
        f.key(Qt::Key_Left);
        QCOMPARE(f.focused(), QStringLiteral("A1"));
        f.key(Qt::Key_Left);
        QCOMPARE(f.focused(), QStringLiteral("(nada -90..-60)"));
        for (int i = 0; i < 20; ++i)
            f.key(Qt::Key_Left);
        QCOMPARE(f.grid.focused().startMs, f.grid.firstMs());
        QCOMPARE(f.grid.leftMs(), f.grid.firstMs());
    }

    // Up and down keep the moment the focus was moved to, through rows that
    // are out of step and a row without programmes.
    void upAndDownKeepTheMoment()
    {
        Fixture f;
        f.key(Qt::Key_Right); // A3, from +30
        const QStringList path = {"B2", "(nada 30..60)", "R3 0"};
        for (const QString& expected : path) {
            f.key(Qt::Key_Down);
            QCOMPARE(f.focused(), expected);
        }
        for (int i = 0; i < 3; ++i)
            f.key(Qt::Key_Up);
        QCOMPARE(f.focused(), QStringLiteral("A3"));
        f.key(Qt::Key_Up); // the first row stays
        QCOMPARE(f.grid.focused().row, 0);
    }

    // Page keys move a screenful and keep the focus in view; the view tells
    // which rows it shows; Home comes back to now on the same row.
    void pagesAndComesBackToNow()
    {
        Fixture f;
        QSignalSpy inView(&f.grid, &GuideGrid::rowsInView);
        const int page = f.grid.visibleRows();
        QVERIFY(page >= 5);
        f.key(Qt::Key_PageDown);
        QCOMPARE(f.grid.focused().row, page);
        QVERIFY(f.grid.cellRect(f.grid.focused()).isValid());
        QVERIFY(!inView.isEmpty());
        QCOMPARE(inView.last().at(0).toInt(), f.grid.topRow());
        for (int i = 0; i < 20; ++i)
            f.key(Qt::Key_PageDown);
        QCOMPARE(f.grid.focused().row, 59);
        QCOMPARE(f.grid.topRow(), 60 - page);

        for (int i = 0; i < 6; ++i)
            f.key(Qt::Key_Right);
        QVERIFY(f.grid.focused().startMs > f.now);
        f.key(Qt::Key_Home);
        QCOMPARE(f.grid.focused().row, 59);
        QVERIFY(f.grid.focused().startMs <= f.now && f.now < f.grid.focused().stopMs);
        QVERIFY(f.grid.cellRect(f.grid.focused()).isValid());
    }

    // Enter, and a double click, hand over the cell under the focus.
    void activatesTheFocusedCell()
    {
        Fixture f;
        QSignalSpy activated(&f.grid, &GuideGrid::activated);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Return);
        QCOMPARE(activated.size(), 1);
        auto cell = activated.last().at(0).value<GuideGrid::Cell>();
        QCOMPARE(cell.title, QStringLiteral("B1"));
        QCOMPARE(cell.row, 1);
        QCOMPARE(cell.description, QStringLiteral("B1 en detalle"));

        // A3 on the first row, by the pointer.
        const QRect a3 = f.grid.cellRect(f.grid.cellAt(0, f.now + 45 * minute));
        QVERIFY(a3.isValid());
        QTest::mouseDClick(&f.grid, Qt::LeftButton, {}, a3.center());
        QCOMPARE(f.focused(), QStringLiteral("A3"));
        QCOMPARE(activated.size(), 2);
        cell = activated.last().at(0).value<GuideGrid::Cell>();
        QCOMPARE(cell.title, QStringLiteral("A3"));
    }
};

QTEST_MAIN(TestGuideGrid)
#include "tst_guide_grid.moc"
