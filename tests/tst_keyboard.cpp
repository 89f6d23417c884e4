// Full keyboard access: in every window each control that takes a click is reached with Tab, the
// windows' own field orders come first and the rest of the chain runs in reading order, and the keys do
// what a click does (Space, Return or keypad Enter presses, Space or Down opens a pop-up on its value,
// the arrows move between tabs, Escape and Ctrl+W close the window).
#include "controls/LinkLabel.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "app/App.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "controls/KeyboardAccess.h"
#include "controls/MyTextField.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"
#include "platform/MessageDialog.h"
#include "platform/SqliteDb.h"
#include "service/ServiceWindow.h"
#include "service/applicationInfos.h"
#include "support/PrefSession.h"
#include "support/ProgramWindows.h"
#include "support/TemplateRows.h"
#include "update/UpdateWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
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

// Makes the window the active one and gives the focus to the first control of its chain (the one a
// freshly opened window gives the focus).
QWidget* focusFirst(QWidget* window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("%s did not become active", qPrintable(describe(window)));
    QWidget* first = window->nextInFocusChain();
    while (first != window && !((first->focusPolicy() & Qt::TabFocus) && first->isVisibleTo(window) && first->isEnabled()))
        first = first->nextInFocusChain();
    first->setFocus(Qt::TabFocusReason);
    return first;
}

// Tab round the window once, from the first control of its chain, until the walk comes round again.
QList<QWidget*> tabWalk(QWidget* window)
{
    QWidget* first = focusFirst(window);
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

// The window of a row: one of the program's windows, or the machine report's viewer opened from the
// service center as its button does.
QWidget* openWindow(PrefSession& session, const QString& name)
{
    if (name == QLatin1String("Application Details")) {
        ServiceWindow* center = ServiceWindow::instance();
        if (!QTest::qWaitForWindowExposed(center))
            return nullptr;
        center->PillButton1->press();
        applicationInfos* viewer = applicationInfos::existing();
        if (!viewer || !QTest::qWaitForWindowExposed(viewer))
            return nullptr;
        return viewer;
    }
    for (const ProgramWindow& w : programWindows())
        if (w.name == name)
            return w.open(session);
    return nullptr;
}

// A control by its object name or a button by its caption; in the timer window also by its accessor.
QWidget* controlNamed(QWidget* window, const QString& name)
{
    if (auto* timer = qobject_cast<QuorlinWindow*>(window)) {
        const QHash<QString, QWidget*> own = {{"AutoButton1", timer->AutoButton1()},
                                              {"AutoButton2", timer->AutoButton2()},
                                              {"GradiantCanvas1", timer->GradiantCanvas1()},
                                              {"NotificationMenu", timer->NotificationMenu()},
                                              {"NotifivationTimeMenu", timer->NotifivationTimeMenu()}};
        if (own.contains(name))
            return own.value(name);
    }
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if (widget->objectName() == name || (button && button->text() == name))
            return widget;
    }
    return nullptr;
}

// Counts the presses of a button of any kind: what a click on it raises.
std::unique_ptr<QSignalSpy> pressSpy(QWidget* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    if (auto* pill = qobject_cast<PillButton*>(control))
        return std::make_unique<QSignalSpy>(pill, &PillButton::ButtonAction);
    if (auto* picture = qobject_cast<AutoButton*>(control))
        return std::make_unique<QSignalSpy>(picture, &AutoButton::Action);
    if (auto* gradient = qobject_cast<GradiantCanvas*>(control))
        return std::make_unique<QSignalSpy>(gradient, &GradiantCanvas::Action);
    return nullptr;
}

// The windows' own Tab orders, which come before the reading order of the rest.
QStringList ownOrder(const QString& window)
{
    static const QHash<QString, QStringList> orders = {
        {"timer window", {"hoursField", "minutesField"}},
        {"service center feedback", {"tFeedbackDiscription", "tFeedbackName", "tFeedbackCompany", "tFeedbackEmail"}},
        {"service center bug report", {"tBugName", "tBugCompany", "tBugEmail", "tBugDiscription", "tBugSteps"}},
        {"preferences General",
         {"chkPresetsPlaySound", "chkPresetNotification", "chkOpenQuorlinWindow", "chkShowMainWindowAtLaunch", "popSounds",
          "chkUseGrowl", "chkShowTime", "chkShowStatusItem", "chkCommandKey", "chkOptionKey", "chkControlKey", "popKey"}},
        {"preferences Templates",
         {"txtTempTitel", "popTempType", "txtTempMinutes", "txtTempHours", "popTempNotification", "popTempSound",
          "txtTempNotes", "popTempTime"}},
        {"preferences Updates", {"CheckBox1", "PopupMenu1"}},
        {"update window", {"web", "InstallButton", "LaterButton", "SkipButton", "CancelButton"}},
    };
    return orders.value(window);
}

