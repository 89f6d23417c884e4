// The digit field with real key and mouse events: the key filter, the length and range checks with their
// restore, padding on focus loss, and the mirroring into the time display and the countdown record.
#include "controls/DisplayLabel.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A host like the template editor: two fields with updateDisplay off.
struct PlainHost {
    // Both fields are children of this window, so destroying the host destroys them too. The
    // window is shown and activated so that focus changes and key clicks reach the fields.
    QWidget window;
    MyTextField* hours = new MyTextField(&window);
    MyTextField* minutes = new MyTextField(&window);

    PlainHost()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(hours);
        layout->addWidget(minutes);
        // With updateDisplay cleared, edits here must leave the time display and the countdown
        // record alone, as updateDisplayOffTouchesNothing checks.
        for (MyTextField* f : {hours, minutes})
            f->updateDisplay = false;
        // Hours take up to four digits and at most 9999, minutes two digits and at most 59. These
        // bounds are what the typing rows press against: "12345" keeps "1234", and "69" falls back
        // to "6".
        hours->maxLimit = 9999;
        hours->maxTextLen = 4;
        minutes->maxLimit = 59;
        minutes->maxTextLen = 2;
        window.show();
        window.activateWindow();
    }
};

// Types a key script into the field: digits and letters as themselves, <BS> <LEFT> <RIGHT> <UP>
// <DOWN> <RET> <DEL> <SPACE> <HOME> for those keys.
void type(MyTextField* field, const QString& script)
{
    // A name missing from this table yields QHash::value's default-constructed key.
    static const QHash<QString, Qt::Key> named = {
        {"BS", Qt::Key_Backspace}, {"LEFT", Qt::Key_Left}, {"RIGHT", Qt::Key_Right}, {"UP", Qt::Key_Up},
        {"DOWN", Qt::Key_Down},    {"RET", Qt::Key_Return}, {"DEL", Qt::Key_Delete}, {"SPACE", Qt::Key_Space},
        {"HOME", Qt::Key_Home},    {"ESC", Qt::Key_Escape}, {"ENTER", Qt::Key_Enter}};
    for (int i = 0; i < script.size(); ++i) {
        if (script.at(i) == QLatin1Char('<')) {
            // The name runs from after '<' to before the next '>', so every '<' needs a closing
            // '>'. For "12<BS>" at i=2: end=5, name is mid(3, 2) = "BS", and i becomes 5 so the
            // loop resumes after the '>'.
            const int end = script.indexOf(QLatin1Char('>'), i);
            const QString name = script.mid(i + 1, end - i - 1);
            QTest::keyClick(field, named.value(name));
            i = end;
        } else {
            // Plain characters go through toLatin1, so scripts hold only Latin-1 characters such
            // as digits, letters and '-'.
            QTest::keyClick(field, script.at(i).toLatin1());
        }
    }
}

// The window is activated before setFocus, and events are processed after it, so the field's
// focus-in handling has run before any key arrives. The tests expect that handling to select the
// whole text.
void focusField(MyTextField* field)
{
    field->window()->activateWindow();
    field->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}
} // namespace

// Each slot with a _data twin runs once per row, reading that row's columns; the other slots run
// once.
class TestMyTextField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typing_data();
    void typing();
    void typedChangeWritesRemainingTime_data();
    void typedChangeWritesRemainingTime();
    void codeSetTextLeavesRemainingTime();
    void paddingOnFocusLoss_data();
    void paddingOnFocusLoss();
    void clickAndFocusSelectAll();
    void invalidLastTextIsRestoredOnce();
    void pastedTextPassesByItsLeadingNumber();
    void updateDisplayOffTouchesNothing();
    void layoutTextSurvivesBuilding();
};

