// The user-template store: the database file, the preferences window's template list and editor, and
// the status menu that follows every change.
#include "app/App.h"
#include "core/Templates.h"
#include "preferences/TemplateEditor.h"
#include "app/ZOKANSMenuItem.h"
#include "core/ZOKATimer.h"
#include "controls/MyTextField.h"
#include "platform/SqliteDb.h"
#include "preferences/PrefWindow.h"
#include "support/TemplateRows.h"
#include "support/TestApp.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

// Qt Test suite that drives the template store through the preferences window and the status menu,
// then checks the SQLite table, the list rows, the editor fields and the menu entries after each
// action. Each test calls open(), or builds a TestApp itself, to get a fresh app whose database
// may be seeded with rows before the menu and window exist. cleanup() then tears that app down, so
// no test sees another's data. Data-driven tests pair a _data function with QFETCH. Expected
// stored values are written as a storage type followed by the value, as in "integer 9" or "text
// A".
Q_DECLARE_METATYPE(TemplateRow)

namespace {

// Reads the list widget's item texts in row order, so tests can compare the visible titles against
// an expected list; an empty list gives an empty QStringList.
QStringList listRows(PrefWindow* window)
{
    QStringList rows;
    for (int i = 0; i < window->TemplateList->count(); ++i)
        rows.append(window->TemplateList->item(i)->text());
    return rows;
}

// A click of the user's on a row of the list.
void clickRow(PrefWindow* window, int row)
{
    QListWidget* list = window->TemplateList;
    // Clicks the centre of the item's rectangle inside the viewport, so selection goes through the
    // normal mouse path instead of setting currentRow directly; callers then wait for selectedRow
    // with QTRY_COMPARE.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Collects the Title() of each action in the template submenu; the qobject_cast result is
// dereferenced at once, so every action there must be a ZOKANSMenuItem.
QStringList menuTitles(class App* app)
{
    QStringList titles;
    for (QAction* action : app->templateSubMenu->actions())
        titles.append(qobject_cast<ZOKANSMenuItem*>(action)->Title());
    return titles;
}

} // namespace

// QTest runs the private slots in declaration order, and runs cleanup() after each test function
// and after each data row of a data-driven test.
class TestTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void firstStartCreatesTheDatabase();
    void existingFileWithoutTableIsMended_data();
    void existingFileWithoutTableIsMended();
    void noDatabaseNoTemplates();
    void addToEmptyList();
    void textsRoundTrip_data();
    void textsRoundTrip();
    void savedFieldsAreStoredAsTheyStand_data();
    void savedFieldsAreStoredAsTheyStand();
    void removeShowsTheNeighbour_data();
    void removeShowsTheNeighbour();
    void removeTheOnlyTemplate();
    void rowsThatNameNoTemplateDoNothing_data();
    void rowsThatNameNoTemplateDoNothing();
    void removedIdsAreNeverReused();
    void notificationDecidesLeadTimeAndSound_data();
    void notificationDecidesLeadTimeAndSound();
    void clickingAnotherRowSavesFirst();
    void typingRenamesOnlyTheSelectedRow();
    void rowOutsideTheEditorsRangesLoads();
    void closingSavesTheEditor();
    void untouchedTemplatesAreNotWrittenBack_data();
    void untouchedTemplatesAreNotWrittenBack();

private:
    // Owns the app under test; open() or a test replaces it, and cleanup() resets it.
    std::unique_ptr<TestApp> m_app;
    // Dereferences m_app unchecked, so it is only usable after open() or an explicit make_unique.
    class App* app() const { return m_app->app; }
    // Dereferences TemplateDB unchecked; existingFileWithoutTableIsMended resets it, so there db()
    // is valid only after CreateQuorlinTemplateDB.
    SqliteDb& db() const { return *m_app->app->TemplateDB; }
    // A fresh data folder with the rows given, the status menu built and the preferences window open.
    PrefWindow* open(const QList<TemplateRow>& rows = {});
};

// Rows go straight into the database before CreateMainMenu, so both the menu and the window see
// them when they are built. An empty rows list leaves the store empty. instance() is relied on to
// create the window when none is open.
PrefWindow* TestTemplates::open(const QList<TemplateRow>& rows)
{
    m_app = std::make_unique<TestApp>();
    for (const TemplateRow& row : rows)
        insertTemplate(db(), row);
    app()->CreateMainMenu();
    return PrefWindow::instance();
}

