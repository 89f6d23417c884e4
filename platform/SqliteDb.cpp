/*
 * Wraps the SQLite C interface. SqliteDb owns one connection; prepare compiles a statement and
 * binds its parameters, execute steps it once and finalizes it, and select hands it to a
 * SqliteQuery that owns it from then on and finalizes it when destroyed. Connection errors go to
 * m_lastError and, unless quiet, to stderr; a query's read error is flagged in m_failed so an
 * empty result can be told from a failed one, which ensureTable relies on before creating a table.
 */
#include "platform/SqliteDb.h"
#include "platform/TextEquality.h"
#include "platform/ErrorOutput.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

SqliteQuery::SqliteQuery(sqlite3_stmt* statement)
    : m_statement(statement)
{
}

SqliteQuery::~SqliteQuery()
{
    sqlite3_finalize(m_statement);
}

bool SqliteQuery::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the normal end; any other code (a busy or damaged file) sets failed().
    if (rc != SQLITE_DONE) {
        m_failed = true;
        ErrorOutput::say(QStringLiteral("database read failed: %1")
                             .arg(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)))));
    }
    return false;
}

int SqliteQuery::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QString SqliteQuery::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

qint64 SqliteQuery::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteQuery::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteQuery::text(int column) const
{
    // SQLite returns null for a NULL column, which becomes a null QString; the byte count is read
    // after the text so it matches the converted value.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
}

bool SqliteQuery::boolean(int column) const
{
    // Numbers are compared as doubles, so 2 and 0.5 are true and 0.0 false; NULL and blobs are
    // false.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column) != 0.0;
    case SQLITE_TEXT:
        return textEquals(text(column), QStringLiteral("true"));
    default:
        return false;
    }
}

bool SqliteQuery::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqliteDb::~SqliteDb()
{
    close();
}

bool SqliteDb::open(const QString& path, bool createIfMissing)
{
    // Opening again closes the earlier connection first; m_path is set before the attempt so an
    // error names the new file.
    close();
    m_path = path;
    const int flags = SQLITE_OPEN_READWRITE | (createIfMissing ? SQLITE_OPEN_CREATE : 0);
    // Sampled before opening, because SQLITE_OPEN_CREATE makes the file; only a file made by this
    // call gets owner-only permissions.
    const bool existed = QFileInfo::exists(path);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    // A file made here is the user's alone (SQLite gives its journal the same mode).
    if (rc == SQLITE_OK && !existed)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // reportError reads the message from the handle SQLite gave back before that handle is closed.
    if (rc != SQLITE_OK) {
        reportError(QStringLiteral("cannot open"));
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    return true;
}

void SqliteDb::setBusyTimeout(int ms)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void SqliteDb::close()
{
    if (m_db) {
        // sqlite3_close_v2 defers the real close while statements held by SqliteQuery objects are
        // still unfinalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDb::reportError(const QString& what)
{
    m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
    if (!m_quiet)
        ErrorOutput::say(QStringLiteral("%1: %2: %3").arg(m_path, what, m_lastError));
}

sqlite3_stmt* SqliteDb::prepare(const QString& sql, const QList<QVariant>& params)
{
    if (!m_db) {
        m_lastError = QStringLiteral("not open");
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // A length of -1 reads to the terminating NUL; the tail is ignored, so only the first
    // statement of a multi-statement string is compiled.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        reportError(QStringLiteral("cannot prepare statement"));
        sqlite3_finalize(statement);
        return nullptr;
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& value = params.at(i);
        // SQLite numbers parameters from 1, so params[0] binds to index 1; a Bool binds as 0 or 1.
        const int index = i + 1;
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, value.toDouble());
            break;
        default:
            if (value.isNull()) {
                sqlite3_bind_null(statement, index);
            } else {
                const QByteArray text = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is destroyed at the end
                // of this block.
                sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT);
            }
        }
    }
    return statement;
}

bool SqliteDb::execute(const QString& sql, const QList<QVariant>& params)
{
    sqlite3_stmt* statement = prepare(sql, params);
    if (!statement)
        return false;
    const int rc = sqlite3_step(statement);
    // SQLITE_ROW counts as success, so a statement that yields rows passes, though only its first
    // row is stepped.
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok)
        reportError(QStringLiteral("statement failed"));
    sqlite3_finalize(statement);
    return ok;
}

std::unique_ptr<SqliteQuery> SqliteDb::select(const QString& sql, const QList<QVariant>& params)
{
    sqlite3_stmt* statement = prepare(sql, params);
    if (!statement)
        return nullptr;
    return std::make_unique<SqliteQuery>(statement);
}

bool SqliteDb::tableExists(const QString& table)
{
    auto query = select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {table});
    return query && query->next();
}

bool SqliteDb::ensureTable(const QString& table, const QString& createStatement)
{
    auto query = select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {table});
    if (!query)
        return false;
    if (query->next())
        return true;
    // A read error from sqlite_master, as for a file that is no database, stops here without
    // running the CREATE.
    if (query->failed())
        return false;
    // The SELECT is finalized first so no statement of this connection stays open while the CREATE
    // runs.
    query.reset();
    return execute(createStatement);
}

qint64 SqliteDb::lastInsertRowId() const
{
    // Without a connection both counters read 0.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDb::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}
