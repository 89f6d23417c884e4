#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The rows of one SELECT, read one at a time. Values convert the way SQLite converts them.
class SqliteQuery {
public:
    explicit SqliteQuery(sqlite3_stmt* statement);
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    // Moves to the next row; false at the end (or on an error, which is reported on stderr).
    bool next();
    int columnCount() const;
    QString columnName(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // True for an integer other than 0 or a text equal to "true" in any letter case.
    bool boolean(int column) const;
    bool isNull(int column) const;
    // True once next() has stopped on an error (a locked or damaged file) rather than at the end.
    bool failed() const { return m_failed; }

private:
    sqlite3_stmt* m_statement;
    bool m_failed = false;
};

// A connection to one SQLite file. Every value reaches SQLite as a bound parameter, never as SQL text.
// Failures are reported on stderr and in the results; nothing throws.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens the file; with createIfMissing a missing file is created, otherwise it must exist.
    bool open(const QString& path, bool createIfMissing);
    void close();
    // How long a statement waits for another connection's lock before it fails (2 s unless set).
    void setBusyTimeout(int ms);
    // Quiet: failures are kept in lastError() for the caller to say, not said on stderr here.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs one statement. Parameters bind in order: integers and Booleans as integers, doubles as reals,
    // null variants as NULL, everything else as text.
    bool execute(const QString& sql, const QList<QVariant>& params = {});
    // Runs one query; nullptr when it cannot be prepared.
    std::unique_ptr<SqliteQuery> select(const QString& sql, const QList<QVariant>& params = {});
    bool tableExists(const QString& table);
    // Runs the CREATE statement when the file has no table of that name (a file left empty by a full
    // disk, say). False when the table is still missing; a file that is no database is left as it is.
    bool ensureTable(const QString& table, const QString& createStatement);
    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastError() const { return m_lastError; }

private:
    sqlite3_stmt* prepare(const QString& sql, const QList<QVariant>& params);
    void reportError(const QString& what);

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_lastError;
    bool m_quiet = false;
};
