// What a screen reader sees of the program's windows, through Qt's accessibility interfaces: every
// control has a role and a name, and the drawn controls can be pressed as a click presses them.
#include "controls/PillButton.h"
#include "core/AppInfo.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "support/PrefSession.h"
#include "support/ProgramWindows.h"
#include "support/TestApp.h"
#include "support/TimeBounds.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QtTest>

namespace {

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::List:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* node)
{
    const QObject* object = node->object();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(int(node->role()))
        .arg(node->text(QAccessible::Name), object ? object->objectName() + QLatin1Char(' ')
                                                          + QLatin1String(object->metaObject()->className())
                                                    : QStringLiteral("no object"));
}

// What a control shows as its value: a pop-up's entry, a tab list's chosen tab.
QString shownValue(QAccessibleInterface* node)
{
    if (node->role() == QAccessible::PageTabList) {
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* tab = node->child(i); tab && tab->state().selected)
                return tab->text(QAccessible::Name);
        }
        return QString();
    }
    return node->text(QAccessible::Value);
}

bool takesFocus(const QAccessibleInterface* node)
{
    const auto* widget = qobject_cast<const QWidget*>(node->object());
    return widget && !widget->isWindow() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

// What a reader could not tell the user: controls without a name (every control that takes the
// focus among them), pop-ups and tab lists named only by their value, and visible leaves of no role
// at all (Qt's "client" role, a filler on the accessibility bus) that stand for a control of ours.
void collectFaults(QAccessibleInterface* node, QStringList& faults, int depth = 0)
{
    if (!node || depth > 30)
        return;
    const QAccessible::State state = node->state();
    if (!state.invisible) {
        const QString name = node->text(QAccessible::Name).trimmed();
        if ((isControl(node->role()) || takesFocus(node)) && name.isEmpty())
            faults << QStringLiteral("no name: ") + describe(node);
        if ((node->role() == QAccessible::ComboBox || node->role() == QAccessible::PageTabList)
            && name == shownValue(node).trimmed())
            faults << QStringLiteral("named by its value: ") + describe(node);
        // A drawn control of ours as a role-less leaf says nothing to a reader.
        const QObject* object = node->object();
        if (node->role() == QAccessible::Client && node->childCount() == 0 && object
            && (object->inherits("Canvas") || object->inherits("PillButton") || object->inherits("ActionBar")))
            faults << QStringLiteral("no role: ") + describe(node);
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectFaults(node->child(i), faults, depth + 1);
}

// The window of programWindows() by its name, opened.
QWidget* openWindow(PrefSession& session, const QString& name)
{
    for (const ProgramWindow& window : programWindows()) {
        if (window.name == name)
            return window.open(session);
    }
    return nullptr;
}

QAccessibleInterface* find(QAccessibleInterface* node, QAccessible::Role role, const QString& name)
{
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = find(node->child(i), role, name))
            return found;
    }
    return nullptr;
}

