/*
 * Checks Helper::CreateTimeString with a data-driven Qt test: each row of the _data table gives
 * hours, minutes, seconds and the expected text, and createTimeString runs once per row. The rows
 * pin that zero hours leave only "mm:ss" and that any other hours add a padded leading field.
 */
#include "core/Helper.h"

#include <QtTest>

class TimeTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createTimeString_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("minutes only") << 0 << 5 << 7 << "05:07";
        QTest::newRow("last second") << 0 << 0 << 59 << "00:59";
        QTest::newRow("one hour") << 1 << 5 << 7 << "01:05:07";
        QTest::newRow("nine hours") << 9 << 59 << 59 << "09:59:59";
        QTest::newRow("ten hours") << 10 << 0 << 0 << "10:00:00";
        QTest::newRow("two digits") << 12 << 30 << 0 << "12:30:00";
        // Hours wider than two digits are kept whole: 100 gives "100".
        QTest::newRow("three digit hours") << 100 << 0 << 9 << "100:00:09";
        // A negative field is padded as text, so -1 gets its zero before the sign: "0-1".
        QTest::newRow("negative hours keep the zero") << -1 << 59 << 59 << "0-1:59:59";
        QTest::newRow("negative seconds") << 0 << 0 << -1 << "00:0-1";
    }
    void createTimeString()
    {
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        // Each QFETCH name and type must match a column added in the _data slot.
        QFETCH(QString, expected);
        QCOMPARE(Helper::CreateTimeString(hours, minutes, seconds), expected);
    }
};

QTEST_GUILESS_MAIN(TimeTextTest)
#include "tst_timetext.moc"
