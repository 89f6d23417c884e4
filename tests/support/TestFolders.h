#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Fresh XDG config, data and runtime folders for one test case; the previous values come back when it ends.
class TestFolders {
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    QString root() const { return m_dir.path(); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }
    // The program's own folders and files inside them.
    QString dataFolder() const { return dataHome() + QStringLiteral("/com.tarnwick.restolo"); }
    QString configFolder() const { return configHome() + QStringLiteral("/com.tarnwick.restolo"); }
    QString preferencesFile() const { return configFolder() + QStringLiteral("/preferences.json"); }
    QString recordFile() const { return dataFolder() + QStringLiteral("/restolo.sqlite"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData, m_oldRuntime;
};

// The record's table as the program has always stored it: fixtures start from it, and a record the
// program writes must still have it.
extern const char* const kRecordSchema;
// A record file (the folder made if missing) holding that table and what the insert statement adds;
// false when it cannot be written.
bool writeRecordFile(const TestFolders& folders, const QString& insert);

// Small file helpers for fixtures.
void writeTextFile(const QString& path, const QByteArray& content);
QByteArray readFileBytes(const QString& path);
