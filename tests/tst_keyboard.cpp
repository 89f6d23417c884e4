// Full keyboard access: in every window each control that takes a click is reached with Tab, the
// windows' own field orders come first, and the keys do what a click does (Space or Return presses,
// Space or Down opens a pop-up, the arrows move between tabs).
#include "controls/LinkLabel.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "app/App.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "support/PrefSession.h"
#include "support/ProgramWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// A control the user can click to work it.
bool takesClicks(QWidget* widget)
{
    if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QMenuBar*>(widget))
        return false;  // scroll bars and the menu bar have keys of their own, as everywhere
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return !text->isReadOnly();
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
        || qobject_cast<QAbstractItemView*>(widget) || qobject_cast<PillButton*>(widget)
        || qobject_cast<AutoButton*>(widget) || qobject_cast<GradiantCanvas*>(widget)
        || qobject_cast<LinkLabel*>(widget) || qobject_cast<SourceList*>(widget);
}

QString describe(const QWidget* widget)
{
    return widget ? QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                  : QStringLiteral("nothing");
}

// Tab round the window once, from the first control of its chain (the one a freshly opened window
// gives the focus), until the walk comes round again.
QList<QWidget*> tabWalk(QWidget* window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("%s did not become active", qPrintable(describe(window)));
    QWidget* first = window->nextInFocusChain();
    while (first != window && !((first->focusPolicy() & Qt::TabFocus) && first->isVisibleTo(window) && first->isEnabled()))
        first = first->nextInFocusChain();
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> walk;
    for (QWidget* at = first; at && walk.size() < 200;) {
        walk.append(at);
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == first)
            break;
    }
    return walk;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_session = std::make_unique<PrefSession>(); }
    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !qobject_cast<QMenu*>(window))
                window->close();
        m_session.reset();
    }

    void everyClickableControlIsReachedByTab_data() { addProgramWindowRows(); }
    void everyClickableControlIsReachedByTab()
    {
        QFETCH(int, window);
        QWidget* shown = programWindows().at(window).open(*m_session);
        // The lead-time notice never takes the focus from the window the user works in.
        if (shown->testAttribute(Qt::WA_ShowWithoutActivating))
            QSKIP("a notice that takes no focus and has no control");
        const QList<QWidget*> walk = tabWalk(shown);
        QStringList missed;
        for (QWidget* widget : shown->findChildren<QWidget*>()) {
            if (widget->window() == shown && widget->isVisibleTo(shown) && widget->isEnabled() && takesClicks(widget)
                && !widget->focusProxy() && !walk.contains(widget))
                missed << describe(widget);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral(", "))));
    }

    void theWindowsOwnOrderComesFirst_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("timer window") << "timer window" << QStringList{"hoursField", "minutesField"};
        QTest::newRow("service center feedback") << "service center feedback"
                                                 << QStringList{"tFeedbackDiscription", "tFeedbackName", "tFeedbackCompany",
                                                                "tFeedbackEmail"};
        QTest::newRow("service center bug report") << "service center bug report"
                                                   << QStringList{"tBugName", "tBugCompany", "tBugEmail", "tBugDiscription",
                                                                  "tBugSteps"};
        QTest::newRow("preferences Templates") << "preferences Templates"
                                               << QStringList{"txtTempTitel", "popTempType", "txtTempMinutes", "txtTempHours",
                                                              "popTempNotification", "popTempSound", "txtTempNotes", "popTempTime"};
    }
    void theWindowsOwnOrderComesFirst()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, first);
        QWidget* shown = nullptr;
        for (const ProgramWindow& w : programWindows())
            if (w.name == window)
                shown = w.open(*m_session);
        QVERIFY(shown);
        // The controls of the order that can take the focus now (a switched-off pop-up cannot).
        QStringList expected;
        for (const QString& name : first) {
            const QWidget* control = shown->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            if (control->isVisibleTo(shown) && control->isEnabled())
                expected << name;
        }
        QStringList names;
        for (QWidget* widget : tabWalk(shown))
            names << widget->objectName();
        QVERIFY2(names.mid(0, expected.size()) == expected, qPrintable(names.join(QStringLiteral(", "))));
    }

    void timerWindowKeys()
    {
        // A time to start, so that the start button is on.
        for (const char* column : {"minutes", "running_minutes"})
            m_session->app()->actualQuorlinItem->setActualRestoloValue(QLatin1String(column), qint32(5));
        QuorlinWindow* window = QuorlinWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The arrows move between the action tabs.
        GradiantCanvas* tabs = window->GradiantCanvas1();
        tabs->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs, Qt::Key_Right);
        QCOMPARE(tabs->TabSelected, 2);
        QTest::keyClick(tabs, Qt::Key_Right);
        QCOMPARE(tabs->TabSelected, 3);
        QTest::keyClick(tabs, Qt::Key_Left);
        QCOMPARE(tabs->TabSelected, 2);
        QCOMPARE(window->TypeLabel()->text(), QStringLiteral("Restart in:"));
        // Space presses the start button and the reset button, as a click does.
        QSignalSpy started(window->butActivateQuorlin(), &GradiantCanvas::Action);
        QTest::keyClick(window->butActivateQuorlin(), Qt::Key_Space);
        QCOMPARE(started.size(), 1);
        m_session->app()->QuorlinTimer->setMode(0);
        QSignalSpy reset(window->AutoButton2(), &AutoButton::Action);
        QTest::keyClick(window->AutoButton2(), Qt::Key_Return);
        QCOMPARE(reset.size(), 1);
        // Space and Down open a pop-up's menu.
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down}) {
            PillButton* popUp = window->NotificationMenu();
            QTest::keyClick(popUp, key);
            QTRY_VERIFY(popUp->menu()->isVisible());
            popUp->menu()->close();
        }
    }

    void preferencesToolbarByKeyboard()
    {
        PrefWindow* window = m_session->open();
        QWidget* templates = window->PrefToolBar1->widgetForAction(window->PrefToolBar1->ToolItem3);
        QVERIFY(templates);
        QVERIFY(templates->focusPolicy() & Qt::TabFocus);
        templates->setFocus(Qt::TabFocusReason);
        QTest::keyClick(templates, Qt::Key_Space);
        QVERIFY(waitForPage(window, 1));
    }

    void serviceCenterPillsByKeyboard()
    {
        ServiceWindow* window = ServiceWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QSignalSpy shown(window->PillButton1, &PillButton::ButtonAction);
        QTest::keyClick(window->PillButton1, Qt::Key_Space);
        QCOMPARE(shown.size(), 1);
        QTest::keyClick(window->PBugClassification, Qt::Key_Down);
        QTRY_VERIFY(window->PBugClassification->menu()->isVisible());
        window->PBugClassification->menu()->close();
    }

private:
    std::unique_ptr<PrefSession> m_session;
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
