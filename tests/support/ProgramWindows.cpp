/*
 * Builds the table of program windows that tests run over; each entry pairs a row name with a
 * lambda that opens one window in a chosen state and returns it once exposed. addProgramWindowRows
 * turns the table into QtTest data rows whose "window" column is the index into programWindows(),
 * so a test fetches the same list again and calls open on that entry. Every lambda ends in
 * shown(), and the preferences and service-center entries reach it through their own page-choosing
 * helpers.
 */
#include "support/ProgramWindows.h"
#include "support/PrefSession.h"

#include "controls/DisplayLabel.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "controls/SourceList.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "service/applicationInfos.h"
#include "update/UpdateWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QtTest>

namespace {
QWidget* shown(QWidget* window)
{
    // A window that is never exposed only produces a warning; it is still returned, so the
    // caller's checks run on it anyway.
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("%s was not exposed", qPrintable(window->objectName()));
    return window;
}

QWidget* preferencesPage(PrefSession& session, const char* toolItem, int page)
{
    PrefWindow* window = session.open();
    // With a null toolItem no page is chosen and the page number goes unused, as the General row
    // does by passing nullptr with 0.
    if (toolItem) {
        clickToolItem(window, toolItem);
        waitForPage(window, page);
    }
    return shown(window);
}

// The service center on the page of a source-list row ("" for its first page, the logo).
// A window of the row made afresh, so that it is built under the row's font and palette.
template <typename Window>
Window* fresh()
{
    // Closing alone leaves the object alive until deferred deletes run; flushing them here means
    // instance() finds no old window to hand back.
    if (Window* old = Window::existing()) {
        old->close();
        flushDeferredDeletes();
    }
    return Window::instance();
}

QWidget* servicePage(const QString& tag)
{
    ServiceWindow* window = fresh<ServiceWindow>();
    // An empty tag stops the loop before its first pass, which leaves the logo page; every row
    // whose tag matches is chosen, not only the first.
    for (int i = 0; !tag.isEmpty() && i < window->CenterList->rowCount(); ++i) {
        if (window->CenterList->row(i)->rowTag() == tag)
            window->CenterList->row(i)->choose();
    }
    // Thirty milliseconds of event processing let the chosen page take effect before the window is
    // checked for exposure.
    QTest::qWait(30);
    return shown(window);
}
} // namespace

void addProgramWindowRows()
{
    QTest::addColumn<int>("window");
    const QList<ProgramWindow> windows = programWindows();
    // Each row is named after its entry and holds its index, e.g. "preferences General" holds 2.
    for (int i = 0; i < windows.size(); ++i)
        QTest::addRow("%s", qPrintable(windows.at(i).name)) << i;
}

QList<ProgramWindow> programWindows()
{
    // The order is part of the contract: the "window" column stores positions in this list, so
    // each call must build the entries in the same order.
    return {
        {QStringLiteral("timer window"),
         [](PrefSession&) {
             QuorlinWindow* window = QuorlinWindow::instance();
             window->TimeDisplay()->setMinutes(10);
             return shown(window);
         }},
        {QStringLiteral("notification window"),
         [](PrefSession&) {
             NotificationWindow* window = NotificationWindow::instance();
             window->MessageLabel()->setText(QStringLiteral("Sleep Mode in:"));
             window->timeLabel()->setText(QStringLiteral("30 Minutes"));
             return shown(window);
         }},
        {QStringLiteral("preferences General"), [](PrefSession& s) { return preferencesPage(s, nullptr, 0); }},
        {QStringLiteral("preferences Templates"),
         [](PrefSession& s) {
             QWidget* window = preferencesPage(s, "ToolItem3", 1);
             // preferencesPage returns the PrefWindow the session opened, so the cast gets it
             // back.
             auto* prefs = static_cast<PrefWindow*>(window);
             // Two rows, so both row colours are on screen.
             prefs->ActionBar1_AddButtonPressed();
             prefs->ActionBar1_AddButtonPressed();
             // The rows are added after shown() has already returned, so this wait is what lets
             // them appear before the window is handed back.
             QTest::qWait(50);
             return window;
         }},
        {QStringLiteral("preferences Updates"), [](PrefSession& s) { return preferencesPage(s, "update_pref", 2); }},
        {QStringLiteral("service center"), [](PrefSession&) { return servicePage(QString()); }},
        {QStringLiteral("service center bug report"), [](PrefSession&) { return servicePage(QStringLiteral("bugreport")); }},
        {QStringLiteral("service center feedback"), [](PrefSession&) { return servicePage(QStringLiteral("feedback")); }},
        {QStringLiteral("service center release notes"),
         [](PrefSession&) { return servicePage(QStringLiteral("releasenotes")); }},
        {QStringLiteral("About box"), [](PrefSession&) { return shown(fresh<ZOKAAboutBox>()); }},
        {QStringLiteral("update window"),
         [](PrefSession&) {
             // An offer as the feed reader makes one; nothing is fetched until Install is pressed.
             UpdateWindow* window = fresh<UpdateWindow>();
             window->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                          QStringLiteral("ZOKA Restolo"));
             return shown(window);
         }},
        {QStringLiteral("Application Details"), [](PrefSession&) { return shown(fresh<applicationInfos>()); }},
    };
}
