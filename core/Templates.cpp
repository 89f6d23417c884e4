#include "core/Templates.h"
#include "core/App.h"
#include "core/AppLang.h"
#include "platform/AppFolders.h"
#include "platform/SqliteDb.h"
#include "mainwindow/MyTextField.h"
#include "preferences/PrefWindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <limits>
#include <optional>

namespace Templates {

QList<QVariantList> templateRecords;
QMap<qint32, QString> templateItems;

namespace {

// Column positions of table quorlin_templates, counted from 0 as the rows of templateRecords hold them.
enum Column { kId, kHours, kMinutes, kType, kNotification, kSound, kNotes, kTitel, kNotificationTime, kColumns };

SqliteDb* database()
{
    return App() ? App()->TemplateDB : nullptr;
}

// Runs a query and keeps its rows in templateRecords; false when the query gives no result at all.
bool query(const QString& sql, const QList<QVariant>& params = {})
{
    templateRecords.clear();
    SqliteDb* db = database();
    auto rows = db ? db->select(sql, params) : nullptr;
    if (!rows)
        return false;
    while (rows->next()) {
        QVariantList record;
        for (int column = 0; column < rows->columnCount(); ++column) {
            // Integer columns may hold text (an emptied hours field); keep text where SQLite has text.
            if (rows->isNull(column))
                record.append(QVariant());
            else if (column == kNotes || column == kTitel || column == kHours || column == kMinutes)
                record.append(rows->text(column));
            else
                record.append(rows->integer(column));
        }
        templateRecords.append(record);
    }
    return true;
}

QString textAt(const QVariantList& record, int column)
{
    return column < record.size() ? record.at(column).toString() : QString();
}

// A 64-bit integer as the nearest 32-bit one (the list's map keys ids so).
qint32 keyOf(qint64 value)
{
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value, qint64(std::numeric_limits<qint32>::max())));
}

// Read as integer the way SQLite reads a column as integer: a text that is no number gives 0.
qint32 integerAt(const QVariantList& record, int column)
{
    return column < record.size() ? keyOf(record.at(column).toLongLong()) : 0;
}

// The quorlin_id behind a row of the editor list, if the row names a template.
std::optional<qint32> idAt(qint32 row)
{
    if (row < 0 || row >= templateItems.size())
        return std::nullopt;
    return std::next(templateItems.cbegin(), row).key();
}

// Selecting from code runs none of the window's handlers.
void selectRow(PrefWindow* window, qint32 row)
{
    const QSignalBlocker blocker(window->TemplateList);
    window->TemplateList->setCurrentRow(row);
}

// After a change: the ids and titles again from the file (what getAllTemplates gives the list, without
// holding every row in memory; the editor's own query follows at once), and the list mended to match.
void reload()
{
    templateRecords.clear();
    templateItems.clear();
    SqliteDb* db = database();
    if (auto rows = db ? db->select(QStringLiteral("SELECT quorlin_id, titel FROM quorlin_templates")) : nullptr) {
        while (rows->next())
            templateItems.insert(keyOf(rows->integer(0)), rows->isNull(1) ? QString() : rows->text(1));
    }
    fillList();
}

// Only the entry of the template changed changes: the rest of the menu, and what the panel knows of
// it, stays. Without a known id every template entry is brought in line.
void rebuildStatusMenu(std::optional<qint64> changed)
{
    if (!App())
        return;
    if (changed)
        App()->UpdateUserTemplateEntry(*changed);
    else
        App()->UpdateUserTemplateMenu();
}

