// What a screen reader hears follows the one object that holds the focus: a focus event names that
// object (a list's row rather than the list), a list's new row is heard once however the editor saves
// on the way, every window shows one focused object (menus opened from the keys or by a reader, message
// boxes), and a reader's request into a window that is not active moves there first. The test is its
// own reader (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "app/App.h"
#include "controls/SourceList.h"
#include "platform/MessageDialog.h"
#include "platform/SqliteDb.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKASenderButton.h"
#include "support/TemplateRows.h"

#include <QAccessible>
#include <QComboBox>
#include <QDBusMessage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QtTest>

namespace {

// The focus events (the bus's Focus signal) heard, by path, in order.
QStringList focusEvents(const BusReader& reader)
{
    QStringList paths;
    for (const ReaderEvent& e : reader.events)
        if (e.member == QLatin1String("Focus"))
            paths << e.path;
    return paths;
}

// The nearest control before (or after) the widget in its window's Tab chain.
QWidget* tabNeighbour(QWidget* widget, bool before)
{
    QWidget* at = widget;
    do {
        at = before ? at->previousInFocusChain() : at->nextInFocusChain();
    } while (at != widget
             && (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisibleTo(widget->window()) || !at->isEnabled()
                 || at->window() != widget->window() || at->focusProxy()));
    return at;
}

} // namespace