// The window is closed before the app is reset because closing saves the editor into the app's
// database. Flushing deferred deletes lets the closed window go away before the app it uses is
// destroyed.
void TestTemplates::cleanup()
{
    if (PrefWindow* window = PrefWindow::existing())
        window->close();
    flushDeferredDeletes();
    m_app.reset();
}

// On a first start, the file is created at dataFolder()/templates.sqlite with the table and no
// rows, and the editor and status-menu entry are disabled.
void TestTemplates::firstStartCreatesTheDatabase()
{
    PrefWindow* window = open();
    const QString file = m_app->folders().dataFolder() + QStringLiteral("/templates.sqlite");
    QCOMPARE(app()->dbFile, file);
    QVERIFY(QFile::exists(file));
    SqliteDb check;
    QVERIFY(check.open(file, false));
    auto schema = check.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'quorlin_templates'"));
    QVERIFY(schema && schema->next());
    // The stored schema must match kCreateStatement word for word, so changing the CREATE
    // statement means changing that constant too.
    QCOMPARE(schema->text(0), QString::fromLatin1(kCreateStatement));
    QCOMPARE(storedIds(check).size(), 0);

    QCOMPARE(window->TemplateList->count(), 0);
    QVERIFY(!window->txtTempTitel->isEnabled());
    QVERIFY(!window->txtTempNotes->isEnabled());
    QVERIFY(!window->popTempSound->isEnabled());
    // The status-menu item at index 3 is expected disabled while the store holds no templates;
    // addToEmptyList expects it enabled once one exists.
    QVERIFY(!app()->items.at(3)->isEnabled());
}

// An empty otherTable leaves a zero-byte file; otherwise the statement first puts a foreign table
// into the file.
void TestTemplates::existingFileWithoutTableIsMended_data()
{
    QTest::addColumn<QString>("otherTable");
    QTest::newRow("empty file left by a full disk") << QString();
    QTest::newRow("database with another table") << QStringLiteral("CREATE TABLE notes (text)");
}

