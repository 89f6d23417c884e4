#include "core/Templates.h"
#include "core/AppLang.h"
#include "core/AppState.h"
#include "platform/AppFolders.h"
#include "platform/QuitGuard.h"
#include "platform/SqliteDb.h"

#include <QFileInfo>
#include <limits>

namespace Templates {

QList<QVariantList> templateRecords;
QMap<qint32, QString> templateItems;

namespace {

SqliteDb* database()
{
    return AppState::current() ? AppState::current()->TemplateDB.get() : nullptr;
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

// The ids and titles again from the file (what getAllTemplates gives the list, without holding every
// row in memory).
void reloadItems()
{
    templateRecords.clear();
    templateItems.clear();
    SqliteDb* db = database();
    if (auto rows = db ? db->select(QStringLiteral("SELECT quorlin_id, titel FROM quorlin_templates")) : nullptr) {
        while (rows->next())
            templateItems.insert(keyOf(rows->integer(0)), rows->isNull(1) ? QString() : rows->text(1));
    }
}

// After a write that went through, the one template's title is read back from the file; after a failed
// write everything is read again. Announces the change: of that id, or of them all.
std::optional<qint64> reloadAfter(bool written, qint64 id)
{
    SqliteDb* db = database();
    auto rows = written && db && keyOf(id) == id
        ? db->select(QStringLiteral("SELECT titel FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(id)})
        : nullptr;
    std::optional<qint64> changed;
    if (!rows) {
        reloadItems();
    } else {
        templateRecords.clear();
        if (rows->next())
            templateItems.insert(keyOf(id), rows->isNull(0) ? QString() : rows->text(0));
        else
            templateItems.remove(keyOf(id));
        changed = id;
    }
    if (AppState* state = AppState::current()) {
        if (changed)
            Q_EMIT state->templateChanged(*changed);
        else
            Q_EMIT state->templatesChanged();
    }
    return changed;
}

// One write of the file: a save the quit guard lets finish, or names (what) should it have to cut it short.
bool write(const QString& what, const QString& sql, const QList<QVariant>& params)
{
    SqliteDb* db = database();
    if (!db)
        return false;
    const SaveUnderWay saving(
        QStringLiteral("%1 is not saved: its write to %2 was still under way.").arg(what, db->path()));
    return db->execute(sql, params);
}

QString named(const QString& title)
{
    return QStringLiteral("the template \u201c%1\u201d").arg(title.simplified());
}

} // namespace

QString textAt(const QVariantList& record, int column)
{
    return column < record.size() ? record.at(column).toString() : QString();
}

qint32 keyOf(qint64 value)
{
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value, qint64(std::numeric_limits<qint32>::max())));
}

qint32 integerAt(const QVariantList& record, int column)
{
    return column < record.size() ? keyOf(record.at(column).toLongLong()) : 0;
}

std::optional<qint32> idAt(qint32 row)
{
    if (row < 0 || row >= templateItems.size())
        return std::nullopt;
    return std::next(templateItems.cbegin(), row).key();
}

void getAllTemplates()
{
    query(QStringLiteral("SELECT * FROM quorlin_templates"));
    templateItems.clear();
    for (const QVariantList& record : std::as_const(templateRecords))
        templateItems.insert(integerAt(record, kId), textAt(record, kTitel));
}

std::optional<QVariantList> readTemplate(qint32 id)
{
    if (!query(QStringLiteral("SELECT * FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(id)})
        || templateRecords.isEmpty())
        return std::nullopt;
    return templateRecords.first();
}

std::optional<qint64> insertTemplate()
{
    const bool written = write(QStringLiteral("a new template"),
        QStringLiteral("INSERT INTO quorlin_templates (hours, minutes, type, notification, notification_sound, notes, "
                       "titel, notification_time) VALUES (0,10,0,0,0,?,?,0)"),
        {QVariant(AppLang::pref_template_note()), QVariant(AppLang::pref_template_titel())});
    return reloadAfter(written, written ? database()->lastInsertRowId() : 0);
}

std::optional<qint64> deleteTemplate(qint32 id)
{
    const bool written = write(QStringLiteral("the removal of ") + named(templateItems.value(id)),
        QStringLiteral("DELETE FROM quorlin_templates WHERE quorlin_id = ?"), {QVariant(id)});
    return reloadAfter(written, id);
}

std::optional<qint64> storeTemplate(qint32 id, const Fields& fields)
{
    // The digit fields' texts go in as typed: SQLite's integer affinity stores "05" as 5 and keeps an
    // emptied field as an empty text.
    const bool written = write(named(fields.titel),
        QStringLiteral("UPDATE quorlin_templates SET hours=?, minutes=?, type=?, notification=?, "
                       "notification_sound=?, notes=?, titel=?, notification_time=? WHERE quorlin_id=?"),
        {QVariant(fields.hours), QVariant(fields.minutes), QVariant(fields.type), QVariant(fields.notification),
         QVariant(fields.sound), QVariant(fields.notes), QVariant(fields.titel), QVariant(fields.notificationTime),
         QVariant(id)});
    return reloadAfter(written, id);
}

} // namespace Templates

void AppState::CreateQuorlinTemplateDB()
{
    prefFolder = AppFolders::applicationDataFolder();
    dbFile = prefFolder + QStringLiteral("/templates.sqlite");
    TemplateDB = std::make_unique<SqliteDb>();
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
