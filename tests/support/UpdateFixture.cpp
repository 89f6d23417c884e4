/*
 * Sets up an update test: preferences are initialised, the updater engine is connected to the app,
 * and TMPDIR points at a private folder. Teardown closes any update window and restores TMPDIR.
 * MessageLog swaps message-box answering for recording of the texts.
 */
#include "support/UpdateFixture.h"
#include "support/TestApp.h"

#include "app/App.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "update/UpdateWindow.h"

UpdateFixture::UpdateFixture()
{
    Preferences::init();
    App::connectUpdaterEngine();
    m_oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_tmp.path().toUtf8());
}

UpdateFixture::~UpdateFixture()
{
    // Members are destroyed after this body, so the window closes while the folders and the
    // temporary directory still exist.
    closeUpdateWindow();
    qputenv("TMPDIR", m_oldTmp);
}

void closeUpdateWindow()
{
    if (UpdateWindow* window = UpdateWindow::existing())
        window->close();
    // Runs the pending deletion that close() leaves behind.
    flushDeferredDeletes();
}

MessageLog::MessageLog()
{
    MessageDialog::setAnswerer([this](QMessageBox& box) {
        texts.append(box.text());
        return nullptr;
    });
}

MessageLog::~MessageLog()
{
    MessageDialog::setAnswerer({});
}