void TestTemplates::existingFileWithoutTableIsMended()
{
    QFETCH(QString, otherTable);
    m_app = std::make_unique<TestApp>();
    // Releases the app's own database handle before the file under it is deleted and replaced.
    app()->TemplateDB.reset();
    const QString file = app()->dbFile;
    QVERIFY(QFile::remove(file));
    writeTextFile(file, QByteArray());
    if (!otherTable.isEmpty()) {
        SqliteDb other;
        QVERIFY(other.open(file, false));
        QVERIFY(other.execute(otherTable));
    }
    // Must open the existing file and add the missing table in place, rather than failing on a
    // file it did not make.
    app()->CreateQuorlinTemplateDB();
    QVERIFY(app()->TemplateDB->isOpen());
    auto schema = db().select(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'quorlin_templates'"));
    QVERIFY(schema && schema->next());
    QCOMPARE(schema->text(0), QString::fromLatin1(kCreateStatement));
    // The foreign table must survive the repair.
    if (!otherTable.isEmpty())
        QVERIFY(db().tableExists(QStringLiteral("notes")));

    PrefWindow* window = PrefWindow::instance();
    window->ActionBar1_AddButtonPressed();
    QCOMPARE(window->TemplateList->count(), 1);
    QCOMPARE(storedIds(db()).size(), 1);
    // With no templates the items list holds 57 entries (see noDatabaseNoTemplates), and each
    // template adds one, so one added template gives 57 + 1 = 58.
    QCOMPARE(app()->items.size(), 58);
}

void TestTemplates::noDatabaseNoTemplates()
{
    m_app = std::make_unique<TestApp>();
    // The data folder cannot be made: a file stands where it would go.
    QTemporaryDir elsewhere;
    // A regular file named "data" is made, and XDG_DATA_HOME is pointed at it, so no data folder
    // can be created beneath it.
    const QString blocker = elsewhere.path() + QStringLiteral("/data");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    app()->CreateQuorlinTemplateDB();
    // Restored right after the call, so nothing later in the run depends on the blocking path.
    qputenv("XDG_DATA_HOME", previous);
    // The database object still exists but is closed; add and remove must then do nothing, leaving
    // the list empty and the items count at 57.
    QVERIFY(app()->TemplateDB);
    QVERIFY(!app()->TemplateDB->isOpen());

    PrefWindow* window = PrefWindow::instance();
    QCOMPARE(window->TemplateList->count(), 0);
    window->ActionBar1_AddButtonPressed();
    window->ActionBar1_RemoveButtonPressed();
    QCOMPARE(window->TemplateList->count(), 0);
    QCOMPARE(app()->items.size(), 57);
    QVERIFY(!app()->items.at(3)->isEnabled());
}

// A new template gets the defaults checked below: 0 hours, 10 minutes, every pop-up at index 0
// (sound "Basso") and a notes text built from the title. It also becomes the selected row.
void TestTemplates::addToEmptyList()
{
    PrefWindow* window = open();
    window->ActionBar1_AddButtonPressed();

    QCOMPARE(listRows(window), QStringList{"ZOKA Restolo"});
    QCOMPARE(window->TemplateList->currentRow(), 0);
    QCOMPARE(window->selectedRow, 0);
    QCOMPARE(window->txtTempTitel->text(), QStringLiteral("ZOKA Restolo"));
    QCOMPARE(window->txtTempHours->text(), QStringLiteral("0"));
    QCOMPARE(window->txtTempMinutes->text(), QStringLiteral("10"));
    QCOMPARE(window->popTempType->currentIndex(), 0);
    QCOMPARE(window->popTempNotification->currentIndex(), 0);
    QCOMPARE(window->popTempSound->currentIndex(), 0);
    QCOMPARE(window->popTempSound->currentText(), QStringLiteral("Basso"));
    QCOMPARE(window->popTempTime->currentIndex(), 0);
    QCOMPARE(window->txtTempNotes->toPlainText(), QStringLiteral("You can write a short description about ZOKA Restolo."));
    QVERIFY(window->txtTempTitel->isEnabled());
    // Lead time and sound stay disabled because the notification pop-up is at 0;
    // notificationDecidesLeadTimeAndSound has the full rule.
    QVERIFY(!window->popTempTime->isEnabled());
    QVERIFY(!window->popTempSound->isEnabled());

    const qint64 id = storedIds(db()).value(0);
    QCOMPARE(stored(db(), id, "hours"), QStringLiteral("integer 0"));
    QCOMPARE(stored(db(), id, "minutes"), QStringLiteral("integer 10"));
    QCOMPARE(stored(db(), id, "notes"), QStringLiteral("text You can write a short description about ZOKA Restolo."));
    QCOMPARE(menuTitles(app()), QStringList{"ZOKA Restolo"});
    QVERIFY(app()->items.at(3)->isEnabled());
    // Menu items carry 1000 plus the row id as their tag, and index 4 holds the first template
    // entry; a row with id 1 would give tag 1001.
    QCOMPARE(qobject_cast<ZOKANSMenuItem*>(app()->items.at(4))->tag(), int(1000 + id));
}

// Each row holds text that would break naive quoting or markup: apostrophes, quotes, entities,
// tags, non-ASCII, newlines, SQL fragments and empty strings. Each must come back unchanged from
// the file, the list, the menu and a reopened window.
void TestTemplates::textsRoundTrip_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("notes");
    QTest::newRow("apostrophes") << "Peter's nap" << "Don't forget the kettle's on";
    QTest::newRow("double quotes") << "\"Quoted\"" << "say \"bye\"";
    QTest::newRow("ampersand") << "Tom & Jerry" << "&amp; stays &amp;";
    QTest::newRow("markup") << "<b>bold</b>" << "<i>not italic</i> <br> <script>x</script>";
    QTest::newRow("non-ASCII") << "Mittagsschläfchen 😴" << "Ünïcødé: 日本語, Ελληνικά";
    QTest::newRow("several lines") << "Lines" << "first\nsecond\n\nfourth";
    // If the title were spliced into a statement this would drop the table; the check that two ids
    // remain shows it did not.
    QTest::newRow("SQL in the text") << "x'); DROP TABLE quorlin_templates; --" << "' OR '1'='1";
    QTest::newRow("empty") << "" << "";
}

