// What a screen reader sees of the program's windows, through Qt's accessibility interfaces: every
// control has a role and a name, and the drawn controls can be pressed as a click presses them.
#include "controls/PillButton.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "mainwindow/QuorlinWindow.h"
#include "support/PrefSession.h"
#include "support/ProgramWindows.h"
#include "support/TestApp.h"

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

// What a reader could not tell the user: controls without a name, and visible leaves of no role at
// all (Qt's "client" role, a filler on the accessibility bus) that stand for a control of ours.
void collectFaults(QAccessibleInterface* node, QStringList& faults, int depth = 0)
{
    if (!node || depth > 30)
        return;
    const QAccessible::State state = node->state();
    if (!state.invisible) {
        if (isControl(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("no name: ") + describe(node);
        // A drawn control of ours as a role-less leaf says nothing to a reader.
        const QObject* object = node->object();
        if (node->role() == QAccessible::Client && node->childCount() == 0 && object
            && (object->inherits("Canvas") || object->inherits("PillButton") || object->inherits("ActionBar")))
            faults << QStringLiteral("no role: ") + describe(node);
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectFaults(node->child(i), faults, depth + 1);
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
        QTest::newRow("tab bar") << int(QAccessible::PageTabList) << "Shutdown";
        for (const char* tab : {"Shutdown", "Restart", "Sleep", "Log Out"})
            QTest::addRow("tab %s", tab) << int(QAccessible::PageTab) << tab;
        QTest::newRow("start button") << int(QAccessible::Button) << "Start Restolo";
        QTest::newRow("reset button") << int(QAccessible::Button) << "Reset the Timer.";
        QTest::newRow("close button") << int(QAccessible::Button) << "Close";
        QTest::newRow("notification pop-up") << int(QAccessible::ComboBox) << "Notification + Sound";
        QTest::newRow("lead-time pop-up") << int(QAccessible::ComboBox) << "20 min. before";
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

        QAccessibleInterface* pill = find(root, QAccessible::ComboBox, QStringLiteral("None"));
        QVERIFY(pill && pill->actionInterface());
        pill->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(window->NotificationMenu()->menu()->isVisible());
        window->NotificationMenu()->menu()->close();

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