void TestMyTextField::typing_data()
{
    QTest::addColumn<bool>("minutesField");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeSelected");
    QTest::addColumn<int>("textChangedCount");
    QTest::newRow("four digits") << false << "1234" << "1234" << false << 4;
    // Rows count one TextChanged per accepted key, and two more for each refused one: the refused
    // change and its restore. "12345" gives 4 + 2 = 6, "69" gives 1 + 2 = 3. Swallowed keys add
    // nothing, as "1a2b" gives 2. After a restore the whole kept text is selected.
    QTest::newRow("fifth digit is refused") << false << "12345" << "1234" << true << 6;
    QTest::newRow("59 minutes") << true << "59" << "59" << false << 2;
    QTest::newRow("69 goes back to 6") << true << "69" << "6" << true << 3;
    QTest::newRow("60 goes back to 6") << true << "60" << "6" << true << 3;
    QTest::newRow("third minute digit") << true << "123" << "12" << true << 4;
    QTest::newRow("007 hours passes") << false << "007" << "007" << false << 3;
    QTest::newRow("05 minutes passes") << true << "05" << "05" << false << 2;
    QTest::newRow("backspace") << false << "12<BS>" << "1" << false << 3;
    QTest::newRow("backspace to empty") << false << "1<BS>" << "" << false << 2;
    // Left puts the caret between 1 and 2, so the 3 is inserted there, giving "132".
    QTest::newRow("left arrow moves the caret") << false << "12<LEFT>3" << "132" << false << 3;
    QTest::newRow("right arrow moves the caret") << false << "12<LEFT><RIGHT>3" << "123" << false << 3;
    QTest::newRow("letters swallowed") << false << "1a2b" << "12" << false << 2;
    QTest::newRow("space, minus, return, enter swallowed") << false << "1<SPACE>-<RET><ENTER>" << "1" << false << 1;
    // The final 3 still lands between 1 and 2, so Delete removed nothing and Home did not move the
    // caret.
    QTest::newRow("up, down, delete, home, escape swallowed")
        << false << "12<LEFT><UP><DOWN><DEL><HOME><ESC>3" << "132" << false << 3;
}

void TestMyTextField::typing()
{
    QFETCH(bool, minutesField);
    QFETCH(QString, keys);
    PlainHost host;
    MyTextField* field = minutesField ? host.minutes : host.hours;
    focusField(field);
    // Focusing the field selects its starting "00", so the first typed digit replaces it rather
    // than appending.
    QCOMPARE(field->selectedText(), QStringLiteral("00"));
    // The spy starts after focusing, so only changes made by the typed keys are counted.
    QSignalSpy changed(field, &MyTextField::TextChanged);
    type(field, keys);
    QTEST(field->Text(), "text");
    QFETCH(bool, wholeSelected);
    if (wholeSelected)
        QCOMPARE(field->selectedText(), field->Text());
    QTEST(int(changed.count()), "textChangedCount");
    // hasKeyDown must be back to false once each key click has been released.
    QCOMPARE(field->hasKeyDown, false);
}

void TestMyTextField::typedChangeWritesRemainingTime_data()
{
    QTest::addColumn<bool>("minutesField");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("display");
    // The display reads "hh:mm:ss": the typed part, the other part taken from the running value,
    // and seconds zeroed. Hours "12" with running_minutes 7 gives "12:07:00".
    QTest::newRow("hours 12") << false << "12" << 12 << "12:07:00";
    QTest::newRow("refused hour digit mirrors the kept text") << false << "12345" << 1234 << "1234:07:00";
    QTest::newRow("minutes 45") << true << "45" << 45 << "03:45:00";
    QTest::newRow("refused minutes mirror 6") << true << "69" << 6 << "03:06:00";
    QTest::newRow("emptied hours are 0") << false << "<BS>" << 0 << "00:07:00";
}