// After a write that went through, the one template's title is read back from the file and only its
// list row changes; after a failed write everything is read again. The id that changed, if known.
std::optional<qint64> reloadAfter(bool written, qint64 id)
{
    SqliteDb* db = database();
    auto rows = written && db && keyOf(id) == id
        ? db->select(QStringLiteral("SELECT titel FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(id)})
        : nullptr;
    if (!rows) {
        reload();
        return std::nullopt;
    }
    templateRecords.clear();
    const qint32 key = keyOf(id);
    const bool stored = rows->next();
    if (stored)
        templateItems.insert(key, rows->isNull(0) ? QString() : rows->text(0));
    else
        templateItems.remove(key);
    PrefWindow* window = PrefWindow::existing();
    if (!window)
        return id;
    QListWidget* list = window->TemplateList;
    const QSignalBlocker blocker(list);
    const int row = int(std::distance(templateItems.cbegin(), std::as_const(templateItems).lowerBound(key)));
    QListWidgetItem* item = list->item(row);
    const bool listed = item && item->data(Qt::UserRole) == QVariant(key);
    if (stored && listed && item->text() != templateItems.value(key))
        item->setText(templateItems.value(key));
    if (stored && !listed) {
        item = new QListWidgetItem(templateItems.value(key));
        item->setData(Qt::UserRole, key);
        list->insertItem(row, item);
    }
    if (!stored && listed)
        delete list->takeItem(row);
    return id;
}

} // namespace

void getAllTemplates()
{
    query(QStringLiteral("SELECT * FROM quorlin_templates"));
    templateItems.clear();
    for (const QVariantList& record : std::as_const(templateRecords))
        templateItems.insert(integerAt(record, kId), textAt(record, kTitel));
}

void fillList()
{
    PrefWindow* window = PrefWindow::existing();
    if (!window)
        return;
    QListWidget* list = window->TemplateList;
    const QSignalBlocker blocker(list);
    // Each row knows its template's id; rows and map go by ascending id, so walking both side by side
    // touches only the rows that came, went or were renamed (a list of thousands is not rebuilt).
    const auto idAtRow = [list](int row) {
        const QVariant id = list->item(row)->data(Qt::UserRole);
        return id.isValid() ? std::optional<qint32>(id.toInt()) : std::nullopt;
    };
    int row = 0;
    for (auto it = templateItems.cbegin(); it != templateItems.cend(); ++it, ++row) {
        while (row < list->count() && (!idAtRow(row) || *idAtRow(row) < it.key()))
            delete list->takeItem(row);
        if (row < list->count() && *idAtRow(row) == it.key()) {
            if (list->item(row)->text() != it.value())
                list->item(row)->setText(it.value());
            continue;
        }
        auto* item = new QListWidgetItem(it.value());
        item->setData(Qt::UserRole, it.key());
        list->insertItem(row, item);
    }
    while (list->count() > row)
        delete list->takeItem(row);
}

void selectSingleTemplate(qint32 row)
{
    const std::optional<qint32> id = idAt(row);
    PrefWindow* window = PrefWindow::existing();
    if (!id || !window)
        return;
    // A row deleted behind the program's back leaves the editor as it was.
    if (!query(QStringLiteral("SELECT * FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(*id)})
        || templateRecords.isEmpty())
        return;
    const QVariantList record = templateRecords.first();

    window->ActivateTemplateFields(true);
    window->txtTempTitel->setText(textAt(record, kTitel));
    window->popTempType->setCurrentIndex(integerAt(record, kType));
    window->txtTempHours->setText(textAt(record, kHours));
    window->txtTempMinutes->setText(textAt(record, kMinutes));
    window->popTempNotification->setCurrentIndex(integerAt(record, kNotification));
    window->popTempSound->setCurrentIndex(integerAt(record, kSound));
    window->txtTempNotes->setPlainText(textAt(record, kNotes));
    window->popTempTime->setCurrentIndex(integerAt(record, kNotificationTime));

    const qint32 notification = integerAt(record, kNotification);
    if (notification == 0) {
        window->popTempTime->setEnabled(false);
        window->popTempSound->setEnabled(false);
    } else {
        window->popTempTime->setEnabled(true);
    }
    window->popTempSound->setEnabled(notification == 3);
}

void addTemplate()
{
    SqliteDb* db = database();
    const bool written = db
        && db->execute(QStringLiteral("INSERT INTO quorlin_templates (hours, minutes, type, notification, "
                                      "notification_sound, notes, titel, notification_time) "
                                      "VALUES (0,10,0,0,0,?,?,0)"),
                       {QVariant(AppLang::pref_template_note()), QVariant(AppLang::pref_template_titel())});
    const std::optional<qint64> changed = reloadAfter(written, written ? db->lastInsertRowId() : 0);
    PrefWindow* window = PrefWindow::existing();
    if (window && window->TemplateList->count() > 0) {
        const qint32 last = window->TemplateList->count() - 1;
        selectRow(window, last);
        selectSingleTemplate(last);
    }
    rebuildStatusMenu(changed);
}

void removeItem(qint32 row)
{
    const std::optional<qint32> id = idAt(row);
    if (!id)
        return;
    SqliteDb* db = database();
    const bool written =
        db && db->execute(QStringLiteral("DELETE FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(*id)});
    const std::optional<qint64> changed = reloadAfter(written, *id);
    if (PrefWindow* window = PrefWindow::existing()) {
        if (window->TemplateList->count() == 0) {
            window->ActivateTemplateFields(false);
        } else if (window->selectedRow == 0) {
            selectRow(window, 0);
            selectSingleTemplate(0);
        } else {
            const qint32 previous = window->selectedRow - 1;
            selectRow(window, previous);
            selectSingleTemplate(previous);
            window->selectedRow = previous;
        }
    }
    rebuildStatusMenu(changed);
}

void updateTemplate(qint32 row)
{
    const std::optional<qint32> id = idAt(row);
    PrefWindow* window = PrefWindow::existing();
    if (!id || !window)
        return;
    // The digit fields' texts go in as typed: SQLite's integer affinity stores "05" as 5 and keeps an
    // emptied field as an empty text.
    SqliteDb* db = database();
    const bool written = db
        && db->execute(QStringLiteral("UPDATE quorlin_templates SET hours=?, minutes=?, type=?, notification=?, "
                                   "notification_sound=?, notes=?, titel=?, notification_time=? "
                                   "WHERE quorlin_id=?"),
                    {QVariant(window->txtTempHours->text()), QVariant(window->txtTempMinutes->text()),
                     QVariant(window->popTempType->currentIndex()),
                     QVariant(window->popTempNotification->currentIndex()),
                     QVariant(window->popTempSound->currentIndex()), QVariant(window->txtTempNotes->toPlainText()),
                     QVariant(window->txtTempTitel->text()), QVariant(window->popTempTime->currentIndex()),
                     QVariant(*id)});
    const std::optional<qint64> changed = reloadAfter(written, *id);
    selectRow(window, window->selectedRow);
    selectSingleTemplate(window->selectedRow);
    rebuildStatusMenu(changed);
}

} // namespace Templates

void App::CreateQuorlinTemplateDB()
{
    prefFolder = AppFolders::applicationDataFolder();
    dbFile = prefFolder + QStringLiteral("/templates.sqlite");
    delete TemplateDB;
    TemplateDB = new SqliteDb();
    if (!AppFolders::ensurePrivateFolder(prefFolder))
        return;
    // The table is made whenever it is missing: a first start on a full disk can leave an empty file
    // behind, and without the table no later start could keep a template.
    if (TemplateDB->open(dbFile, !QFileInfo::exists(dbFile)))
        TemplateDB->ensureTable(QStringLiteral("quorlin_templates"),
            QStringLiteral("CREATE TABLE [quorlin_templates] (quorlin_id integer PRIMARY KEY AUTOINCREMENT,"
                           "hours integer,minutes integer,type integer,notification integer,"
                           "notification_sound integer,notes text,titel text,notification_time integer)"));
}
