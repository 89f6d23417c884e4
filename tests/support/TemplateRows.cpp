/*
 * Fixture helpers that write and read the quorlin_templates table directly through SqliteDb.
 * insertTemplate binds all nine columns in one statement, while stored() and storedIds() read the
 * values back for tests to compare.
 */
#include "support/TemplateRows.h"
#include "platform/SqliteDb.h"

#include <QVariant>

bool insertTemplate(SqliteDb& db, const TemplateRow& row)
{
    // An id of 0 binds a null quorlin_id, which the autoincrement key replaces with a new id; any
    // other id is stored as given.
    return db.execute(QStringLiteral("INSERT INTO quorlin_templates (quorlin_id, hours, minutes, type, notification, "
                                     "notification_sound, notes, titel, notification_time) "
                                     "VALUES (?,?,?,?,?,?,?,?,?)"),
                      {row.id ? QVariant(row.id) : QVariant(), QVariant(row.hours), QVariant(row.minutes),
                       QVariant(row.type), QVariant(row.notification), QVariant(row.sound), QVariant(row.notes),
                       QVariant(row.titel), QVariant(row.notificationTime)});
}

const char* const kCreateStatement =
    "CREATE TABLE [quorlin_templates] (quorlin_id integer PRIMARY KEY AUTOINCREMENT,hours integer,minutes integer,"
    "type integer,notification integer,notification_sound integer,notes text,titel text,notification_time integer)";

QString stored(SqliteDb& db, qint64 id, const QString& column)
{
    // The column name is pasted into the SQL text rather than bound, since a column cannot be a
    // parameter; for example, minutes holding 10 gives "integer 10".
    auto row = db.select(QStringLiteral("SELECT typeof(%1), %1 FROM quorlin_templates WHERE quorlin_id = ?").arg(column),
                         {QVariant(id)});
    // A failed query and a missing id both give "no row".
    if (!row || !row->next())
        return QStringLiteral("no row");
    return row->text(0) + QLatin1Char(' ') + row->text(1);
}

QList<qint64> storedIds(SqliteDb& db)
{
    QList<qint64> ids;
    auto rows = db.select(QStringLiteral("SELECT quorlin_id FROM quorlin_templates ORDER BY quorlin_id"));
    // A failed select leaves the list empty.
    while (rows && rows->next())
        ids.append(rows->integer(0));
    return ids;
}
