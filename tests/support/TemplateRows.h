#pragma once
#include <QList>
#include <QString>

class SqliteDb;

// One row of quorlin_templates as a fixture writes it.
struct TemplateRow {
    qint64 id = 0;
    qint64 hours = 0;
    qint64 minutes = 10;
    qint64 type = 0;
    qint64 notification = 0;
    qint64 sound = 0;
    QString notes;
    QString titel = QStringLiteral("ZOKA Restolo");
    qint64 notificationTime = 0;
};

// Inserts the row into the templates table of the database (id 0 lets SQLite choose it).
bool insertTemplate(SqliteDb& db, const TemplateRow& row);

// The statement that makes the table, as the program writes it.
extern const char* const kCreateStatement;

// Column values as SQLite holds them, with their storage class: "integer 5", "text ".
QString stored(SqliteDb& db, qint64 id, const QString& column);
// Every quorlin_id, ascending.
QList<qint64> storedIds(SqliteDb& db);