void TestTemplates::textsRoundTrip()
{
    QFETCH(QString, title);
    QFETCH(QString, notes);
    // Two rows, so the edit of the first can be shown to leave the second alone; fields left out
    // of the initialisers take TemplateRow's defaults.
    PrefWindow* window = open({{.titel = "first"}, {.titel = "second"}});
    window->txtTempTitel->setText(title);
    window->txtTempNotes->setPlainText(notes);
    // Writes the editor's fields into the selected row, which is row 0 right after opening.
    Templates::updateTemplate(window->selectedRow);

    const qint64 id = storedIds(db()).value(0);
    QCOMPARE(storedIds(db()).size(), 2);
    QCOMPARE(stored(db(), id, "titel"), QStringLiteral("text ") + title);
    QCOMPARE(stored(db(), id, "notes"), QStringLiteral("text ") + notes);
    QCOMPARE(listRows(window), QStringList({title, "second"}));
    QCOMPARE(window->txtTempTitel->text(), title);
    QCOMPARE(window->txtTempNotes->toPlainText(), notes);
    QCOMPARE(menuTitles(app()), QStringList({title, "second"}));
    auto* entry = qobject_cast<ZOKANSMenuItem*>(app()->items.at(4));
    // A template's notes become the tooltip of its status-menu entry.
    QCOMPARE(entry->toolTip(), notes);

    // And back from the file on the next opening of the window.
    window->close();
    // The old window must be gone, so instance() builds a new one that loads the texts from the
    // database instead of reusing the widgets.
    flushDeferredDeletes();
    window = PrefWindow::instance();
    QCOMPARE(window->txtTempTitel->text(), title);
    QCOMPARE(window->txtTempNotes->toPlainText(), notes);
}

// Columns: the text typed into hours, its stored form, what the field shows after the save, and
// the hours used when the template is started. For example, "05" is stored as integer 5 and shown
// as "5", while an emptied field is stored as empty text and starts as 0 hours.
void TestTemplates::savedFieldsAreStoredAsTheyStand_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("storedHours");
    QTest::addColumn<QString>("shownHours");
    QTest::addColumn<int>("startedHours");
    QTest::newRow("plain number") << "7" << "integer 7" << "7" << 7;
    QTest::newRow("leading zero") << "05" << "integer 5" << "5" << 5;
    QTest::newRow("largest") << "9999" << "integer 9999" << "9999" << 9999;
    QTest::newRow("emptied field") << "" << "text " << "" << 0;
}

void TestTemplates::savedFieldsAreStoredAsTheyStand()
{
    QFETCH(QString, hours);
    QFETCH(QString, storedHours);
    QFETCH(QString, shownHours);
    QFETCH(int, startedHours);
    PrefWindow* window = open({{.hours = 1, .minutes = 5}});
    window->txtTempHours->setText(hours);
    window->txtTempMinutes->setText(QStringLiteral("09"));
    window->popTempType->setCurrentIndex(3);
    window->popTempNotification->setCurrentIndex(3);
    // Sound index 12 is the entry shown as "Submarine", as checked below.
    window->popTempSound->setCurrentIndex(12);
    window->popTempTime->setCurrentIndex(5);
    Templates::updateTemplate(0);

    const qint64 id = storedIds(db()).value(0);
    QCOMPARE(stored(db(), id, "hours"), storedHours);
    QCOMPARE(stored(db(), id, "minutes"), QStringLiteral("integer 9"));
    QCOMPARE(stored(db(), id, "type"), QStringLiteral("integer 3"));
    QCOMPARE(stored(db(), id, "notification"), QStringLiteral("integer 3"));
    QCOMPARE(stored(db(), id, "notification_sound"), QStringLiteral("integer 12"));
    QCOMPARE(stored(db(), id, "notification_time"), QStringLiteral("integer 5"));
    // After the save the editor shows the stored form, so "09" comes back as "9".
    QCOMPARE(window->txtTempHours->text(), shownHours);
    QCOMPARE(window->txtTempMinutes->text(), QStringLiteral("9"));
    QCOMPARE(window->popTempSound->currentText(), QStringLiteral("Submarine"));

    // A start from the status menu reads an emptied field as 0 hours.
    qobject_cast<ZOKANSMenuItem*>(app()->items.at(4))->trigger();
    QCOMPARE(m_app->get("running_hours"), startedHours);
    QCOMPARE(m_app->get("running_minutes"), 9);
    // Sets the timer back to mode 0 once the started run has been checked.
    app()->QuorlinTimer->setMode(0);
}

