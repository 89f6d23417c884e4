// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// menu bars: F10, the menus of each window, their entries. The test is its own reader
// (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "controls/SourceList.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"

#include <QLineEdit>
#include <QMenu>
#include <QComboBox>
#include <QMenuBar>
#include <QtTest>

class TestReaderMenus : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // F10 opens the first menu at its first item; the control below gives up its focus while the
    // menus are open, the arrows stay in the menu bar, and Escape gives the focus back, once.
    void f10MenusHoldTheFocus()
    {
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar && bar->actions().size() >= 2);
        QMenu* first = bar->actions().at(0)->menu();
        QMenu* second = bar->actions().at(1)->menu();
        QWidget* control = prefs->popSounds;
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        const QString below = BusReader::path(control);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(below); }));
        m_reader->events.clear();
        const auto heardFocusOn = [&](QMenu* menu) {
            const QString item = withoutMnemonic(menu->actions().constFirst()->text());
            return m_reader->waitFor([&] { return menu->isVisible() && m_reader->names(m_reader->focusTrail()).endsWith(item); });
        };
        QTest::keyClick(control, Qt::Key_F10);
        QVERIFY2(heardFocusOn(first), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(!m_reader->states(below).contains(AtspiState::Focused));
        QTest::keyClick(first, Qt::Key_Right);
        QVERIFY2(heardFocusOn(second), qPrintable(m_reader->names(m_reader->focusTrail())));
        QTest::keyClick(second, Qt::Key_Left);
        QVERIFY2(heardFocusOn(first), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(caughtUp(*m_reader, prefs));
        QVERIFY2(!m_reader->focusTrail().contains(below), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(!m_reader->states(below).contains(AtspiState::Focused));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible() && m_reader->focusTrail().contains(below); }));
        QVERIFY(caughtUp(*m_reader, prefs));
        QCOMPARE(m_reader->focusTrail().count(below), 1);
        QCOMPARE(m_reader->focusTrail().constLast(), below);
        QVERIFY(m_reader->states(below).contains(AtspiState::Focused));
        QCOMPARE(QApplication::focusWidget(), control);
    }
    // A menu opened by its title's key (Alt and the title's letter) closes with one Escape and gives
    // the focus back to the control it came from, heard there, in every window with a menu bar.
    void escapeFromMenuOpenedByItsKey_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("title");
        QTest::newRow("preferences, Alt+H") << "preferences" << 1;
        QTest::newRow("preferences, Alt+W") << "preferences" << 0;
        QTest::newRow("service center, Alt+H") << "service" << 1;
        QTest::newRow("about box, Alt+H") << "about" << 1;
    }
    void escapeFromMenuOpenedByItsKey()
    {
        QFETCH(QString, window);
        QFETCH(int, title);
        QVERIFY(openFramed(window));
        QWidget* frame = framed(window);
        QVERIFY(activate(frame));
        QWidget* control = nullptr;
        if (window == QLatin1String("preferences"))
            control = static_cast<PrefWindow*>(frame)->popSounds;
        else if (window == QLatin1String("service"))
            control = static_cast<ServiceWindow*>(frame)->CenterList;
        else
            control = static_cast<ZOKAAboutBox*>(frame)->Label4;
        auto* bar = frame->findChild<QMenuBar*>();
        QVERIFY(bar && bar->actions().size() > title);
        QAction* opened = bar->actions().at(title);
        QMenu* menu = opened->menu();
        const QKeySequence keys = QKeySequence::mnemonic(opened->text());
        QVERIFY(!keys.isEmpty());
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        QVERIFY(caughtUp(*m_reader, frame));
        const QString below = m_reader->focusTrail().value(m_reader->focusTrail().size() - 1);
        QVERIFY(!below.isEmpty());
        QTest::keyClick(control, keys[0].key(), keys[0].keyboardModifiers());
        QVERIFY(m_reader->waitFor([&] { return menu->isVisible() && menu->activeAction(); }));
        QVERIFY(caughtUp(*m_reader, frame));
        m_reader->events.clear();
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY2(m_reader->waitFor([&] { return !menu->isVisible() && control->hasFocus(); }),
                 qPrintable(QStringLiteral("focus on %1, highlighted %2")
                                .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing",
                                     bar->activeAction() ? bar->activeAction()->text() : QString())));
        QVERIFY(!bar->activeAction());
        QVERIFY(caughtUp(*m_reader, frame));
        QCOMPARE(m_reader->focusTrail(), QStringList{below});
        const QStringList focused = m_reader->focusedEverywhere();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(below + QLatin1Char(' ')), qPrintable(focused.join(QLatin1String(", "))));
    }
    // F10 announces the first menu and its first item once, whichever windows show the menu bar, and
    // no other window's menu bar claims the focus.
    void f10AnnouncesTheFirstMenuOnce_data()
    {
        QTest::addColumn<QStringList>("windows");
        QTest::newRow("preferences alone") << QStringList{QStringLiteral("preferences")};
        QTest::newRow("and the service center") << QStringList{QStringLiteral("service"), QStringLiteral("preferences")};
        QTest::newRow("and the service center and the about box")
            << QStringList{QStringLiteral("service"), QStringLiteral("about"), QStringLiteral("preferences")};
    }
    void f10AnnouncesTheFirstMenuOnce()
    {
        QFETCH(QStringList, windows);
        for (const QString& name : windows)
            QVERIFY(openFramed(name));
        PrefWindow* prefs = PrefWindow::existing();
        QVERIFY(activate(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar && !bar->actions().isEmpty());
        QMenu* first = bar->actions().constFirst()->menu();
        const QString title = withoutMnemonic(bar->actions().constFirst()->text());
        const QString item = withoutMnemonic(first->actions().constFirst()->text());
        QWidget* control = prefs->popSounds;
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        QVERIFY(caughtUp(*m_reader, prefs));
        m_reader->events.clear();
        QTest::keyClick(control, Qt::Key_F10);
        QVERIFY(m_reader->waitFor([&] { return first->isVisible() && m_reader->names(m_reader->focusTrail()).endsWith(item); }));
        QVERIFY(caughtUp(*m_reader, prefs));
        QStringList said;
        for (const QString& at : m_reader->focusTrail())
            said << m_reader->name(at);
        QVERIFY2(said.count(title) == 1 && said.count(item) == 1, qPrintable(said.join(QLatin1String(", "))));
        // The item is the one object of all the windows that says it has the focus: not another
        // window's bar, nor the bar or title of the open menu.
        QStringList focused;
        for (const QString& name : windows)
            focused << m_reader->focused(BusReader::path(framed(name)));
        QVERIFY2(focused.size() == 1 && focused.constFirst().endsWith(QLatin1Char(' ') + item),
                 qPrintable(focused.join(QLatin1String(", "))));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible(); }));
    }
    // Each window's menu bar is its own: its menus and items are read over the bus and say they are in
    // that window, also after a window was closed and opened again five times; F10 still opens it.
    void menuBarsBelongToTheirWindow_data()
    {
        QTest::addColumn<QString>("reopened");
        QTest::newRow("all open") << QString();
        QTest::newRow("preferences reopened") << QStringLiteral("preferences");
        QTest::newRow("service center reopened") << QStringLiteral("service");
        QTest::newRow("about box reopened") << QStringLiteral("about");
    }
    void menuBarsBelongToTheirWindow()
    {
        QFETCH(QString, reopened);
        const QStringList windows{QStringLiteral("preferences"), QStringLiteral("service"), QStringLiteral("about")};
        for (const QString& name : windows)
            QVERIFY(openFramed(name));
        for (int time = 0; !reopened.isEmpty() && time < 5; ++time) {
            framed(reopened)->close();
            flushDeferredDeletes();
            QVERIFY(!framed(reopened));
            QVERIFY(openFramed(reopened));
        }
        for (const QString& name : windows) {
            QWidget* window = framed(name);
            auto* bar = window->findChild<QMenuBar*>();
            QVERIFY(bar);
            const QString frame = BusReader::path(window);
            QStringList names;
            for (const QString& node : m_reader->descendants(BusReader::path(bar), 3)) {
                const QString owner = m_reader->windowOf(node);
                QVERIFY2(owner == frame, qPrintable(name + QLatin1String(": ") + m_reader->name(node) + QLatin1String(" is in ")
                                                    + m_reader->name(owner)));
                names << m_reader->name(node);
            }
            for (const char* expected : {"Window", "Show Restolo", "Help", "Visit Helpdesk", "Preferences", "Check for Updates"})
                QVERIFY2(names.contains(QLatin1String(expected)), qPrintable(name + QLatin1String(": ") + names.join(QLatin1Char('|'))));
        }
        QWidget* window = framed(reopened.isEmpty() ? QStringLiteral("preferences") : reopened);
        QVERIFY(activate(window));
        QMenu* first = window->findChild<QMenuBar*>()->actions().constFirst()->menu();
        const QString item = withoutMnemonic(first->actions().constFirst()->text());
        m_reader->events.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F10);
        QVERIFY2(m_reader->waitFor([&] { return first->isVisible() && m_reader->names(m_reader->focusTrail()).endsWith(item); }),
                 qPrintable(m_reader->names(m_reader->focusTrail())));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible(); }));
    }
    // F10 opens the window's menu bar at its first menu.
    void f10OpensTheMenuBar()
    {
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar);
        QMenu* first = bar->actions().constFirst()->menu();
        QVERIFY(m_reader->hearsUs(prefs));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : prefs, Qt::Key_F10);
        QVERIFY(m_reader->waitFor([&] { return first->isVisible(); }));
        const QString menu = BusReader::path(first);
        QVERIFY(m_reader->waitFor([&] { return m_reader->states(menu).contains(AtspiState::Showing); }));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible(); }));
    }
    // Qt's own entries of a text field's menu are named without their shortcut, which is their key
    // binding.
    void menuEntriesNamedWithoutShortcut()
    {
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setText(QStringLiteral("text"));
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        menu->popup(QPoint(10, 10));
        QVERIFY(m_reader->waitFor([&] { return menu->isVisible(); }));
        QStringList names;
        for (const QString& entry : m_reader->children(BusReader::path(menu.get())))
            names << m_reader->name(entry);
        QVERIFY2(names.contains(QStringLiteral("&Undo").remove(QLatin1Char('&'))) || names.contains(QStringLiteral("Undo")),
                 qPrintable(names.join(QLatin1Char('|'))));
        for (const QString& name : names)
            QVERIFY2(!name.contains(QLatin1Char('\t')), qPrintable(name));
        menu->hide();
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderMenus)

#include "tst_readermenus.moc"
