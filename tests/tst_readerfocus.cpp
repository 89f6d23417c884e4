// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// one focused object across the windows, and a reader's focus requests. The test is its own reader
// (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "controls/ActionBar.h"
#include "controls/GradiantCanvas.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "update/UpdateWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDBusMessage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolButton>
#include <functional>
#include <QtTest>

class TestReaderFocus : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // One focused object: a closed pop-up's entries, the template list's rows and the chosen action
    // tab claim no focus while the focus is elsewhere.
    void oneFocusedObject_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* row : {"closed pop-up", "template list", "action tabs"})
            QTest::newRow(row) << row;
    }
    void oneFocusedObject()
    {
        QFETCH(QString, where);
        if (where == QLatin1String("action tabs")) {
            QuorlinWindow* timer = openTimer();
            QVERIFY(timer);
            QVERIFY(activate(timer));
            QVERIFY(holdsTheOneFocus(timer, timer->NotificationMenu()));
            return;
        }
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        QWidget* focus = prefs->popSounds;
        if (where == QLatin1String("template list")) {
            clickToolItem(prefs, "ToolItem3");
            QVERIFY(waitForPage(prefs, 1));
            prefs->ActionBar1->addButton()->click();
            prefs->ActionBar1->addButton()->click();
            QTRY_COMPARE(prefs->TemplateList->count(), 2);
            focus = prefs->txtTempTitel;
        } else {
            chooseRow(prefs->popSounds, (prefs->popSounds->currentIndex() + 1) % prefs->popSounds->count());
        }
        QVERIFY(holdsTheOneFocus(prefs, focus));
    }
    // One focused object in all the program's windows (Preferences, the Service Center and the About
    // box open) after each action: the row of a list with the focus, not the list as well; the text
    // area, not its viewport; a menu's item, not the bar and the menu's title as well; the pop-up an
    // entry was left in by Escape, not the entry.
    void focusedObjectIsOneAcrossWindows_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* row : {"template list", "template notes", "release notes", "service center list", "menu opened by F10",
                                "open pop-up", "pop-up closed by Escape"})
            QTest::newRow(row) << row;
    }
    void focusedObjectIsOneAcrossWindows()
    {
        QFETCH(QString, where);
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        for (int added = 0; added < 2; ++added)
            prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 2);
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        ZOKAAboutBox::instance()->Show();
        QVERIFY(m_reader->hearsUs(prefs));
        QString expected;
        const auto focusOn = [&](QWidget* control) {
            if (!activate(control->window()))
                return false;
            control->setFocus(Qt::TabFocusReason);
            return m_reader->waitFor([&] { return control->hasFocus(); });
        };
        if (where == QLatin1String("template list")) {
            QVERIFY(focusOn(prefs->TemplateList));
            QVERIFY(prefs->TemplateList->currentRow() >= 0);
            expected = BusReader::path(QAccessible::queryAccessibleInterface(prefs->TemplateList)->child(prefs->TemplateList->currentRow()));
        } else if (where == QLatin1String("template notes")) {
            QVERIFY(focusOn(prefs->txtTempNotes));
            expected = BusReader::path(prefs->txtTempNotes);
        } else if (where == QLatin1String("release notes")) {
            UpdateWindow* update = UpdateWindow::instance();
            update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                         QStringLiteral("ZOKA Restolo"));
            update->web->setPlainText(QStringLiteral("Fixed."));
            QVERIFY(focusOn(update->web));
            expected = BusReader::path(update->web);
        } else if (where == QLatin1String("service center list")) {
            SourceList* list = center->CenterList;
            QVERIFY(focusOn(list));
            SourceListItem* was = list->selectedItem();
            QTest::keyClick(list, Qt::Key_Down);
            QVERIFY(m_reader->waitFor([&] { return list->selectedItem() && list->selectedItem() != was; }));
            expected = BusReader::path(list->selectedItem());
        } else if (where == QLatin1String("menu opened by F10")) {
            QVERIFY(focusOn(prefs->popTempType));
            auto* bar = prefs->findChild<QMenuBar*>();
            QVERIFY(bar && !bar->actions().isEmpty());
            QMenu* first = bar->actions().constFirst()->menu();
            QTest::keyClick(prefs->popTempType, Qt::Key_F10);
            QVERIFY(m_reader->waitFor([&] { return first->isVisible() && first->activeAction(); }));
            const QStringList items = m_reader->children(BusReader::path(first));
            QVERIFY(!items.isEmpty());
            expected = items.at(first->actions().indexOf(first->activeAction()));
        } else {
            QComboBox* box = prefs->popTempType;
            QVERIFY(focusOn(box));
            QWidget* list = box->view()->window();
            box->showPopup();
            QVERIFY(m_reader->waitFor([&] { return list->isVisible() && box->view()->hasFocus(); }));
            const int was = box->view()->currentIndex().row();
            QTest::keyClick(box->view(), Qt::Key_Down);
            QVERIFY(m_reader->waitFor([&] { return box->view()->currentIndex().row() != was; }));
            expected = BusReader::path(QAccessible::queryAccessibleInterface(box->view())->child(box->view()->currentIndex().row()));
            if (where == QLatin1String("pop-up closed by Escape")) {
                QTest::keyClick(box->view(), Qt::Key_Escape);
                QVERIFY(m_reader->waitFor([&] { return !list->isVisible() && box->hasFocus(); }));
                expected = BusReader::path(box);
            }
        }
        QVERIFY(caughtUp(*m_reader, prefs));
        const QStringList focused = m_reader->focusedEverywhere();
        // No menu left open past the row.
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(expected + QLatin1Char(' ')),
                 qPrintable(QStringLiteral("expected %1 (%2), focused: %3").arg(expected, m_reader->name(expected), focused.join(QLatin1String(", ")))));
    }
    // A reader's focus request (the bus's GrabFocus) is honoured by every control the keyboard puts
    // the focus on: Qt's pop-ups of the preferences, a template's row, a service center's entry, a tab
    // of the timer's actions. The row, entry or tab asked for is the one that then holds the focus.
    void focusRequestHonoured_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("current");  // the row, entry or tab asked for is the current one already
        for (const char* row : {"popSounds", "popKey", "PopupMenu1", "popTempType", "popTempNotification", "popTempSound",
                                "popTempTime"})
            QTest::newRow(row) << row << false;
        for (const char* row : {"template row", "service center entry", "action tab"}) {
            QTest::addRow("%s", row) << row << false;
            QTest::addRow("%s, the current one", row) << row << true;
        }
    }
    void focusRequestHonoured()
    {
        QFETCH(QString, control);
        QFETCH(bool, current);
        QWidget* taker = nullptr;       // what holds the keys afterwards
        QString at;                     // what the reader asks
        std::function<bool()> chosen = [] { return true; };
        if (control == QLatin1String("service center entry")) {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            SourceList* list = center->CenterList;
            SourceListRow* entry = nullptr;
            for (int i = 0; i < list->rowCount() && !entry; ++i) {
                if (list->row(i)->kind() == SourceListRow::Kind::Item && list->row(i) != list->selectedItem())
                    entry = list->row(i);
            }
            if (current)
                entry->choose();
            QVERIFY(entry);
            taker = list;
            at = BusReader::path(entry);
            chosen = [list, entry] { return list->selectedItem() == entry; };
        } else if (control == QLatin1String("action tab")) {
            QuorlinWindow* timer = openTimer();
            QVERIFY(timer);
            GradiantCanvas* tabs = timer->GradiantCanvas1();
            const int tab = current ? tabs->TabSelected : tabs->TabSelected == 1 ? 2 : 1;
            taker = tabs;
            at = BusReader::path(QAccessible::queryAccessibleInterface(tabs)->child(tab - 1));
            chosen = [tabs, tab] { return tabs->TabSelected == tab; };
        } else {
            PrefWindow* prefs = m_session->open();
            if (control == QLatin1String("PopupMenu1")) {
                clickToolItem(prefs, "update_pref");
                QVERIFY(waitForPage(prefs, 2));
            } else if (control.startsWith(QLatin1String("popTemp")) || control == QLatin1String("template row")) {
                clickToolItem(prefs, "ToolItem3");
                QVERIFY(waitForPage(prefs, 1));
                for (int added = 0; added < 2; ++added)
                    prefs->ActionBar1->addButton()->click();
                QTRY_COMPARE(prefs->TemplateList->count(), 2);
                // A notification with a sound: every template pop-up can be used.
                chooseRow(prefs->popTempNotification, 3);
            }
            if (control == QLatin1String("template row")) {
                QListWidget* list = prefs->TemplateList;
                const int row = current ? list->currentRow() : list->currentRow() == 0 ? 1 : 0;
                QVERIFY(row >= 0);
                taker = list;
                at = BusReader::path(QAccessible::queryAccessibleInterface(list)->child(row));
                chosen = [list, row] { return list->currentRow() == row; };
            } else {
                taker = prefs->findChild<QComboBox*>(control);
                QVERIFY(taker);
                at = BusReader::path(taker);
            }
        }
        QVERIFY(taker->isEnabled());
        QVERIFY(activate(taker->window()));
        taker->clearFocus();
        QVERIFY(!taker->hasFocus());
        QVERIFY(m_reader->hearsUs(taker));
        const QDBusMessage reply = m_reader->call(at, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        QVERIFY2(reply.arguments().value(0).toBool(), qPrintable(reply.errorMessage()));
        QVERIFY(m_reader->waitFor([&] { return taker->hasFocus() && chosen(); }));
        QVERIFY(m_reader->states(at).contains(AtspiState::Focused));
        // And the reader hears it take the focus.
        QVERIFY2(m_reader->waitFor([&] { return m_reader->focusTrail().contains(at); }), qPrintable(m_reader->names(m_reader->focusTrail())));
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderFocus)

#include "tst_readerfocus.moc"