void TestMyTextField::typedChangeWritesRemainingTime()
{
    QFETCH(bool, minutesField);
    QFETCH(QString, keys);
    QFETCH(int, value);
    TestApp t;
    // running_seconds starts at 30 so the test can show that a typed change resets it to 0.
    t.set({{"hours", 3}, {"minutes", 7}, {"seconds", 9}, {"running_hours", 3}, {"running_minutes", 7},
           {"running_seconds", 30}});
    QuorlinWindow* w = QuorlinWindow::instance();
    MyTextField* field = minutesField ? w->minutesField() : w->hoursField();
    focusField(field);
    type(field, keys);
    QTEST(w->TimeDisplay()->text(), "display");
    const char* part = minutesField ? "minutes" : "hours";
    const char* other = minutesField ? "hours" : "minutes";
    QCOMPARE(t.get(part), value);
    // A typed value is written to both the set time and its running_ counterpart.
    QCOMPARE(t.get(QByteArray("running_").append(part).constData()), value);
    QCOMPARE(t.get("seconds"), 0);
    QCOMPARE(t.get("running_seconds"), 0);
    // The other part of the remaining time is never touched here.
    QCOMPARE(t.get(QByteArray("running_").append(other).constData()), minutesField ? 3 : 7);
}

void TestMyTextField::codeSetTextLeavesRemainingTime()
{
    TestApp t;
    t.set({{"hours", 1}, {"minutes", 20}, {"running_hours", 1}, {"running_minutes", 2}, {"running_seconds", 3}});
    QuorlinWindow* w = QuorlinWindow::instance();
    // Text set by code writes hours and the display but keeps every running_ value. "05:02:00"
    // combines the new hours with running_minutes 2, not minutes 20, and shows seconds as 00 while
    // running_seconds stays 3.
    w->hoursField()->setProgramText(QStringLiteral("5"));
    QCOMPARE(w->hoursField()->Text(), QStringLiteral("5"));
    QCOMPARE(t.get("hours"), 5);
    QCOMPARE(t.get("seconds"), 0);
    QCOMPARE(w->TimeDisplay()->text(), QStringLiteral("05:02:00"));
    QCOMPARE(t.get("running_hours"), 1);
    QCOMPARE(t.get("running_minutes"), 2);
    QCOMPARE(t.get("running_seconds"), 3);
}

void TestMyTextField::paddingOnFocusLoss_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("padded");
    QTest::addColumn<int>("changes");
    // Only texts shorter than two digits are padded when focus leaves, and each pad emits one
    // TextChanged. "123" stays as typed because hours allow four digits.
    QTest::newRow("one digit") << "5" << "05" << 1;
    QTest::newRow("empty") << "<BS>" << "00" << 1;
    QTest::newRow("two digits") << "42" << "42" << 0;
    QTest::newRow("three digits") << "123" << "123" << 0;
}

void TestMyTextField::paddingOnFocusLoss()
{
    QFETCH(QString, keys);
    PlainHost host;
    focusField(host.hours);
    type(host.hours, keys);
    // The spy is made after typing, so only the padding on focus loss is counted.
    QSignalSpy changed(host.hours, &MyTextField::TextChanged);
    // Tab moves on to the next field, which selects its whole text.
    QTest::keyClick(host.hours, Qt::Key_Tab);
    QApplication::processEvents();
    QTEST(host.hours->Text(), "padded");
    QVERIFY(host.minutes->hasFocus());
    QCOMPARE(host.minutes->selectedText(), QStringLiteral("00"));
    QTEST(int(changed.count()), "changes");
}

void TestMyTextField::clickAndFocusSelectAll()
{
    PlainHost host;
    focusField(host.hours);
    type(host.hours, QStringLiteral("37"));
    focusField(host.minutes);
    // The click lands near the left edge at mid-height while minutes has focus. Moving focus this
    // way must still select all of hours' text.
    QTest::mouseClick(host.hours, Qt::LeftButton, {}, QPoint(3, host.hours->height() / 2));
    QCOMPARE(host.hours->selectedText(), QStringLiteral("37"));
    // The next digit replaces the whole text.
    type(host.hours, QStringLiteral("9"));
    QCOMPARE(host.hours->Text(), QStringLiteral("9"));
}