bool press(QAccessibleInterface* node)
{
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyControlHasRoleAndName_data() { addProgramWindowRows(); }
    void everyControlHasRoleAndName()
    {
        QFETCH(int, window);
        PrefSession session;
        QWidget* shown = programWindows().at(window).open(session);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(root);
        QStringList faults;
        collectFaults(root, faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The timer window's drawn controls, as a reader names them.
    void timerWindowControls_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // Named by what they set; their values are the chosen tab and entries.
        QTest::newRow("tab bar") << int(QAccessible::PageTabList) << "Type:";
        for (const char* tab : {"Shutdown", "Restart", "Sleep", "Log Out"})
            QTest::addRow("tab %s", tab) << int(QAccessible::PageTab) << tab;
        QTest::newRow("start button") << int(QAccessible::Button) << "Start Restolo";
        QTest::newRow("reset button") << int(QAccessible::Button) << "Reset the Timer.";
        QTest::newRow("close button") << int(QAccessible::Button) << "Close";
        QTest::newRow("notification pop-up") << int(QAccessible::ComboBox) << "Notification:";
        QTest::newRow("lead-time pop-up") << int(QAccessible::ComboBox) << "Not. Time:";
        QTest::newRow("hours field") << int(QAccessible::EditableText) << "hr";
        QTest::newRow("minutes field") << int(QAccessible::EditableText) << "min";
    }
    void timerWindowControls()
    {
        QFETCH(int, role);
        QFETCH(QString, name);
        TestApp t;
        t.set({{"minutes", 5}, {"running_minutes", 5}, {"hasNotification", 2}, {"notificationTime", 3}});
        QuorlinWindow* window = QuorlinWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
        QVERIFY2(find(root, QAccessible::Role(role), name), qPrintable(name));
    }

    // The pop-ups' values are their chosen entries, as a reader says them after the name.
    void timerWindowPopUpValues()
    {
        TestApp t;
        t.set({{"minutes", 5}, {"running_minutes", 5}, {"hasNotification", 2}, {"notificationTime", 3}});
        QuorlinWindow* window = QuorlinWindow::instance();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
        QAccessibleInterface* notification = find(root, QAccessible::ComboBox, QStringLiteral("Notification:"));
        QAccessibleInterface* leadTime = find(root, QAccessible::ComboBox, QStringLiteral("Not. Time:"));
        QVERIFY(notification && leadTime);
        QCOMPARE(notification->text(QAccessible::Value), QStringLiteral("Notification + Sound"));
        QCOMPARE(leadTime->text(QAccessible::Value), QStringLiteral("20 min. before"));
    }

    // The controls a reader met by their value, or with no name, named by what they set; a control
    // that is hidden until it is needed has its name already.
    void controlsNamedByWhatTheySet_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("interval pop-up") << "preferences Updates" << int(QAccessible::ComboBox) << "Check Interval";
        QTest::newRow("check progress") << "preferences Updates" << int(QAccessible::ProgressBar) << "Check Now";
        QTest::newRow("sound pop-up, by its label") << "preferences General" << int(QAccessible::ComboBox) << "Sound:";
        QTest::newRow("template list") << "preferences Templates" << int(QAccessible::List) << "Saved Templates";
        QTest::newRow("source list") << "service center" << int(QAccessible::List) << "Service Center";
        QTest::newRow("release-notes version pop-up") << "service center release notes" << int(QAccessible::ComboBox)
                                                      << "Version:";
        QTest::newRow("classification pop-up, by its label") << "service center bug report"
                                                             << int(QAccessible::ComboBox) << "Classification:";
        QTest::newRow("download progress") << "update window" << int(QAccessible::ProgressBar) << "Downloading...";
        QTest::newRow("report text") << "Application Details" << int(QAccessible::EditableText) << "Application Details";
    }
    void controlsNamedByWhatTheySet()
    {
        QFETCH(QString, window);
        QFETCH(int, role);
        QFETCH(QString, name);
        PrefSession session;
        QWidget* shown = openWindow(session, window);
        QVERIFY(shown);
        QAccessibleInterface* control = find(QAccessible::queryAccessibleInterface(shown), QAccessible::Role(role), name);
        QVERIFY2(control, qPrintable(name));
        if (role == QAccessible::ComboBox)
            QVERIFY2(!control->text(QAccessible::Value).isEmpty() && control->text(QAccessible::Value) != name,
                     qPrintable(control->text(QAccessible::Value)));
    }

    // A reader announces each window as what it is, by its title: frames, and the lead-time notice
    // (which takes no focus) as a notification reading its two lines.
    void windowsAnnounceThemselves_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        const int frame = QAccessible::Window;
        QTest::newRow("timer window") << "timer window" << frame << "ZOKA Restolo" << "";
        QTest::newRow("preferences") << "preferences General" << frame << "ZOKA Restolo - Settings" << "";
        QTest::newRow("service center") << "service center" << frame << "ZOKA Software - Service Center" << "";
        QTest::newRow("About box") << "About box" << frame << "About ZOKA Restolo" << "";
        // A window that opens with a message gives it as its description, as a desktop dialog does.
        QTest::newRow("update window") << "update window" << frame << "Software Update"
                                       << QString::fromUtf8("A new version of ZOKA Restolo is available! ZOKA Restolo \u20681.1\u2069 is "
                                                            "now available\u2014you have %1. Would you like to download it now?")
                                              .arg(AppInfo::ShortVersion());
        QTest::newRow("Application Details") << "Application Details" << frame << "Application Details" << "";
        QTest::newRow("notice") << "notification window" << int(QAccessible::Notification) << "Sleep Mode in:"
                                << "30 Minutes";
    }
    void windowsAnnounceThemselves()
    {
        QFETCH(QString, window);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        PrefSession session;
        QWidget* shown = openWindow(session, window);
        QVERIFY(shown);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown);
        QCOMPARE(int(node->role()), role);
        QCOMPARE(node->text(QAccessible::Name), name);
        QCOMPARE(node->text(QAccessible::Description), description);
        // The application lists it among its windows.
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        QVERIFY(application && application->indexOfChild(node) >= 0);
    }

    // A second notice while the first is open: the reader reads the new lines. The notice never
    // takes the focus.
    void noticeReadsItsCurrentLines()
    {
        TestApp t;
        NotificationWindow* notice = NotificationWindow::instance();
        notice->MessageLabel()->setText(QStringLiteral("Shutdown in:"));
        notice->timeLabel()->setText(QStringLiteral("10 Minutes"));
        notice->Show();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(notice);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Shutdown in:"));
        notice->MessageLabel()->setText(QStringLiteral("Log Out in:"));
        notice->timeLabel()->setText(QStringLiteral("5 Minutes"));
        notice->Show();
        QCOMPARE(node->role(), QAccessible::Notification);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Log Out in:"));
        QCOMPARE(node->text(QAccessible::Description), QStringLiteral("5 Minutes"));
        QVERIFY(notice->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    }

    // Pressing through the accessibility interface does what a click does.
    void pressingWorksLikeClicking()
    {
        TestApp t;
        t.set({{"minutes", 5}, {"running_minutes", 5}, {"type", 0}});
        QuorlinWindow* window = QuorlinWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);

        QAccessibleInterface* restart = find(root, QAccessible::PageTab, QStringLiteral("Restart"));
        QVERIFY(press(restart));
        QCOMPARE(window->GradiantCanvas1()->TabSelected, 2);
        QCOMPARE(t.get("type"), 1);
        QCOMPARE(window->TypeLabel()->text(), QStringLiteral("Restart in:"));
        QVERIFY(restart->state().selected);

        QVERIFY(press(find(root, QAccessible::Button, QStringLiteral("Start Restolo"))));
        QCOMPARE(t.timer()->Mode(), 2);
        QCOMPARE(window->butActivateQuorlin()->Caption(), QStringLiteral("  Stop Restolo"));
        QVERIFY(find(root, QAccessible::Button, QStringLiteral("Stop Restolo")));

        QVERIFY(press(find(root, QAccessible::Button, QStringLiteral("Reset the Timer."))));
        QCOMPARE(t.timer()->Mode(), 0);

        // A list opens in its window made active: where the window cannot be (Wayland, which leaves
        // that to the compositor), the request is dropped.
        QAccessibleInterface* pill = find(root, QAccessible::ComboBox, QStringLiteral("Notification:"));
        QVERIFY(pill && pill->actionInterface());
        window->activateWindow();
        const bool active = QTest::qWaitFor([window] { return window->isActiveWindow(); });
        pill->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        if (active) {
            QTRY_VERIFY(window->NotificationMenu()->menu()->isVisible());
            window->NotificationMenu()->menu()->close();
        } else {
            QTest::qWait(int(kReaderRequestDroppedMs));
            QVERIFY(!window->NotificationMenu()->menu()->isVisible());
        }

        QVERIFY(press(find(root, QAccessible::Button, QStringLiteral("Close"))));
        QTRY_VERIFY(!QuorlinWindow::existing());
    }

    // A disabled control takes no press, as it takes no click.
    void disabledStartTakesNoPress()
    {
        TestApp t;
        t.set({{"minutes", 0}, {"running_minutes", 0}});
        QuorlinWindow* window = QuorlinWindow::instance();
        QVERIFY(!window->butActivateQuorlin()->isEnabled());
        QAccessibleInterface* start =
            find(QAccessible::queryAccessibleInterface(window), QAccessible::Button, QStringLiteral("Start Restolo"));
        QVERIFY(start && start->state().disabled);
        QVERIFY(press(start));
        QCOMPARE(t.timer()->Mode(), 0);
        QCOMPARE(window->butActivateQuorlin()->Caption(), QStringLiteral("  Start Restolo"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
