#include "support/TemplateRows.h"
#include "platform/SqliteDb.h"

#include <QVariant>

bool insertTemplate(SqliteDb& db, const TemplateRow& row)
{
    return db.execute(QStringLiteral("INSERT INTO quorlin_templates (quorlin_id, hours, minutes, type, notification, "
                                     "notification_sound, notes, titel, notification_time) "
                                     "VALUES (?,?,?,?,?,?,?,?,?)"),
                      {row.id ? QVariant(row.id) : QVariant(), QVariant(row.hours), QVariant(row.minutes),
                       QVariant(row.type), QVariant(row.notification), QVariant(row.sound), QVariant(row.notes),
                       QVariant(row.titel), QVariant(row.notificationTime)});
}