void TestMyTextField::invalidLastTextIsRestoredOnce()
{
    PlainHost host;
    focusField(host.minutes);
    type(host.minutes, QStringLiteral("12"));
    // lastText holds the text before the latest accepted change: after "1" and then "2" it is "1".
    QCOMPARE(host.minutes->lastText, QStringLiteral("1"));
    // The host narrows the range so that the text to put back fails as well.
    host.minutes->maxLimit = 0;
    QSignalSpy changed(host.minutes, &MyTextField::TextChanged);
    host.minutes->setText(QStringLiteral("7"));
    QCOMPARE(host.minutes->Text(), QStringLiteral("1"));
    QCOMPARE(host.minutes->selectedText(), QStringLiteral("1"));
    // The change to 7 and the one restore: each handled once.
    QCOMPARE(changed.count(), 2);

    // An over-long text set by code before any key: put back to the empty lastText.
    PlainHost fresh;
    // A fresh field's lastText is empty, so the over-long text is replaced by empty text, not by
    // the "00" a bare field starts with.
    fresh.hours->setText(QStringLiteral("12345"));
    QCOMPARE(fresh.hours->Text(), QString());
}

void TestMyTextField::pastedTextPassesByItsLeadingNumber()
{
    TestApp t;
    t.set({{"running_minutes", 44}});
    QuorlinWindow* w = QuorlinWindow::instance();
    // "1a" is accepted by its leading number 1, which fits the length and the range; minutes and
    // running_minutes both store that 1.
    QApplication::clipboard()->setText(QStringLiteral("1a"));
    focusField(w->minutesField());
    QTest::keyClick(w->minutesField(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w->minutesField()->Text(), QStringLiteral("1a"));
    QCOMPARE(t.get("minutes"), 1);
    QCOMPARE(t.get("running_minutes"), 1);
    // Too long a paste is refused like a typed key.
    QApplication::clipboard()->setText(QStringLiteral("123"));
    // Everything is selected so the paste would replace "1a" whole. "123" has three digits against
    // maxTextLen 2 and is refused, leaving "1a".
    w->minutesField()->selectAll();
    QTest::keyClick(w->minutesField(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w->minutesField()->Text(), QStringLiteral("1a"));
}

void TestMyTextField::updateDisplayOffTouchesNothing()
{
    TestApp t;
    t.set({{"hours", 2}, {"minutes", 3}, {"running_hours", 2}, {"running_minutes", 3}});
    PlainHost host;
    focusField(host.hours);
    // Typing into hours would change the record if updateDisplay were on. Here the seeded 2 and 3
    // stay, and no main window is ever created.
    type(host.hours, QStringLiteral("99"));
    host.minutes->setText(QStringLiteral("45"));
    QCOMPARE(host.hours->Text(), QStringLiteral("99"));
    QCOMPARE(t.get("hours"), 2);
    QCOMPARE(t.get("running_hours"), 2);
    QCOMPARE(t.get("minutes"), 3);
    QCOMPARE(QuorlinWindow::existing(), nullptr);
}

void TestMyTextField::layoutTextSurvivesBuilding()
{
    TestApp t;
    t.set({{"hours", 0}, {"minutes", 0}});
    QuorlinWindow* w = QuorlinWindow::instance();
    // Zero settings show as padded "00" in both of the window's fields.
    QCOMPARE(w->hoursField()->Text(), QStringLiteral("00"));
    QCOMPARE(w->minutesField()->Text(), QStringLiteral("00"));
    MyTextField bare;
    QCOMPARE(bare.Text(), QStringLiteral("00"));
    // A bare field also shows "00", yet CheckValidValue reports false for it with its default
    // settings.
    QCOMPARE(bare.CheckValidValue(), false);
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMyTextField)
#include "tst_mytextfield.moc"
