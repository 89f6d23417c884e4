// The Templates page against the real "templates.sqlite": adding, editing every field, the live
// rename, removing, and the status menu showing the stored templates after each step.
#include "controls/ActionBar.h"
#include "app/App.h"
#include "core/ZOKARestoloClass.h"
#include "controls/MyTextField.h"
#include "platform/SqliteDb.h"
#include "preferences/PrefWindow.h"
#include "support/PrefSession.h"
#include "support/TemplateRows.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {
// The notes a template gets when it is added with the Add button, checked both in the stored row
// and in the status menu.
const QString kDefaultNote = QStringLiteral("You can write a short description about ZOKA Restolo.");

// Every column of every stored template, as text, by ascending id.
QList<QStringList> storedRows(class App* app)
{
    QList<QStringList> rows;
    // A query that is null ends the loop at once, so the result is then an empty list, the same as
    // a table with no rows.
    auto query = app->TemplateDB->select(QStringLiteral("SELECT * FROM quorlin_templates ORDER BY quorlin_id"));
    while (query && query->next()) {
        QStringList row;
        // Nine columns: the id followed by the eight editor fields in the order given for
        // editor(). Everything is read as text, so a stored 123 compares equal to the string
        // "123".
        for (int column = 0; column < 9; ++column)
            row.append(query->text(column));
        rows.append(row);
    }
    return rows;
}

QStringList storedTitles(class App* app)
{
    QStringList titles;
    // Column 7 is the title. Index 0 is the id, so after it come hours 1, minutes 2, type 3,
    // notification 4, sound 5, notes 6, title 7 and lead time 8.
    for (const QStringList& row : storedRows(app))
        titles.append(row.at(7));
    return titles;
}

QStringList listTitles(PrefWindow* window)
{
    QStringList titles;
    for (int row = 0; row < window->TemplateList->count(); ++row)
        titles.append(window->TemplateList->item(row)->text());
    return titles;
}

// What the editor shows, in the table's column order after the id: hours, minutes, type,
// notification, sound, notes, title, lead time.
QStringList editor(PrefWindow* window)
{
    // Pop-ups are given as index strings, so the result can be compared directly with
    // storedRows(...).mid(1), which drops the id.
    return {window->txtTempHours->text(),
            window->txtTempMinutes->text(),
            QString::number(window->popTempType->currentIndex()),
            QString::number(window->popTempNotification->currentIndex()),
            QString::number(window->popTempSound->currentIndex()),
            window->txtTempNotes->toPlainText(),
            window->txtTempTitel->text(),
            QString::number(window->popTempTime->currentIndex())};
}

QList<QWidget*> resetControls(PrefWindow* window)
{
    return {window->txtTempTitel, window->popTempType, window->txtTempHours, window->txtTempMinutes,
            window->popTempNotification, window->popTempSound, window->txtTempNotes};
}

// Each title becomes one row with every other field left at the TemplateRow defaults and notes of
// the title plus " notes", which removeMovesTheEditorToANeighbour reads back. CreateMainMenu runs
// after the inserts so that menuTemplateTitles lists the new rows, which expectEverywhere relies
// on.
void addRows(PrefSession& session, const QStringList& titles)
{
    for (const QString& title : titles) {
        TemplateRow row;
        row.titel = title;
        row.notes = title + QStringLiteral(" notes");
        QVERIFY(insertTemplate(*session.app()->TemplateDB, row));
    }
    session.app()->CreateMainMenu();
}

void clickRow(PrefWindow* window, int row)
{
    // Clicking the centre of the row's cell drives the list through its own mouse handling, so the
    // save-then-load that a click causes is actually exercised.
    const QRect cell = window->TemplateList->visualRect(window->TemplateList->model()->index(row, 0));
    QTest::mouseClick(window->TemplateList->viewport(), Qt::LeftButton, {}, cell.center());
}