// Selection moves to the row before the removed one, or stays at row 0: removing row 0 of A, B, C
// shows B at row 0; removing row 1 shows A at row 0; removing row 2 shows B at row 1.
void TestTemplates::removeShowsTheNeighbour_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::newRow("first") << 0 << 0 << "B" << QStringList{"B", "C"};
    QTest::newRow("middle") << 1 << 0 << "A" << QStringList{"A", "C"};
    QTest::newRow("last") << 2 << 1 << "B" << QStringList{"A", "B"};
}

void TestTemplates::removeShowsTheNeighbour()
{
    QFETCH(int, selected);
    QFETCH(int, selectedAfter);
    QFETCH(QString, shown);
    QFETCH(QStringList, rowsAfter);
    PrefWindow* window = open({{.titel = "A"}, {.titel = "B"}, {.titel = "C"}});
    clickRow(window, selected);
    QTRY_COMPARE(window->selectedRow, selected);

    // A QPointer becomes null if the menu is deleted, so the comparison below fails on a rebuilt
    // menu instead of comparing a dangling pointer.
    const QPointer<QMenu> before = app()->statusMenu;
    window->ActionBar1_RemoveButtonPressed();
    QCOMPARE(listRows(window), rowsAfter);
    QCOMPARE(window->selectedRow, selectedAfter);
    QCOMPARE(window->TemplateList->currentRow(), selectedAfter);
    QCOMPARE(window->txtTempTitel->text(), shown);
    QCOMPARE(menuTitles(app()), rowsAfter);
    // Only the removed template's entry goes: the menu shown stays.
    QCOMPARE(app()->statusMenu, before.data());
    QCOMPARE(storedIds(db()).size(), 2);
}

// Removing the last template clears and disables the editor, disables item 3 and brings the items
// count back to 57.
void TestTemplates::removeTheOnlyTemplate()
{
    PrefWindow* window = open({{.notes = "n", .titel = "only"}});
    window->ActionBar1_RemoveButtonPressed();
    QCOMPARE(window->TemplateList->count(), 0);
    QCOMPARE(window->txtTempTitel->text(), QString());
    QCOMPARE(window->txtTempNotes->toPlainText(), QString());
    QVERIFY(!window->txtTempTitel->isEnabled());
    QVERIFY(!window->popTempNotification->isEnabled());
    QVERIFY(!app()->items.at(3)->isEnabled());
    QCOMPARE(app()->items.size(), 57);
    // Pressing remove on the empty list changes nothing.
    const QPointer<QMenu> before = app()->statusMenu;
    window->ActionBar1_RemoveButtonPressed();
    QCOMPARE(app()->statusMenu, before.data());
}

// Three operations times three rows that name no template (before the start, one past the end of
// two rows, far beyond) give nine data rows.
void TestTemplates::rowsThatNameNoTemplateDoNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("row");
    for (const char* operation : {"remove", "update", "select"}) {
        QTest::addRow("%s -1", operation) << operation << -1;
        QTest::addRow("%s past the end", operation) << operation << 2;
        QTest::addRow("%s far away", operation) << operation << 1000000;
    }
}

void TestTemplates::rowsThatNameNoTemplateDoNothing()
{
    QFETCH(QString, operation);
    QFETCH(int, row);
    PrefWindow* window = open({{.titel = "A"}, {.titel = "B"}});
    // Editing before the call lets the check below show that an invalid row also did not write the
    // editor into row 0.
    window->txtTempTitel->setText(QStringLiteral("edited"));
    const QPointer<QMenu> before = app()->statusMenu;
    const QList<qint64> ids = storedIds(db());

    if (operation == "remove")
        Templates::removeItem(row);
    else if (operation == "update")
        Templates::updateTemplate(row);
    else
        Templates::selectSingleTemplate(row);

    // Same ids and title "A" still stored, even though the editor shows "edited".
    QCOMPARE(storedIds(db()), ids);
    QCOMPARE(stored(db(), ids[0], "titel"), QStringLiteral("text A"));
    // The edit renamed its row at once; the operation changed nothing after it.
    QCOMPARE(listRows(window), QStringList({"edited", "B"}));
    QCOMPARE(window->txtTempTitel->text(), QStringLiteral("edited"));
    QCOMPARE(app()->statusMenu, before.data());
}

