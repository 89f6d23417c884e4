#pragma once
#include "support/TestFolders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One update test case: fresh folders and preferences, and a TMPDIR of its own for the installers it
// downloads. Ending it closes the update window first, so nothing of it outlives the folders.
class UpdateFixture {
public:
    UpdateFixture();
    ~UpdateFixture();
    UpdateFixture(const UpdateFixture&) = delete;
    UpdateFixture& operator=(const UpdateFixture&) = delete;

    const TestFolders& folders() const { return m_folders; }
    QString tmpPath() const { return m_tmp.path(); }

private:
    TestFolders m_folders;
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

// Closes the update window, if one is open, and lets it go.
void closeUpdateWindow();

// Collects the texts of the message boxes the program shows while it lives, answering none of them.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    QStringList texts;
};
