/*
 * Sets up one program run for preferences tests on a TestApp: an optional settings file is
 * written, then launch repeats the start-up steps the window depends on. open, closeWindow and
 * restart move the window and the run through their states. The reading methods report the
 * settings file and the status menu's template entries. The free functions drive the window
 * through its toolbar, page panel and pop-up menus as a user would.
 */
#include "support/PrefSession.h"
#include "app/App.h"
#include "core/Keys.h"
#include "core/Preferences.h"
#include "app/ZOKANSMenuItem.h"
#include "platform/StatusItem.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QtTest>

PrefSession::PrefSession(const QJsonObject& settings)
{
    // An empty object writes no file and leaves the folders as TestApp made them.
    if (!settings.isEmpty())
        writeTextFile(folders().preferencesFile(), QJsonDocument(settings).toJson());
    launch();
}

PrefSession::~PrefSession()
{
    closeWindow();
}

// What the start path does that the preferences window relies on.
void PrefSession::launch()
{
    Preferences::init();
    app()->statusItem = new StatusItem(app());
    app()->CreateMainMenu();
    Keys::initHotKey();
    Keys::registerHotKey();
}

PrefWindow* PrefSession::open()
{
    PrefWindow* window = PrefWindow::instance();
    window->Show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the preferences window did not come on screen");
    return window;
}

void PrefSession::closeWindow()
{
    if (PrefWindow* window = PrefWindow::existing())
        window->Close();
    // Deletions that closing queued are run now, not at some later turn of the event loop.
    flushDeferredDeletes();
}

void PrefSession::restart()
{
    closeWindow();
    m_app.restart();
    launch();
}

QByteArray PrefSession::settingsFileBytes() const
{
    return readFileBytes(folders().preferencesFile());
}

QJsonObject PrefSession::storedSettings() const
{
    // A missing or malformed file gives an empty object.
    return QJsonDocument::fromJson(settingsFileBytes()).object();
}

namespace {
QList<ZOKANSMenuItem*> templateEntries(class App* app)
{
    QList<ZOKANSMenuItem*> entries;
    for (QAction* action : std::as_const(app->items)) {
        auto* entry = qobject_cast<ZOKANSMenuItem*>(action);
        // Only entries tagged above 1000 count: tag 1001 is a template entry, 1000 is not. The
        // list keeps the order of app->items.
        if (entry && entry->tag() > 1000)
            entries.append(entry);
    }
    return entries;
}
} // namespace

QStringList PrefSession::menuTemplateTitles() const
{
    QStringList titles;
    for (ZOKANSMenuItem* entry : templateEntries(app()))
        titles.append(entry->Title());
    return titles;
}

QStringList PrefSession::menuTemplateNotes() const
{
    QStringList notes;
    for (ZOKANSMenuItem* entry : templateEntries(app()))
        notes.append(entry->toolTip());
    return notes;
}

void clickToolItem(PrefWindow* window, const char* name)
{
    QAction* item = window->PrefToolBar1->findChild<QAction*>(QLatin1String(name));
    // A missing item, or one with no button, warns and clicks nothing.
    QWidget* button = item ? window->PrefToolBar1->widgetForAction(item) : nullptr;
    if (!button) {
        qWarning("no toolbar item %s", name);
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

bool waitForSwitch(PrefWindow* window)
{
    // qWaitFor gives up after its default five seconds and then returns false.
    return QTest::qWaitFor([&] { return window->PagePanel1->isVisible(); });
}

bool waitForPage(PrefWindow* window, int page)
{
    return QTest::qWaitFor([&] { return window->PagePanel1->isVisible() && window->PagePanel1->currentIndex() == page; });
}

void chooseRow(QComboBox* menu, int row)
{
    // Through the open pop-up, so that the choice is the user's even when the row is already shown.
    menu->showPopup();
    QAbstractItemView* view = menu->view();
    view->setCurrentIndex(menu->model()->index(row, menu->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
}
