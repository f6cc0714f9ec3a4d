// How numbers, counts, times, dates and the account's state read on every screen.
#include "core/display_text.h"

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>

// Pins the exact Spanish text the display functions give for numbers, counts, clock times, dates
// and account states. Each slot ending in _data fills a table, and Qt Test runs the slot named
// like it once per row, with QFETCH reading the columns by name; dateTime() has no table and
// compares two fixed values. The expected strings are literals, so a changed separator, or an
// ordinary space where a no-break one belongs, fails a row. Nothing here needs a window or a
// running app.
class TestDisplayText : public QObject {
    Q_OBJECT

private slots:
    void numbersAndCounts_data()
    {
        // A cell's type must be exactly the column's: a plain 0 is an int and Qt Test would stop
        // on it, hence the qint64() around the numbers.
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("titles");
        QTest::newRow("zero") << qint64(0) << "0"
                              << "0 títulos";
        QTest::newRow("one is singular") << qint64(1) << "1"
                                         << "1 título";
        QTest::newRow("three digits") << qint64(999) << "999"
                                      << "999 títulos";
        QTest::newRow("four digits") << qint64(1000) << "1.000"
                                     << "1.000 títulos";
        QTest::newRow("six digits") << qint64(120002) << "120.002"
                                    << "120.002 títulos";
        QTest::newRow("seven digits") << qint64(1234567) << "1.234.567"
                                      << "1.234.567 títulos";
        QTest::newRow("negative") << qint64(-1500) << "-1.500"
                                  << "-1.500 títulos";
        // This value has no positive counterpart in qint64, whose largest is
        // 9.223.372.036.854.775.807, so code that drops the sign by negating first would overflow
        // here.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9.223.372.036.854.775.808"
                                  << "-9.223.372.036.854.775.808 títulos";
    }
    void numbersAndCounts()
    {
        QFETCH(qint64, n);
        QFETCH(QString, number);
        QFETCH(QString, titles);
        QCOMPARE(numberText(n), number);
        QCOMPARE(countText(n, u"título", u"títulos"), titles);
    }

    // One 12-hour style, the markers held together by a no-break space.
    void clock_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        const auto am = [](const char* t) { return QString::fromUtf8(t) + QStringLiteral(" a.\u00a0m."); };
        const auto pm = [](const char* t) { return QString::fromUtf8(t) + QStringLiteral(" p.\u00a0m."); };
        // Hours 0 and 12 both read as 12, and the marker tells them apart: 00:00 is 12:00 a. m.
        // and 12:00 is 12:00 p. m.
        QTest::newRow("midnight") << "00:00" << am("12:00");
        QTest::newRow("early") << "02:15" << am("2:15");
        QTest::newRow("one digit hour") << "9:05" << am("9:05");
        QTest::newRow("before noon") << "11:59" << am("11:59");
        QTest::newRow("noon") << "12:00" << pm("12:00");
        QTest::newRow("afternoon") << "14:30" << pm("2:30");
        QTest::newRow("last minute") << "23:59" << pm("11:59");
        QTest::newRow("blanks around") << " 20:45 " << pm("8:45");
        // A service's text that is no time stays as it came.
        QTest::newRow("hour out of range") << "24:00"
                                           << "24:00";
        QTest::newRow("minutes out of range") << "10:60"
                                              << "10:60";
        // A minute needs its two digits: 10:5 is not taken for 10:05.
        QTest::newRow("one minute digit") << "10:5"
                                          << "10:5";
        QTest::newRow("words") << "vs"
                               << "vs";
        QTest::newRow("sign") << "+1:30"
                              << "+1:30";
        QTest::newRow("empty") << ""
                               << "";
    }
    void clock()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QCOMPARE(clockTextOf(given), shown);
        // The text is trimmed first because the format has no place for blanks. Rows that are no
        // time have no QTime to pass on and check the text form alone.
        const QTime time = QTime::fromString(given.trimmed(), QStringLiteral("H:mm"));
        if (time.isValid()) {
            QCOMPARE(clockText(time), shown);
            // The date must leave no trace in the clock's text.
            QCOMPARE(clockText(QDateTime(QDate(2026, 3, 9), time)), shown);
        }
    }

    void dayMonth_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("this year") << QDate(2026, 1, 3) << "3 de enero";
        QTest::newRow("last day of this year") << QDate(2026, 12, 31) << "31 de diciembre";
        QTest::newRow("next year") << QDate(2027, 1, 3) << "3 de enero de 2027";
        QTest::newRow("last year") << QDate(2025, 12, 31) << "31 de diciembre de 2025";
        QTest::newRow("no date") << QDate() << "";
    }
    void dayMonth()
    {
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        // Today is passed in as 15 June 2026, so the rows hold whatever day the tests run: dates
        // in 2026 lose their year, and 3 January 2027 keeps it.
        QCOMPARE(dayMonthText(date, QDate(2026, 6, 15)), shown);
    }

    void dateTime()
    {
        QCOMPARE(dateTimeText(QDateTime(QDate(2027, 3, 5), QTime(0, 7))), QStringLiteral("5 de marzo de 2027, 12:07 a.\u00a0m."));
        QCOMPARE(dateTimeText(QDateTime()), QString());
    }

    void accountStatus_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("active") << "Active"
                                << "Activa";
        QTest::newRow("expired") << "Expired"
                                 << "Vencida";
        QTest::newRow("disabled") << "Disabled"
                                  << "Desactivada";
        QTest::newRow("banned") << "Banned"
                                << "Suspendida";
        QTest::newRow("any case") << "EXPIRED"
                                  << "Vencida";
        // No status at all counts as active, while a status without a translation is shown as it
        // came.
        QTest::newRow("none sent is active") << ""
                                             << "Activa";
        QTest::newRow("unknown as sent") << "Trial"
                                         << "Trial";
    }
    void accountStatus()
    {
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        QCOMPARE(accountStatusText(sent), shown);
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_display_text.moc"
