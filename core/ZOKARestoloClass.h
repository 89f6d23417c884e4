#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

class SqliteDb;

// The countdown record: one row of table zoka_restolo in "restolo.sqlite", held in memory as a map from
// column name to value. Everything reads and writes the map; the file is written only at quit.
class ZOKARestoloClass {
public:
    ZOKARestoloClass();
    ~ZOKARestoloClass();
    ZOKARestoloClass(const ZOKARestoloClass&) = delete;
    ZOKARestoloClass& operator=(const ZOKARestoloClass&) = delete;

    void setActualRestoloValue(const QString& name, const QString& value);
    void setActualRestoloValue(const QString& name, qint32 value);
    void setActualRestoloValue(const QString& name, bool value);
    // Keeps string literals from choosing the Boolean form.
    void setActualRestoloValue(const QString& name, const char* value) { setActualRestoloValue(name, QString::fromUtf8(value)); }

    void load();

    QString getActualRestoloValue(const QString& name, const QString& defaultValue) const;
    qint32 getActualRestoloValue(const QString& name, qint32 defaultValue) const;
    bool getActualRestoloValue(const QString& name, bool defaultValue) const;
    QString getActualRestoloValue(const QString& name, const char* defaultValue) const { return getActualRestoloValue(name, QString::fromUtf8(defaultValue)); }

    void updateActualQuorlinDB();

    // Writes the record as last set, switched off as a quit leaves it, through a connection of its own,
    // within budgetMs: for a thread other than the one that owns the record, when that one cannot get to
    // its own save. A save of the owner's under way is waited for, and what it wrote, or tried to write
    // and said why it could not, is not written again; a write of either always carries the record as
    // last set, so the one that lands last is the newest. False when nothing was written.
    static bool savePublished(int budgetMs);
    // Whether the owner of the record is inside its own write of it. From any thread.
    static bool saveUnderWay();

    // The file behind the record, for messages and tests.
    QString databasePath() const { return m_databaseFile; }

private:
    void save();
    // Hands a copy of the record to savePublished; copies share their data until the next change.
    void publish();

    std::unique_ptr<SqliteDb> ZOKARestoloDB;
    QString ZOKADatabaseFolder;
    QString m_databaseFile;
    QHash<QString, QVariant> ZOKARestoloItems;
    // What the last write tried to store, whether it went through or not.
    QList<QVariant> m_lastWritten;
};