// The controls of an order that can take the focus now (a switched-off pop-up cannot).
QStringList focusableNow(QWidget* window, const QStringList& order)
{
    QStringList names;
    for (const QString& name : order) {
        const QWidget* control = window->findChild<QWidget*>(name);
        if (control && control->isVisibleTo(window) && control->isEnabled())
            names << name;
    }
    return names;
}

// Every value of every stored template, row by row.
QStringList allTemplateValues(SqliteDb& db)
{
    QStringList values;
    auto rows = db.select(QStringLiteral("SELECT * FROM quorlin_templates ORDER BY quorlin_id"));
    while (rows && rows->next()) {
        QStringList row;
        for (int column = 0; column < rows->columnCount(); ++column)
            row << rows->text(column);
        values << row.join(QLatin1Char('|'));
    }
    return values;
}

QPoint placeIn(const QWidget* window, const QWidget* control)
{
    return control->mapTo(window, QPoint(0, 0));
}
} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<PrefSession>();
        // The message boxes a press may bring (an empty form, an update host that is not there) are
        // answered at once.
        MessageDialog::setAnswerer([](QMessageBox&) { return nullptr; });
    }
    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !qobject_cast<QMenu*>(window))
                window->close();
        MessageDialog::setAnswerer({});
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
        for (const char* window : {"timer window", "service center feedback", "service center bug report",
                                   "preferences General", "preferences Templates", "preferences Updates",
                                   "update window"})
            QTest::newRow(window) << window;
    }
    void theWindowsOwnOrderComesFirst()
    {
        QFETCH(QString, window);
        QWidget* shown = openWindow(*m_session, window);
        QVERIFY(shown);
        for (const QString& name : ownOrder(window))
            QVERIFY2(shown->findChild<QWidget*>(name), qPrintable(name));
        const QStringList expected = focusableNow(shown, ownOrder(window));
        QVERIFY(!expected.isEmpty());
        QStringList names;
        for (QWidget* widget : tabWalk(shown))
            names << widget->objectName();
        QVERIFY2(names.mid(0, expected.size()) == expected, qPrintable(names.join(QStringLiteral(", "))));
    }

    // After the window's own order the chain runs top to bottom, then left to right, and Tab from its
    // last control comes back to the first.
    void theRestOfTheChainRunsInReadingOrder_data() { addProgramWindowRows(); }
    void theRestOfTheChainRunsInReadingOrder()
    {
        QFETCH(int, window);
        const ProgramWindow row = programWindows().at(window);
        QWidget* shown = row.open(*m_session);
        if (shown->testAttribute(Qt::WA_ShowWithoutActivating))
            QSKIP("a notice that takes no focus and has no control");
        const QList<QWidget*> walk = tabWalk(shown);
        QVERIFY2(walk.size() < 200, "Tab never comes back to the first control");
        const QList<QWidget*> rest = walk.mid(focusableNow(shown, ownOrder(row.name)).size());
        for (qsizetype i = 1; i < rest.size(); ++i) {
            const QPoint before = placeIn(shown, rest.at(i - 1));
            const QPoint at = placeIn(shown, rest.at(i));
            const bool inOrder = before.y() < at.y() || (before.y() == at.y() && before.x() <= at.x());
            QVERIFY2(inOrder, qPrintable(QStringLiteral("%1 at (%2, %3) before %4 at (%5, %6)")
                                             .arg(describe(rest.at(i - 1))).arg(before.x()).arg(before.y())
                                             .arg(describe(rest.at(i))).arg(at.x()).arg(at.y())));
        }
    }

    // The chain a window is given, on a small window of buttons: its own order, then reading order, from
    // the first control the window gives the focus round to it again.
    void completedChainRunsInReadingOrder_data()
    {
        QTest::addColumn<QList<QRect>>("buttons");  // in the order they are made, named a, b, c...
        QTest::addColumn<QString>("first");          // the window's own order
        QTest::addColumn<QString>("walk");
        QTest::newRow("the bottom button made first") << QList<QRect>{{10, 90, 40, 20}, {10, 10, 40, 20}, {10, 50, 40, 20},
                                                                     {60, 50, 40, 20}}
                                                      << "" << "bcda";
        QTest::newRow("rows before columns") << QList<QRect>{{10, 10, 40, 20}, {10, 50, 40, 20}, {60, 10, 40, 20},
                                                             {60, 50, 40, 20}}
                                             << "" << "acbd";
        QTest::newRow("own order first") << QList<QRect>{{10, 10, 40, 20}, {10, 50, 40, 20}, {10, 90, 40, 20},
                                                         {60, 90, 40, 20}}
                                         << "db" << "dbac";
    }
    void completedChainRunsInReadingOrder()
    {
        QFETCH(QList<QRect>, buttons);
        QFETCH(QString, first);
        QFETCH(QString, walk);
        QWidget window;
        window.resize(120, 130);
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            auto* button = new QPushButton(&window);
            button->setObjectName(QString(QChar(char16_t(u'a' + i))));
            button->setGeometry(buttons.at(i));
        }
        QList<QWidget*> own;
        for (QChar name : first)
            own << window.findChild<QWidget*>(QString(name));
        KeyboardAccess::completeTabChain(&window, own);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString names;
        for (QWidget* control : tabWalk(&window))
            names += control->objectName();
        QCOMPARE(names, walk);
    }

    // Return and keypad Enter press the focused button, whatever kind it is; in the update window a
    // focused button takes the key from the default button, and the notes leave it to the default.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<QString>("pressed");     // the control the key presses; empty: the focused one
        QTest::addColumn<QString>("notPressed");  // a control the key must leave alone
        QTest::newRow("About box: Close") << "About box" << "Close" << false << "" << "";
        QTest::newRow("About box: Close, keypad") << "About box" << "Close" << true << "" << "";
        QTest::newRow("service center: Send Feedback") << "service center feedback" << "Send Feedback" << false << "" << "";
        QTest::newRow("service center: Send Bugreport, keypad") << "service center bug report" << "Send Bugreport" << true
                                                                << "" << "";
        QTest::newRow("service center: report viewer pill") << "service center feedback" << "PillButton1" << false << ""
                                                            << "";
        QTest::newRow("preferences: template +") << "preferences Templates" << "addButton" << false << "" << "";
        QTest::newRow("preferences: template -, keypad") << "preferences Templates" << "removeButton" << true << "" << "";
        QTest::newRow("preferences: page button") << "preferences General" << "ToolItem3" << false << "" << "";
        QTest::newRow("preferences: Check Now pill") << "preferences Updates" << "ActionBar2" << false << "" << "";
        QTest::newRow("update window: Remind Me Later") << "update window" << "LaterButton" << false << ""
                                                        << "InstallButton";
        QTest::newRow("update window: Skip, keypad") << "update window" << "SkipButton" << true << "" << "InstallButton";
        QTest::newRow("update window: Install Update") << "update window" << "InstallButton" << false << ""
                                                       << "LaterButton";
        QTest::newRow("update window: notes press the default") << "update window" << "web" << false << "InstallButton"
                                                                << "LaterButton";
        QTest::newRow("timer window: close button") << "timer window" << "AutoButton1" << false << "" << "";
        QTest::newRow("timer window: reset button, keypad") << "timer window" << "AutoButton2" << true << "" << "";
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(bool, keypad);
        QFETCH(QString, pressed);
        QFETCH(QString, notPressed);
        QWidget* shown = openWindow(*m_session, window);
        QVERIFY(shown);
        QWidget* control = controlNamed(shown, focus);
        QWidget* target = pressed.isEmpty() ? control : controlNamed(shown, pressed);
        QVERIFY2(control && target, qPrintable(focus));
        QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(describe(control)));
        const std::unique_ptr<QSignalSpy> presses = pressSpy(target);
        QVERIFY2(presses, qPrintable(describe(target)));
        std::unique_ptr<QSignalSpy> others;
        if (!notPressed.isEmpty()) {
            others = pressSpy(controlNamed(shown, notPressed));
            QVERIFY(others);
        }
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        if (keypad)
            QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(control, Qt::Key_Return);
        QCOMPARE(presses->size(), 1);
        if (others)
            QCOMPARE(others->size(), 0);
    }

    // Escape and Ctrl+W close the window that has the focus, once its controls let the key pass (the
    // template editor's hours and minutes included); the timer window's fields keep every key but
    // digits and editing.
    void closeKeysCloseTheFocusedWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");  // empty: the first control of the Tab chain
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("About box, Escape") << "About box" << "" << int(Qt::Key_Escape) << none << true;
        QTest::newRow("About box, Ctrl+W") << "About box" << "" << int(Qt::Key_W) << ctrl << true;
        QTest::newRow("About box, W alone") << "About box" << "" << int(Qt::Key_W) << none << false;
        QTest::newRow("preferences, Escape") << "preferences General" << "" << int(Qt::Key_Escape) << none << true;
        QTest::newRow("preferences, Ctrl+W in a text field") << "preferences Templates" << "txtTempTitel" << int(Qt::Key_W)
                                                             << ctrl << true;
        QTest::newRow("preferences, Escape in the list") << "preferences Templates" << "TemplateList"
                                                         << int(Qt::Key_Escape) << none << true;
        QTest::newRow("Application Details, Escape") << "Application Details" << "iDetails" << int(Qt::Key_Escape) << none
                                                     << true;
        QTest::newRow("Application Details, Ctrl+W") << "Application Details" << "iDetails" << int(Qt::Key_W) << ctrl
                                                     << true;
        QTest::newRow("service center, Escape in a message") << "service center feedback" << "tFeedbackDiscription"
                                                             << int(Qt::Key_Escape) << none << true;
        QTest::newRow("service center, Ctrl+W") << "service center" << "" << int(Qt::Key_W) << ctrl << true;
        QTest::newRow("update window, Ctrl+W in the notes") << "update window" << "web" << int(Qt::Key_W) << ctrl << true;
        QTest::newRow("timer window, Escape on the tabs") << "timer window" << "GradiantCanvas1" << int(Qt::Key_Escape)
                                                          << none << true;
        QTest::newRow("template editor, Escape in the hours") << "preferences Templates" << "txtTempHours"
                                                              << int(Qt::Key_Escape) << none << true;
        QTest::newRow("template editor, Ctrl+W in the hours") << "preferences Templates" << "txtTempHours"
                                                              << int(Qt::Key_W) << ctrl << true;
        QTest::newRow("template editor, Escape in the minutes") << "preferences Templates" << "txtTempMinutes"
                                                                << int(Qt::Key_Escape) << none << true;
        QTest::newRow("template editor, Ctrl+W in the minutes") << "preferences Templates" << "txtTempMinutes"
                                                                << int(Qt::Key_W) << ctrl << true;
        // A closed pop-up's type-ahead would take the control character.
        QTest::newRow("preferences, Ctrl+W on a pop-up") << "preferences General" << "popSounds" << int(Qt::Key_W) << ctrl
                                                         << true;
        QTest::newRow("template editor, Ctrl+W on a pop-up") << "preferences Templates" << "popTempType" << int(Qt::Key_W)
                                                             << ctrl << true;
        QTest::newRow("timer window, Escape in the hours") << "timer window" << "hoursField" << int(Qt::Key_Escape)
                                                           << none << false;
        QTest::newRow("timer window, Ctrl+W in the minutes") << "timer window" << "minutesField" << int(Qt::Key_W) << ctrl
                                                             << false;
    }
    void closeKeysCloseTheFocusedWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        QWidget* shown = openWindow(*m_session, window);
        QVERIFY(shown);
        QWidget* control = focus.isEmpty() ? focusFirst(shown) : controlNamed(shown, focus);
        QVERIFY2(control, qPrintable(focus));
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QPointer<QWidget> open = shown;
        QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(!open || !open->isVisible(), closes);
    }

    // Alt with a letter is a menu's key: Alt+H and Alt+W open the window's Help and Window menus from
    // every kind of text field, with its text selected, and the text stays as it was, also once
    // stored; a letter no menu has types nothing.
    void altWithALetterTypesNothing_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");  // the menu that opens; empty: none
        QTest::newRow("template title, Alt+H") << "preferences" << "txtTempTitel" << int(Qt::Key_H) << "Help";
        QTest::newRow("template title, Alt+W") << "preferences" << "txtTempTitel" << int(Qt::Key_W) << "Window";
        QTest::newRow("template title, Alt+Q") << "preferences" << "txtTempTitel" << int(Qt::Key_Q) << "";
        QTest::newRow("template hours, Alt+H") << "preferences" << "txtTempHours" << int(Qt::Key_H) << "Help";
        QTest::newRow("template notes, Alt+W") << "preferences" << "txtTempNotes" << int(Qt::Key_W) << "Window";
        QTest::newRow("template notes, Alt+Q") << "preferences" << "txtTempNotes" << int(Qt::Key_Q) << "";
        QTest::newRow("service center name, Alt+H") << "service center feedback" << "tFeedbackName" << int(Qt::Key_H)
                                                    << "Help";
        QTest::newRow("service center message, Alt+W") << "service center feedback" << "tFeedbackDiscription"
                                                       << int(Qt::Key_W) << "Window";
        QTest::newRow("service center message, Alt+Q") << "service center feedback" << "tFeedbackDiscription"
                                                       << int(Qt::Key_Q) << "";
    }
    void altWithALetterTypesNothing()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, menu);
        SqliteDb& db = *m_session->app()->TemplateDB;
        for (const char* title : {"Tea", "Film"}) {
            TemplateRow row;
            row.titel = QString::fromLatin1(title);
            row.notes = QStringLiteral("A note");
            // Two digits: a time field pads a shorter one as the menu takes the focus.
            row.hours = 12;
            QVERIFY(insertTemplate(db, row));
        }
        const QStringList storedBefore = allTemplateValues(db);
        QWidget* shown = nullptr;
        if (window == QLatin1String("preferences")) {
            PrefWindow* prefs = m_session->open();
            clickToolItem(prefs, "ToolItem3");
            QVERIFY(waitForPage(prefs, 1));
            QCOMPARE(prefs->txtTempTitel->text(), QStringLiteral("Tea"));
            shown = prefs;
        } else {
            shown = openWindow(*m_session, window);
        }
        QVERIFY(shown);
        QWidget* control = controlNamed(shown, field);
        QVERIFY2(control, qPrintable(field));
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        auto* line = qobject_cast<QLineEdit*>(control);
        auto* area = qobject_cast<QPlainTextEdit*>(control);
        QVERIFY(line || area);
        const auto textOf = [&] { return line ? line->text() : area->toPlainText(); };
        if (textOf().isEmpty())
            QTest::keyClicks(control, QStringLiteral("42"));
        const QString before = textOf();
        QVERIFY(!before.isEmpty());
        if (line)
            line->selectAll();
        else
            area->selectAll();

        QTest::keyClick(control, Qt::Key(key), Qt::AltModifier);
        auto* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu.isEmpty()) {
            QVERIFY2(!opened, qPrintable(opened ? opened->title() : QString()));
        } else {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QCOMPARE(QString(opened->title()).remove(QLatin1Char('&')), menu);
            QVERIFY(opened->parentWidget() && opened->parentWidget()->window() == shown);
            opened->close();
        }
        QCOMPARE(textOf(), before);
        if (window == QLatin1String("preferences")) {
            // Stored as the editor stores: on the next row, and as the window closes.
            auto* prefs = static_cast<PrefWindow*>(shown);
            prefs->TemplateList->setCurrentRow(1);
            QTRY_COMPARE(prefs->txtTempTitel->text(), QStringLiteral("Film"));
            m_session->closeWindow();
            QCOMPARE(allTemplateValues(db), storedBefore);
        }
    }

    // A pop-up opens on its value: Down moves on from the value shown, as a standard pop-up's does.
    void popUpsMoveFromTheirValue_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("popUp");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("key");        // the key that opens it
        QTest::addColumn<QString>("chosen");  // after Down and Return
        QTest::newRow("lead time") << "timer window" << "NotifivationTimeMenu" << "10 min. before" << int(Qt::Key_Space)
                                   << "15 min. before";
        QTest::newRow("lead time, opened with Down") << "timer window" << "NotifivationTimeMenu" << "25 min. before"
                                                     << int(Qt::Key_Down) << "30 min. before";
        QTest::newRow("notification, over the divider") << "timer window" << "NotificationMenu" << "None"
                                                        << int(Qt::Key_Space) << "Notification";
        QTest::newRow("bug classification") << "service center bug report" << "PBugClassification" << "Application freezed"
                                            << int(Qt::Key_Space) << "Data loss";
    }
    void popUpsMoveFromTheirValue()
    {
        QFETCH(QString, window);
        QFETCH(QString, popUp);
        QFETCH(QString, value);
        QFETCH(int, key);
        QFETCH(QString, chosen);
        QWidget* shown = openWindow(*m_session, window);
        QVERIFY(shown);
        auto* pill = qobject_cast<PillButton*>(controlNamed(shown, popUp));
        QVERIFY(pill);
        // The value chosen as the user does, with the mouse's row.
        QAction* row = nullptr;
        for (QAction* action : pill->menu()->actions())
            if (action->text() == value)
                row = action;
        QVERIFY2(row, qPrintable(value));
        row->trigger();
        QCOMPARE(pill->caption(), value);
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        pill->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pill, Qt::Key(key));
        QTRY_VERIFY(pill->menu()->isVisible());
        QCOMPARE(pill->menu()->activeAction(), row);
        QTest::keyClick(pill->menu(), Qt::Key_Down);
        QTest::keyClick(pill->menu(), Qt::Key_Return);
        QTRY_VERIFY(!pill->menu()->isVisible());
        QCOMPARE(pill->caption(), chosen);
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
