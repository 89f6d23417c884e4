// The time display: every setter rewrites the whole text, each part at least two digits.
#include "controls/DisplayLabel.h"

#include <QSignalSpy>
#include <QtTest>

// Each test builds its own DisplayLabel and counts DisplayUpdated with a QSignalSpy.
class TestDisplayLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setters_data();
    void setters();
    void openShowsZero();
};

// Each row pairs setter calls, written as a letter and a number, with the text expected after each
// call. Values build on each other, so "s5" after "h1" and "m30" reads "01:30:05".
void TestDisplayLabel::setters_data()
{
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("one, thirty, five") << QStringList{"h1", "m30", "s5"}
                                       << QStringList{"01:00:00", "01:30:00", "01:30:05"};
    QTest::newRow("same value again") << QStringList{"m59", "h0"} << QStringList{"00:59:00", "00:59:00"};
    QTest::newRow("ten and a hundred hours") << QStringList{"h10", "h100"} << QStringList{"10:00:00", "100:00:00"};
    QTest::newRow("most the field takes") << QStringList{"h9999", "m7"} << QStringList{"9999:00:00", "9999:07:00"};
    // A negative hour is padded like any short number, giving "0-1".
    QTest::newRow("below zero") << QStringList{"h-1", "m59", "s59"}
                                << QStringList{"0-1:00:00", "0-1:59:00", "0-1:59:59"};
}

void TestDisplayLabel::setters()
{
    QFETCH(QStringList, calls);
    QFETCH(QStringList, texts);
    DisplayLabel label;
    label.Event_Open();
    // The spy is made after Event_Open, and the count must rise by exactly one per setter, even
    // when the text does not change.
    QSignalSpy updated(&label, &DisplayLabel::DisplayUpdated);
    for (int i = 0; i < calls.size(); ++i) {
        // Reads the number after the letter, minus sign included, so "h-1" gives -1.
        const int value = calls.at(i).mid(1).toInt();
        switch (calls.at(i).at(0).toLatin1()) {
        case 'h': label.setHours(value); break;
        case 'm': label.setMinutes(value); break;
        case 's': label.setSeconds(value); break;
        }
        QCOMPARE(label.text(), texts.at(i));
        QCOMPARE(int(updated.count()), i + 1);
    }
}

void TestDisplayLabel::openShowsZero()
{
    DisplayLabel label;
    QSignalSpy updated(&label, &DisplayLabel::DisplayUpdated);
    // A stray text is set first to show that Event_Open replaces it with zeros without emitting
    // DisplayUpdated.
    label.setText(QStringLiteral("x"));
    label.Event_Open();
    QCOMPARE(label.text(), QStringLiteral("00:00:00"));
    QCOMPARE(updated.count(), 0);
}

QTEST_MAIN(TestDisplayLabel)
#include "tst_displaylabel.moc"
