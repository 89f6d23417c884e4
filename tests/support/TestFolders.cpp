/*
 * Points the three XDG variables at folders inside one temporary directory for the fixture's
 * lifetime, and the destructor restores the saved values. The free functions are fixture helpers:
 * one writes plain files, one reads them, and one creates a record database from the fixed table
 * definition plus one insert statement.
 */
#include "support/TestFolders.h"
#include "platform/SqliteDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The old values are read in the initializer list, before the body overwrites them.
TestFolders::TestFolders()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
    , m_oldRuntime(qgetenv("XDG_RUNTIME_DIR"))
{
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    QDir().mkpath(runtimeDir());
    // The runtime folder is made readable, writable and searchable by its owner alone.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
}

TestFolders::~TestFolders()
{
    // A variable that was unset before comes back set to an empty value, because qgetenv returned
    // empty bytes for it.
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
}

void writeTextFile(const QString& path, const QByteArray& content)
{
    // Missing parent folders are made first, so a fixture can write deep paths in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure to open is silent; the test only notices when it reads the file back.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* const kRecordSchema =
    "CREATE TABLE [zoka_restolo] (restoloID integer PRIMARY KEY AUTOINCREMENT,hours integer DEFAULT 0,"
    "minutes integer DEFAULT 0,seconds integer DEFAULT 0,running_hours integer DEFAULT 0,"
    "running_minutes integer DEFAULT 0,running_seconds integer DEFAULT 0,type integer DEFAULT 0,"
    "isEnabled boolean DEFAULT false,hasNotification integer DEFAULT 0,notificationTime integer DEFAULT 0,"
    "is_user_template boolean DEFAULT false,template_sound text DEFAULT none,"
    "template_notification integer DEFAULT 0,template_time integer DEFAULT 0)";

bool writeRecordFile(const TestFolders& folders, const QString& insert)
{
    QDir().mkpath(folders.dataFolder());
    SqliteDb db;
    // Stops at the first step that fails: opening the file, creating the table, or running the
    // caller's insert.
    return db.open(folders.recordFile(), true) && db.execute(QString::fromLatin1(kRecordSchema)) && db.execute(insert);
}