// The second add is selected, so the remove deletes the newest id; the next add must get a larger
// id than the removed one.
void TestTemplates::removedIdsAreNeverReused()
{
    PrefWindow* window = open();
    window->ActionBar1_AddButtonPressed();
    window->ActionBar1_AddButtonPressed();
    const qint64 removed = storedIds(db()).last();
    window->ActionBar1_RemoveButtonPressed();
    window->ActionBar1_AddButtonPressed();
    const QList<qint64> ids = storedIds(db());
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.last() > removed);
    // The new template is appended at row 1 and selected, and its menu entry at index 5 carries
    // 1000 plus the new id.
    QCOMPARE(window->selectedRow, 1);
    QCOMPARE(qobject_cast<ZOKANSMenuItem*>(app()->items.at(5))->tag(), int(1000 + ids.last()));
}

// Lead time is enabled only from index 2 up, and sound only at index 3.
void TestTemplates::notificationDecidesLeadTimeAndSound_data()
{
    QTest::addColumn<int>("notification");
    QTest::addColumn<int>("shown");  // the row the pop-up shows for the stored value
    QTest::addColumn<bool>("leadTime");
    QTest::addColumn<bool>("sound");
    QTest::newRow("none") << 0 << 0 << false << false;
    // The separator's place names no entry: the pop-up shows the first, None.
    QTest::newRow("separator row") << 1 << 0 << false << false;
    QTest::newRow("notification") << 2 << 2 << true << false;
    QTest::newRow("notification and sound") << 3 << 3 << true << true;
}

void TestTemplates::notificationDecidesLeadTimeAndSound()
{
    QFETCH(int, notification);
    QFETCH(int, shown);
    QFETCH(bool, leadTime);
    QFETCH(bool, sound);
    // Row 0 keeps notification 0; row 1 carries the value under test and sound 5, which shows as
    // "Glass" whether or not the pop-up is enabled.
    PrefWindow* window = open({{.titel = "first", .notificationTime = 2}, {.notification = notification, .sound = 5}});
    clickRow(window, 1);
    QTRY_COMPARE(window->selectedRow, 1);
    QCOMPARE(window->popTempNotification->currentIndex(), shown);
    QCOMPARE(window->popTempTime->isEnabled(), leadTime);
    QCOMPARE(window->popTempSound->isEnabled(), sound);
    QCOMPARE(window->popTempSound->currentText(), QStringLiteral("Glass"));

    // Choosing in the pop-up follows the same rule; the separator row leaves row 0's states as they are.
    clickRow(window, 0);
    QTRY_COMPARE(window->selectedRow, 0);
    window->popTempNotification->setCurrentIndex(notification);
    QCOMPARE(window->popTempTime->isEnabled(), notification >= 2);
    QCOMPARE(window->popTempSound->isEnabled(), sound);
}

void TestTemplates::clickingAnotherRowSavesFirst()
{
    PrefWindow* window = open({{.titel = "A"}, {.titel = "B"}});
    // keyClicks appends at the cursor, so "2" turns "A" into "A2".
    QTest::keyClicks(window->txtTempTitel, QStringLiteral("2"));
    // Cleared first so the field ends up "45" rather than having it appended.
    window->txtTempMinutes->clear();
    QTest::keyClicks(window->txtTempMinutes, QStringLiteral("45"));
    // Selecting another row must first save the edited row into the database, the list and the
    // menu, and only then load B into the editor.
    clickRow(window, 1);
    QTRY_COMPARE(window->selectedRow, 1);

    const QList<qint64> ids = storedIds(db());
    QCOMPARE(stored(db(), ids[0], "titel"), QStringLiteral("text A2"));
    QCOMPARE(stored(db(), ids[0], "minutes"), QStringLiteral("integer 45"));
    QCOMPARE(listRows(window), QStringList({"A2", "B"}));
    QCOMPARE(menuTitles(app()), QStringList({"A2", "B"}));
    QCOMPARE(window->txtTempTitel->text(), QStringLiteral("B"));
    QCOMPARE(window->TemplateList->currentRow(), 1);
}

void TestTemplates::typingRenamesOnlyTheSelectedRow()
{
    PrefWindow* window = open({{.titel = "A"}, {.titel = "B"}, {.titel = "C"}});
    clickRow(window, 2);
    QTRY_COMPARE(window->selectedRow, 2);
    // Typing reaches the field only when the window is active and the title field has focus;
    // edittextField is expected to become set once it does.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->txtTempTitel->setFocus();
    QTRY_VERIFY(window->edittextField);
    QTest::keyClicks(window->txtTempTitel, QStringLiteral("!"));
    QCOMPARE(listRows(window), QStringList({"A", "B", "C!"}));

    // With the focus still in the title field, the store's own writes rename nothing.
    window->ActionBar1_AddButtonPressed();
    QCOMPARE(listRows(window), QStringList({"A", "B", "C!", "ZOKA Restolo"}));
    window->ActionBar1_RemoveButtonPressed();
    QCOMPARE(listRows(window), QStringList({"A", "B", "C!"}));
    QCOMPARE(menuTitles(app()), QStringList({"A", "B", "C!"}));
}