class TestReaderOneFocus : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // Tab or Shift+Tab into a list names the list's current row, which holds the focus, and never the
    // list itself.
    void tabIntoListNamesTheRow_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("templates, Tab") << "templates" << false;
        QTest::newRow("templates, Shift+Tab") << "templates" << true;
        QTest::newRow("service center, Tab") << "service" << false;
        QTest::newRow("service center, Shift+Tab") << "service" << true;
    }
    void tabIntoListNamesTheRow()
    {
        QFETCH(QString, list);
        QFETCH(bool, backwards);
        QWidget* control = nullptr;
        QString row;
        if (list == QLatin1String("templates")) {
            PrefWindow* prefs = openTemplates({"Tea", "Film"});
            QVERIFY(prefs);
            control = prefs->TemplateList;
            row = pathOfRow(prefs->TemplateList, prefs->TemplateList->currentRow());
        } else {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            QVERIFY(activate(center));
            control = center->CenterList;
            if (!center->CenterList->selectedItem())
                center->CenterList->row(1)->choose();
            QVERIFY(center->CenterList->selectedItem());
            row = BusReader::path(center->CenterList->selectedItem());
        }
        QWidget* from = tabNeighbour(control, !backwards);
        QVERIFY(from != control);
        from->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return from->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(from));
        QVERIFY(caughtUp(*m_reader, from->window()));
        m_reader->events.clear();
        QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(caughtUp(*m_reader, from->window()));
        QVERIFY(m_reader->states(row).contains(AtspiState::Focused));
        QCOMPARE(m_reader->names(focusEvents(*m_reader)), m_reader->name(row));
        QCOMPARE(m_reader->focusTrail(), QStringList{row});
    }

    // With an unsaved edit in the editor, moving the template list's row (a key, type-ahead, a
    // reader's request) is heard once, on the new row, and the edit is stored with its template.
    void rowHeardOnceWhateverTheEditorSaves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Down") << "Down";
        QTest::newRow("type-ahead") << "type-ahead";
        QTest::newRow("a reader's focus request") << "reader";
    }
    void rowHeardOnceWhateverTheEditorSaves()
    {
        QFETCH(QString, how);
        PrefWindow* prefs = openTemplates({"Tea", "Film", "Cake"});
        QVERIFY(prefs);
        QListWidget* list = prefs->TemplateList;
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(m_reader->waitFor([&] { return list->currentRow() == 1; }));
        // An edit of Film's title, not yet stored.
        prefs->txtTempTitel->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return prefs->txtTempTitel->hasFocus(); }));
        prefs->txtTempTitel->end(false);
        QTest::keyClicks(prefs->txtTempTitel, QStringLiteral("X"));
        QVERIFY(m_reader->waitFor([&] { return prefs->txtTempTitel->text() == QLatin1String("FilmX"); }));
        const QString cake = pathOfRow(list, 2);
        if (how == QLatin1String("reader")) {
            QVERIFY(caughtUp(*m_reader, prefs));
            m_reader->events.clear();
            const QDBusMessage reply = m_reader->call(cake, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
            QVERIFY2(reply.arguments().value(0).toBool(), qPrintable(reply.errorMessage()));
        } else {
            list->setFocus(Qt::TabFocusReason);
            QVERIFY(m_reader->waitFor([&] { return list->hasFocus(); }));
            QVERIFY(caughtUp(*m_reader, prefs));
            m_reader->events.clear();
            QTest::keyClick(list, how == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_C);
        }
        QVERIFY(m_reader->waitFor([&] { return list->currentRow() == 2 && list->hasFocus(); }));
        QVERIFY(caughtUp(*m_reader, prefs));
        QVERIFY2(m_reader->focusTrail() == QStringList{cake}, qPrintable(m_reader->names(m_reader->focusTrail())));
        QCOMPARE(focusEvents(*m_reader), QStringList{cake});
        QCOMPARE(prefs->txtTempTitel->text(), QStringLiteral("Cake"));
        QCOMPARE(storedTitles(), (QStringList{"Tea", "FilmX", "Cake"}));
    }

    // Space on a pop-up opens its list: what is heard last is the current entry, by its name, and
    // the list is named after its pop-up.
    void popUpListIsNamed()
    {
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        QComboBox* box = prefs->popSounds;
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return box->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(box));
        QVERIFY(caughtUp(*m_reader, prefs));
        m_reader->events.clear();
        QTest::keyClick(box, Qt::Key_Space);
        QWidget* popup = box->view()->window();
        QVERIFY(m_reader->waitFor([&] { return popup->isVisible() && box->view()->hasFocus(); }));
        QVERIFY(caughtUp(*m_reader, prefs));
        const QString entry = BusReader::path(QAccessible::queryAccessibleInterface(box->view())->child(box->view()->currentIndex().row()));
        const QStringList heard = focusEvents(*m_reader);
        QVERIFY2(!heard.isEmpty() && heard.constLast() == entry && heard.count(entry) == 1, qPrintable(m_reader->names(heard)));
        QCOMPARE(m_reader->name(heard.constLast()), box->currentText());
        const QString listPath = m_reader->children(BusReader::path(box)).value(0);
        QCOMPARE(m_reader->name(listPath), m_reader->name(BusReader::path(box)));
        QVERIFY(!m_reader->name(listPath).isEmpty());
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !popup->isVisible(); }));
    }

    // One object of all the program's windows says it holds the focus: in a menu opened by the keys,
    // in a message box.
    void oneFocusedObjectInMenusAndBoxes_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* row : {"F10, Right, Down", "message box"})
            QTest::newRow(row) << row;
    }
    void oneFocusedObjectInMenusAndBoxes()
    {
        QFETCH(QString, where);
        PrefWindow* prefs = m_session->open();
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(QTest::qWaitForWindowExposed(center));
        QVERIFY(m_reader->hearsUs(prefs));
        if (where == QLatin1String("message box")) {
            QVERIFY(activate(center));
            QStringList focused;
            QString expected;
            MessageDialog::setAnswerer([&](QMessageBox& box) -> QAbstractButton* {
                box.show();
                if (QTest::qWaitForWindowActive(&box) && m_reader->waitFor([&] { return box.focusWidget() != nullptr; })) {
                    caughtUp(*m_reader, &box);
                    expected = BusReader::path(box.focusWidget());
                    focused = m_reader->focusedEverywhere();
                }
                return box.buttons().value(0);
            });
            center->FeedbackButton->sendFeedback();
            MessageDialog::setAnswerer(nullptr);
            QVERIFY(!expected.isEmpty());
            QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(expected + QLatin1Char(' ')),
                     qPrintable(focused.join(QLatin1String(", "))));
            return;
        }
        QVERIFY(activate(prefs));
        QWidget* control = prefs->popSounds;
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar && bar->actions().size() >= 2);
        QMenu* first = bar->actions().at(0)->menu();
        QMenu* second = bar->actions().at(1)->menu();
        QTest::keyClick(control, Qt::Key_F10);
        QVERIFY(m_reader->waitFor([&] { return first->isVisible() && first->activeAction(); }));
        QTest::keyClick(first, Qt::Key_Right);
        QVERIFY(m_reader->waitFor([&] { return second->isVisible() && second->activeAction(); }));
        QAction* was = second->activeAction();
        QTest::keyClick(second, Qt::Key_Down);
        QVERIFY(m_reader->waitFor([&] { return second->activeAction() && second->activeAction() != was; }));
        const QString expected = m_reader->children(BusReader::path(second)).value(int(second->actions().indexOf(second->activeAction())));
        QVERIFY(caughtUp(*m_reader, prefs));
        const QStringList focused = m_reader->focusedEverywhere();
        second->close();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(expected + QLatin1Char(' ')),
                 qPrintable(QStringLiteral("expected %1 (%2), focused: %3")
                                .arg(expected, m_reader->name(expected), focused.join(QLatin1String(", ")))));
    }

    // A reader opens a menu of a window that is not active: the window comes forward and the menu
    // opens at an item, the one focused object; Escape leaves one focused object in that window, and
    // Tab moves on among its controls.
    void readerMenuInAnotherWindow()
    {
        PrefWindow* prefs = m_session->open();
        QVERIFY(QTest::qWaitForWindowExposed(prefs));
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(activate(center));
        QVERIFY(m_reader->hearsUs(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar && bar->actions().size() >= 2);
        QAction* help = bar->actions().at(1);
        QVERIFY(m_reader->act(BusReader::path(help), QAccessibleActionInterface::showMenuAction()));
        QVERIFY(m_reader->waitFor([&] { return help->menu()->isVisible() && prefs->isActiveWindow(); }));
        QVERIFY(m_reader->waitFor([&] { return help->menu()->activeAction() != nullptr; }));
        QVERIFY(caughtUp(*m_reader, prefs));
        const QString item = m_reader->children(BusReader::path(help->menu()))
                                 .value(int(help->menu()->actions().indexOf(help->menu()->activeAction())));
        QStringList focused = m_reader->focusedEverywhere();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(item + QLatin1Char(' ')),
                 qPrintable(focused.join(QLatin1String(", "))));
        QTest::keyClick(help->menu(), Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !help->menu()->isVisible() && !bar->activeAction(); }));
        QVERIFY(m_reader->waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != bar; }));
        QVERIFY(caughtUp(*m_reader, prefs));
        focused = m_reader->focusedEverywhere();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(BusReader::path(QApplication::focusWidget()) + QLatin1Char(' ')),
                 qPrintable(focused.join(QLatin1String(", "))));
        QWidget* was = QApplication::focusWidget();
        QTest::keyClick(was, Qt::Key_Tab);
        QVERIFY(m_reader->waitFor([&] { return QApplication::focusWidget() != was; }));
        QVERIFY(!qobject_cast<QMenuBar*>(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->window(), prefs);
    }

    // A reader's focus request on a template row while another window is active: Preferences comes
    // forward and the row takes the focus with its template in the editor, as the keys would. Where
    // Preferences cannot come forward (hidden), the request changes nothing.
    void readerFocusRequestInAnotherWindow_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("behind the service center") << false;
        QTest::newRow("hidden") << true;
    }
    void readerFocusRequestInAnotherWindow()
    {
        QFETCH(bool, hidden);
        PrefWindow* prefs = openTemplates({"Tea", "Film"});
        QVERIFY(prefs);
        QListWidget* list = prefs->TemplateList;
        QCOMPARE(list->currentRow(), 0);
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(activate(center));
        QVERIFY(m_reader->hearsUs(prefs));
        if (hidden)
            prefs->hide();
        const QString film = pathOfRow(list, 1);
        m_reader->events.clear();
        m_reader->call(film, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        if (hidden) {
            // The request has been dealt with once it is answered, and a mark sent after it is heard.
            QVERIFY(caughtUp(*m_reader, center));
            QCOMPARE(list->currentRow(), 0);
            QCOMPARE(prefs->txtTempTitel->text(), QStringLiteral("Tea"));
            QVERIFY(!prefs->isVisible());
            QVERIFY(center->isActiveWindow());
            QVERIFY(!m_reader->focusTrail().contains(film));
            return;
        }
        QVERIFY2(m_reader->waitFor([&] { return prefs->isActiveWindow() && list->hasFocus(); }),
                 qPrintable(QStringLiteral("active %1, row %2, editor %3")
                                .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QString())
                                .arg(list->currentRow())
                                .arg(prefs->txtTempTitel->text())));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(prefs->txtTempTitel->text(), QStringLiteral("Film"));
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(film); }));
        QVERIFY(m_reader->states(film).contains(AtspiState::Focused));
    }

private:
    QStringList storedTitles() const
    {
        QStringList stored;
        auto query = m_session->app()->TemplateDB->select(QStringLiteral("SELECT titel FROM quorlin_templates ORDER BY quorlin_id"));
        while (query && query->next())
            stored << query->text(0);
        return stored;
    }

};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderOneFocus)

#include "tst_readeronefocus.moc"