// Puts the keyboard focus in the field and replaces its text by typing, as the user does.
void typeInto(QWidget* field, const QString& text)
{
    // Key events reach a field only if its window is active and the field has focus. The wait and
    // the QTRY_VERIFY stop keystrokes from being lost while activation and focus are still
    // pending.
    field->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(field->window()));
    field->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(field->hasFocus());
    // Ctrl+A followed by Delete clears whatever the field already holds, whether it is a one-line
    // field or the notes editor.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // Each newline becomes a Return key press between lines, so "Line one\nit's line two" is typed
    // as two runs with a Return between them.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines.at(i));
    }
}

void pressAdd(PrefWindow* window)
{
    // This is a real mouse click, so a disabled button ignores it, the same as it would for the
    // user.
    QTest::mouseClick(window->ActionBar1->addButton(), Qt::LeftButton);
}

void pressRemove(PrefWindow* window)
{
    QTest::mouseClick(window->ActionBar1->removeButton(), Qt::LeftButton);
}

// The status menu, the list and the file agree.
void expectEverywhere(PrefSession& session, PrefWindow* window, const QStringList& titles)
{
    // The order is the file first, then the list, then the menu, so a mismatch names the first
    // place that is out of step.
    QCOMPARE(storedTitles(session.app()), titles);
    QCOMPARE(listTitles(window), titles);
    QCOMPARE(session.menuTemplateTitles(), titles);
}

// The notification value and what it leaves the lead-time and sound pop-ups: enabled or not.
void notificationRuleRows()
{
    // Value 1 never appears here because it is the divider row of the notification pop-up. In the
    // rows below, 2 enables only the lead time, and 3 enables both the lead time and the sound.
    QTest::addColumn<int>("notification");
    QTest::addColumn<bool>("leadTimeEnabled");
    QTest::addColumn<bool>("soundEnabled");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("notification") << 2 << true << false;
    QTest::newRow("notification and sound") << 3 << true << true;
}
} // namespace

class PrefTemplatesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no stored template, every editor control stays disabled and shows empty text or index
    // 0. Only Add can be used.
    void openingWithoutTemplatesShowsAnEmptyDisabledEditor()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        QCOMPARE(window->TemplateList->count(), 0);
        for (QWidget* control : resetControls(window))
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(editor(window), (QStringList{"", "", "0", "0", "0", "", "", "0"}));
        QVERIFY(!window->ActionBar1->removeButtonEnabled());
        QVERIFY(window->ActionBar1->addButton()->isEnabled());
        QVERIFY(session.menuTemplateTitles().isEmpty());
    }

    void openingLoadsTheFirstTemplate_data() { notificationRuleRows(); }
    void openingLoadsTheFirstTemplate()
    {
        QFETCH(int, notification);
        QFETCH(bool, leadTimeEnabled);
        QFETCH(bool, soundEnabled);
        PrefSession session;
        // Fields in column order: id 0, hours 2, minutes 45, type 3, notification, sound 7, notes,
        // title, lead time 4. The quotes and apostrophes check that text survives storage and
        // loading unchanged.
        TemplateRow first{0, 2, 45, 3, notification, 7, "it's \"quoted\"", "Nap's end", 4};
        QVERIFY(insertTemplate(*session.app()->TemplateDB, first));
        addRows(session, {"Second"});
        PrefWindow* window = session.open();
        QCOMPARE(listTitles(window), (QStringList{"Nap's end", "Second"}));
        // The window opens with row 0 both current in the list and recorded in selectedRow.
        QCOMPARE(window->TemplateList->currentRow(), 0);
        QCOMPARE(window->selectedRow, 0);
        QCOMPARE(editor(window),
                 (QStringList{"2", "45", "3", QString::number(notification), "7", "it's \"quoted\"", "Nap's end", "4"}));
        QCOMPARE(window->popTempTime->isEnabled(), leadTimeEnabled);
        QCOMPARE(window->popTempSound->isEnabled(), soundEnabled);
        QVERIFY(window->txtTempTitel->isEnabled());
        QVERIFY(window->ActionBar1->removeButtonEnabled());
    }

    // A stored value that names no entry of its pop-up (the divider's place, past the last entry,
    // below the first) shows the pop-up's first entry instead of an empty pop-up; the pop-ups it
    // switches follow what is shown. The stored values stay until the template is edited.
    void storedValueNamingNoEntryShowsTheFirst_data()
    {
        // These are out-of-range values for pop-ups with 4, 14 and 6 entries: notification 4 and
        // -1 fall outside 0 to 3, sound 14 falls outside 0 to 13, and lead time 6 falls outside 0
        // to 5.
        QTest::addColumn<QString>("popUp");
        QTest::addColumn<int>("value");
        QTest::newRow("notification on the divider") << "popTempNotification" << 1;
        QTest::newRow("notification past the last") << "popTempNotification" << 4;
        QTest::newRow("notification below the first") << "popTempNotification" << -1;
        QTest::newRow("type past the last") << "popTempType" << 9;
        QTest::newRow("sound past the last") << "popTempSound" << 14;
        QTest::newRow("lead time past the last") << "popTempTime" << 6;
    }
    void storedValueNamingNoEntryShowsTheFirst()
    {
        QFETCH(QString, popUp);
        QFETCH(int, value);
        PrefSession session;
        TemplateRow odd;
        odd.titel = "Odd";
        // Only the pop-up under test gets the odd value. Notification is otherwise 3, which on its
        // own would enable both the lead-time and the sound pop-ups.
        odd.notification = popUp == "popTempNotification" ? value : 3;
        odd.type = popUp == "popTempType" ? value : 0;
        odd.sound = popUp == "popTempSound" ? value : 0;
        odd.notificationTime = popUp == "popTempTime" ? value : 0;
        QVERIFY(insertTemplate(*session.app()->TemplateDB, odd));
        const QList<QStringList> before = storedRows(session.app());
        PrefWindow* window = session.open();
        auto* shown = window->findChild<QComboBox*>(popUp);
        QVERIFY(shown);
        QCOMPARE(shown->currentIndex(), 0);
        QVERIFY(!shown->currentText().isEmpty());
        // If the notification value is the odd one, the pop-up shows index 0, "None", so lead time
        // and sound are disabled. In every other row the notification is 3, which enables both.
        const bool notifies = popUp != "popTempNotification";
        QCOMPARE(window->popTempTime->isEnabled(), notifies);
        QCOMPARE(window->popTempSound->isEnabled(), notifies);
        // Closing is a save point, yet the row must come back unchanged because nothing was
        // edited.
        session.closeWindow();
        QCOMPARE(storedRows(session.app()), before);
    }

    void addToAnEmptyList()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        pressAdd(window);
        expectEverywhere(session, window, {"ZOKA Restolo"});
        // mid(1) leaves out the id, which the table assigns. The new template has hours 0, minutes
        // 10 and notification 0, which is why lead time and sound are disabled below.
        QCOMPARE(storedRows(session.app()).first().mid(1),
                 (QStringList{"0", "10", "0", "0", "0", kDefaultNote, "ZOKA Restolo", "0"}));
        QCOMPARE(window->TemplateList->currentRow(), 0);
        QCOMPARE(window->selectedRow, 0);
        QCOMPARE(editor(window), (QStringList{"0", "10", "0", "0", "0", kDefaultNote, "ZOKA Restolo", "0"}));
        QVERIFY(window->txtTempTitel->isEnabled());
        QVERIFY(!window->popTempTime->isEnabled());
        QVERIFY(!window->popTempSound->isEnabled());
        QVERIFY(window->ActionBar1->removeButtonEnabled());
        QCOMPARE(session.menuTemplateNotes(), QStringList{kDefaultNote});
    }

    void addSavesTheEditedTemplateFirst()
    {
        PrefSession session;
        addRows(session, {"One", "Two"});
        PrefWindow* window = session.open();
        // The edit goes into row 1 so the test can show that Add writes it before appending the
        // new row at index 2.
        clickRow(window, 1);
        typeInto(window->txtTempTitel, "Two, renamed");
        pressAdd(window);
        expectEverywhere(session, window, {"One", "Two, renamed", "ZOKA Restolo"});
        QCOMPARE(window->selectedRow, 2);
        QCOMPARE(window->TemplateList->currentRow(), 2);
        QCOMPARE(window->txtTempTitel->text(), QStringLiteral("ZOKA Restolo"));
        // A new template never takes the id of one removed before it.
        const QString lastId = storedRows(session.app()).last().first();
        pressRemove(window);
        pressAdd(window);
        QVERIFY(storedRows(session.app()).last().first().toInt() > lastId.toInt());
    }

    void everyFieldIsStoredAtTheSavePoints_data()
    {
        QTest::addColumn<QString>("savePoint");
        QTest::newRow("another row clicked") << "click";
        QTest::newRow("add") << "add";
        QTest::newRow("general page") << "general";
        QTest::newRow("window closed") << "close";
    }
    void everyFieldIsStoredAtTheSavePoints()
    {
        QFETCH(QString, savePoint);
        PrefSession session;
        addRows(session, {"First", "Second"});
        PrefWindow* window = session.open();
        // ToolItem3 opens the templates page, index 1, so that the "general" save point has a page
        // to leave.
        clickToolItem(window, "ToolItem3");
        QVERIFY(waitForPage(window, 1));

        typeInto(window->txtTempTitel, "Tom's \"long\" nap");
        chooseRow(window->popTempType, 2);
        typeInto(window->txtTempHours, "123");
        typeInto(window->txtTempMinutes, "7");
        // Notification 3 is chosen before the lead time and the sound, so both of those pop-ups
        // are already enabled when they are set.
        chooseRow(window->popTempNotification, 3);
        chooseRow(window->popTempTime, 5);
        chooseRow(window->popTempSound, 13);
        typeInto(window->txtTempNotes, "Line one\nit's line two");
        // The edits stay in the editor until a save point.
        QCOMPARE(storedTitles(session.app()), (QStringList{"First", "Second"}));
        QCOMPARE(session.menuTemplateTitles(), (QStringList{"First", "Second"}));

        if (savePoint == "click") {
            clickRow(window, 1);
        } else if (savePoint == "add") {
            pressAdd(window);
        } else if (savePoint == "general") {
            clickToolItem(window, "ToolItem1");
            QVERIFY(waitForPage(window, 0));
        } else {
            session.closeWindow();
        }
        // The minutes field pads to two digits once it loses the focus; the stored number is the same.
        const QStringList stored = storedRows(session.app()).first().mid(1);
        QCOMPARE(stored, (QStringList{"123", "7", "2", "3", "13", "Line one\nit's line two", "Tom's \"long\" nap", "5"}));
        QCOMPARE(session.menuTemplateTitles().first(), QStringLiteral("Tom's \"long\" nap"));
        QCOMPARE(session.menuTemplateNotes().first(), QStringLiteral("Line one\nit's line two"));
    }

    void typingTheTitleRenamesTheRowAtOnce()
    {
        PrefSession session;
        addRows(session, {"Zero", "One", "Two"});
        PrefWindow* window = session.open();
        clickRow(window, 1);
        typeInto(window->txtTempTitel, "Eins");
        QCOMPARE(listTitles(window), (QStringList{"Zero", "Eins", "Two"}));
        // The title field still has focus from typeInto, so a single Backspace takes "Eins" down
        // to "Ein" and the list row follows it.
        QTest::keyClick(window->txtTempTitel, Qt::Key_Backspace);
        QCOMPARE(listTitles(window), (QStringList{"Zero", "Ein", "Two"}));
        // The file and the status menu learn it at the next save point.
        QCOMPARE(storedTitles(session.app()), (QStringList{"Zero", "One", "Two"}));
        QCOMPARE(session.menuTemplateTitles(), (QStringList{"Zero", "One", "Two"}));

        // Loading another template while the title field keeps the focus renames no row.
        clickRow(window, 2);
        QVERIFY(window->txtTempTitel->hasFocus());
        expectEverywhere(session, window, {"Zero", "Ein", "Two"});
        QCOMPARE(window->txtTempTitel->text(), QStringLiteral("Two"));
        // Nor does adding or removing, whatever row the editor showed before.
        pressAdd(window);
        expectEverywhere(session, window, {"Zero", "Ein", "Two", "ZOKA Restolo"});
        // Focus goes back to the title field so that the remove happens with the title field
        // focused.
        window->txtTempTitel->setFocus();
        pressRemove(window);
        expectEverywhere(session, window, {"Zero", "Ein", "Two"});
    }

    void removeMovesTheEditorToANeighbour_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("nowSelected");
        // The neighbour rule: removing the first row selects the new first row, and any other row
        // hands the editor to the row before it. For the last row, index 2 becomes index 1, which
        // is B.
        QTest::newRow("first") << 0 << QStringList{"B", "C"} << 0;
        QTest::newRow("middle") << 1 << QStringList{"A", "C"} << 0;
        QTest::newRow("last") << 2 << QStringList{"A", "B"} << 1;
    }
    void removeMovesTheEditorToANeighbour()
    {
        QFETCH(int, selected);
        QFETCH(QStringList, left);
        QFETCH(int, nowSelected);
        PrefSession session;
        addRows(session, {"A", "B", "C"});
        PrefWindow* window = session.open();
        // Row 0 is already loaded when the window opens, so it needs no click.
        if (selected != 0)
            clickRow(window, selected);
        // Edits of the removed template are not saved first.
        window->txtTempNotes->setPlainText("unsaved");
        pressRemove(window);
        expectEverywhere(session, window, left);
        QCOMPARE(window->selectedRow, nowSelected);
        QCOMPARE(window->TemplateList->currentRow(), nowSelected);
        QCOMPARE(window->txtTempTitel->text(), left.at(nowSelected));
        QCOMPARE(window->txtTempNotes->toPlainText(), left.at(nowSelected) + " notes");
    }

    void removeDownToAnEmptyList()
    {
        PrefSession session;
        addRows(session, {"A", "B", "C", "D"});
        PrefWindow* window = session.open();
        clickRow(window, 2);
        // Starting on C at index 2: removing C selects B, removing B selects A, removing A leaves
        // D, and removing D empties the list.
        const QList<QStringList> steps = {{"A", "B", "D"}, {"A", "D"}, {"D"}, {}};
        for (const QStringList& left : steps) {
            pressRemove(window);
            expectEverywhere(session, window, left);
        }
        for (QWidget* control : resetControls(window))
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        QVERIFY(window->txtTempTitel->text().isEmpty());
        QVERIFY(!window->ActionBar1->removeButtonEnabled());

        // Remove with nothing to remove does nothing, from the button or from the handler.
        const qint32 rowBefore = window->selectedRow;
        pressRemove(window);
        // Calling the handler directly goes around the disabled button, so the guard inside the
        // handler itself is tested.
        window->ActionBar1_RemoveButtonPressed();
        expectEverywhere(session, window, {});
        QCOMPARE(window->selectedRow, rowBefore);

        // Closing with no template writes nothing and still closes.
        session.closeWindow();
        QVERIFY(storedRows(session.app()).isEmpty());
        // existing() returns null once the window has closed, even though no template was written.
        QCOMPARE(PrefWindow::existing(), nullptr);
    }

    void clickingARowSavesThenLoadsIt()
    {
        PrefSession session;
        addRows(session, {"A", "B", "C", "D"});
        PrefWindow* window = session.open();
        clickRow(window, 1);
        typeInto(window->txtTempHours, "9");
        clickRow(window, 3);
        // Row 1, column 1 is the hours of B, saved when row 3 was clicked.
        QCOMPARE(storedRows(session.app()).at(1).at(1), QStringLiteral("9"));
        QCOMPARE(window->selectedRow, 3);
        QCOMPARE(window->TemplateList->currentRow(), 3);
        QCOMPARE(window->txtTempTitel->text(), QStringLiteral("D"));
        // A click on the row in the editor saves and loads it again.
        typeInto(window->txtTempMinutes, "33");
        clickRow(window, 3);
        QCOMPARE(storedRows(session.app()).at(3).at(2), QStringLiteral("33"));
        QCOMPARE(window->txtTempMinutes->text(), QStringLiteral("33"));
    }

    void theGeneralItemIsASavePointAndUpdatesIsNot_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("saved");
        // Templates is the starting page in each row. General saves even when it is reached
        // through Updates or clicked twice, and Updates alone does not save.
        QTest::newRow("templates to general") << QStringList{"ToolItem1"} << true;
        QTest::newRow("updates to general") << QStringList{"update_pref", "ToolItem1"} << true;
        QTest::newRow("general again") << QStringList{"ToolItem1", "ToolItem1"} << true;
        QTest::newRow("templates to updates") << QStringList{"update_pref"} << false;
    }
    void theGeneralItemIsASavePointAndUpdatesIsNot()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, saved);
        PrefSession session;
        addRows(session, {"A"});
        PrefWindow* window = session.open();
        clickToolItem(window, "ToolItem3");
        QVERIFY(waitForPage(window, 1));
        // The text is set with clear and keyClicks, without waiting for focus. Only the stored
        // title matters here, not the live rename.
        window->txtTempTitel->clear();
        QTest::keyClicks(window->txtTempTitel, "Edited");
        for (const QString& item : items) {
            // clickToolItem takes a C string name, hence the conversion.
            clickToolItem(window, item.toLatin1().constData());
            QVERIFY(waitForSwitch(window));
        }
        QCOMPARE(storedTitles(session.app()), QStringList{saved ? "Edited" : "A"});
        QCOMPARE(session.menuTemplateTitles(), QStringList{saved ? "Edited" : "A"});
        // The editor keeps its edits either way.
        QCOMPARE(window->txtTempTitel->text(), QStringLiteral("Edited"));
    }

    void theNotificationChoiceSetsWhatElseCanBeChosen_data() { notificationRuleRows(); }
    void theNotificationChoiceSetsWhatElseCanBeChosen()
    {
        QFETCH(int, notification);
        QFETCH(bool, leadTimeEnabled);
        QFETCH(bool, soundEnabled);
        PrefSession session;
        TemplateRow loud;
        loud.notification = 3;
        loud.sound = 4;
        loud.notificationTime = 2;
        loud.titel = "Loud";
        // The stored lead time 2 and sound 4 show whether disabling a pop-up keeps or clears its
        // row.
        QVERIFY(insertTemplate(*session.app()->TemplateDB, loud));
        PrefWindow* window = session.open();
        chooseRow(window->popTempNotification, notification);
        QCOMPARE(window->popTempTime->isEnabled(), leadTimeEnabled);
        QCOMPARE(window->popTempSound->isEnabled(), soundEnabled);
        // Disabled pop-ups keep their rows, and the rows are stored with the template.
        QCOMPARE(window->popTempTime->currentIndex(), 2);
        QCOMPARE(window->popTempSound->currentIndex(), 4);
        session.closeWindow();
        // Columns 4, 5 and 8 are notification, sound and lead time.
        const QStringList stored = storedRows(session.app()).first();
        QCOMPARE(stored.at(4), QString::number(notification));
        QCOMPARE(stored.at(5), QStringLiteral("4"));
        QCOMPARE(stored.at(8), QStringLiteral("2"));
    }

    void editorPopupRows()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        QStringList leadTimes;
        for (int row = 0; row < window->popTempTime->count(); ++row)
            leadTimes.append(window->popTempTime->itemText(row));
        QCOMPARE(leadTimes, (QStringList{"5 min.before", "10 min.before", "15 min.before", "20 min.before",
                                         "25 min.before", "30 min.before"}));
        QCOMPARE(window->popTempNotification->count(), 4);
        QCOMPARE(window->popTempNotification->itemText(0), QStringLiteral("None"));
        // Row 1 of the notification pop-up is marked as a separator through
        // AccessibleDescriptionRole, the mark QComboBox::insertSeparator sets. This is the divider
        // value tested above.
        QCOMPARE(window->popTempNotification->itemData(1, Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("separator"));
        QCOMPARE(window->popTempNotification->itemText(3), QStringLiteral("Notification + Sound"));
        QCOMPARE(window->popTempType->itemText(2), QStringLiteral("Sleep Mode"));
        // These counts, 4 notification entries and 14 sounds, set which stored values count as
        // past the last entry.
        QCOMPARE(window->popTempSound->count(), 14);
        QCOMPARE(window->popTempSound->itemText(13), QStringLiteral("Tink"));
    }

    void theTimeFieldsKeepTheirLimitsAndLeaveTheCountdownAlone_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("hours, four digits") << "txtTempHours" << "9999" << "9999";
        // Hours keep at most four digits, so the fifth is dropped. For minutes, "75" stops at "7"
        // because 75 is over 59, and letters are not taken.
        QTest::newRow("hours, a fifth digit") << "txtTempHours" << "12345" << "1234";
        QTest::newRow("minutes, 59") << "txtTempMinutes" << "59" << "59";
        QTest::newRow("minutes, 75") << "txtTempMinutes" << "75" << "7";
        QTest::newRow("minutes, letters") << "txtTempMinutes" << "4x" << "4";
    }
    void theTimeFieldsKeepTheirLimitsAndLeaveTheCountdownAlone()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        PrefSession session;
        addRows(session, {"A"});
        ZOKARestoloClass* record = session.app()->actualQuorlinItem;
        // Reads the hours, minutes and running countdown fields of the app's current item as
        // qint32. Equal values before and after show that typing in the template editor does not
        // reach the countdown.
        const auto recordTime = [&] {
            QList<qint32> values;
            for (const char* column : {"hours", "minutes", "running_hours", "running_minutes", "running_seconds"})
                values.append(record->getActualRestoloValue(QLatin1String(column), qint32(0)));
            return values;
        };
        const QList<qint32> before = recordTime();
        PrefWindow* window = session.open();
        auto* edit = window->findChild<MyTextField*>(field);
        typeInto(edit, typed);
        QCOMPARE(edit->text(), kept);
        QCOMPARE(recordTime(), before);
    }

    // A time field pads its text as the focus leaves it: the program's change, no edit. The template
    // holds a type the editor cannot show, so writing it back would change it.
    void paddingAsTheFocusLeavesIsNoEdit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("padded");
        QTest::newRow("hours") << "txtTempHours" << "05";
        QTest::newRow("minutes") << "txtTempMinutes" << "07";
    }
    void paddingAsTheFocusLeavesIsNoEdit()
    {
        QFETCH(QString, field);
        QFETCH(QString, padded);
        PrefSession session;
        // Type 9 is past the last type entry, so the editor shows type 0. Writing the editor back
        // would turn 9 into 0, and the unchanged rows show that padding alone never triggers a
        // write.
        TemplateRow odd{0, 5, 7, 9, 0, 0, "odd notes", "Odd", 0};
        QVERIFY(insertTemplate(*session.app()->TemplateDB, odd));
        addRows(session, {"B"});
        const QList<QStringList> before = storedRows(session.app());
        PrefWindow* window = session.open();
        clickToolItem(window, "ToolItem3");
        QVERIFY(waitForPage(window, 1));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* edit = window->findChild<MyTextField*>(field);
        // Focus is set by hand and then Tab moves it on, and that focus loss is when the field
        // pads "5" to "05" or "7" to "07".
        edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
        QCOMPARE(edit->text(), padded);
        // Both the row click and the close are save points, so a padding counted as an edit would
        // be written at either one.
        clickRow(window, 1);
        session.closeWindow();
        QCOMPARE(storedRows(session.app()), before);
    }

    void rowsAreTallWithAlternatingBackgrounds()
    {
        PrefSession session;
        addRows(session, {"A", "B", "C"});
        PrefWindow* window = session.open();
        clickToolItem(window, "ToolItem3");
        QVERIFY(waitForPage(window, 1));
        QListWidget* list = window->TemplateList;
        // With the selection cleared, row 0's highlight does not cover the background colour being
        // measured.
        list->clearSelection();
        const QImage shot = list->viewport()->grab().toImage();
        for (int row = 0; row < 3; ++row) {
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            QCOMPARE(cell.height(), 38);
            // Far right of the cell, away from the text.
            const QPoint probe(cell.right() - 3, cell.center().y());
            const QColor expected = row % 2 == 0 ? QColor(239, 239, 239) : QColor(247, 247, 247);
            // grab() returns device pixels, so the probe point in widget coordinates is scaled by
            // the device pixel ratio.
            QCOMPARE(shot.pixelColor(probe * shot.devicePixelRatio()).rgb(), expected.rgb());
        }
    }
};

// The .moc include is needed because the test class with Q_OBJECT is declared in this source file.
QTEST_MAIN(PrefTemplatesTest)
#include "tst_preftemplates.moc"