void TestTemplates::rowOutsideTheEditorsRangesLoads()
{
    // Every column is outside what the editor can show: negative hours and lead time, 75 minutes,
    // and pop-up indexes beyond their lists.
    PrefWindow* window = open({{.hours = -3, .minutes = 75, .type = 9, .notification = 7, .sound = 99,
                                .titel = "odd", .notificationTime = -2}});
    // The digit fields refuse what they could not hold; the pop-ups show their first row for what they
    // lack.
    QCOMPARE(window->txtTempTitel->text(), QStringLiteral("odd"));
    QCOMPARE(window->txtTempHours->text(), QString());
    QCOMPARE(window->txtTempMinutes->text(), QString());
    QCOMPARE(window->popTempType->currentIndex(), 0);
    QCOMPARE(window->popTempNotification->currentIndex(), 0);
    QCOMPARE(window->popTempSound->currentIndex(), 0);
    QCOMPARE(window->popTempTime->currentIndex(), 0);
    // Saving the row as the editor shows it keeps the title "odd" in the list.
    Templates::updateTemplate(0);
    QCOMPARE(listRows(window), QStringList{"odd"});
}

void TestTemplates::closingSavesTheEditor()
{
    PrefWindow* window = open({{.titel = "A"}});
    // Cleared first so the typed text replaces "A" instead of extending it.
    window->txtTempTitel->clear();
    QTest::keyClicks(window->txtTempTitel, QStringLiteral("kept"));
    // Closing must save the edited title; after the deferred deletes, no window is left.
    window->close();
    flushDeferredDeletes();
    QCOMPARE(PrefWindow::existing(), nullptr);
    QCOMPARE(stored(db(), storedIds(db()).value(0), "titel"), QStringLiteral("text kept"));
    QCOMPARE(menuTitles(app()), QStringList{"kept"});
}

// Three rows the editor cannot show as stored: a 40000-character title, values outside its ranges,
// and hours beyond four digits. Written back from the editor, each would come back changed.
void TestTemplates::untouchedTemplatesAreNotWrittenBack_data()
{
    QTest::addColumn<TemplateRow>("row");
    QTest::newRow("title longer than the field holds") << TemplateRow{.titel = QString(40000, QLatin1Char('t'))};
    QTest::newRow("values outside the editor's ranges")
        << TemplateRow{.hours = -3, .minutes = 75, .type = 9, .notification = 7, .sound = 99, .notificationTime = -2};
    QTest::newRow("hours past the field's four digits") << TemplateRow{.hours = 123456};
}

// Looking at a template, going to another and closing the window change no stored value.
void TestTemplates::untouchedTemplatesAreNotWrittenBack()
{
    QFETCH(TemplateRow, row);
    PrefWindow* window = open({row, {.titel = "B"}});
    // Collects every column of every row, plus the storage types of hours and type, so a value
    // rewritten as text with the same digits still counts as a change.
    const auto everything = [this] {
        QStringList values;
        auto rows = db().select(QStringLiteral("SELECT *, typeof(hours), typeof(type) FROM quorlin_templates"));
        while (rows && rows->next())
            for (int column = 0; column < rows->columnCount(); ++column)
                values.append(rows->text(column));
        return values;
    };
    const QStringList before = everything();
    // Visiting row 1, returning to row 0 and closing each cause a save, as the tests above show;
    // none of these saves may alter a value the user did not edit.
    QCOMPARE(window->selectedRow, 0);
    clickRow(window, 1);
    QTRY_COMPARE(window->selectedRow, 1);
    clickRow(window, 0);
    QTRY_COMPARE(window->selectedRow, 0);
    window->close();
    flushDeferredDeletes();
    QCOMPARE(everything(), before);
}

// Generates main(), which creates the application object and runs the slots; the .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestTemplates)
#include "tst_templates.moc"
