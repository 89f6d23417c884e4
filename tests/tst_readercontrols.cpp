// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// drawn controls and the timer window: the focus asked for, the action tabs, the service center's list, the
// time fields. The test is its own reader (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "app/App.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "controls/SourceList.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "service/ServiceWindow.h"

#include <QAccessible>
#include <QDBusMessage>
#include <QtTest>

class TestReaderControls : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // A time set in the timer window's fields by a reader is the user's, as if typed, with the focus in
    // the field or not: the remaining time follows it, not only the time display.
    void timerFieldSetByReaderSetsTheRemainingTime_data()
    {
        QTest::addColumn<bool>("hours");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("focused");
        QTest::newRow("hours") << true << "running_hours" << true;
        QTest::newRow("minutes") << false << "running_minutes" << true;
        QTest::newRow("hours, focus elsewhere") << true << "running_hours" << false;
        QTest::newRow("minutes, focus elsewhere") << false << "running_minutes" << false;
    }
    void timerFieldSetByReaderSetsTheRemainingTime()
    {
        QFETCH(bool, hours);
        QFETCH(QString, column);
        QFETCH(bool, focused);
        QuorlinWindow* window = openTimer();
        QVERIFY(window && activate(window));
        MyTextField* field = hours ? window->hoursField() : window->minutesField();
        QWidget* focus = focused ? static_cast<QWidget*>(field) : window->GradiantCanvas1();
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return focus->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(field));
        const QList<QVariant> reply = m_reader->call(BusReader::path(field), QStringLiteral("EditableText"),
            QStringLiteral("SetTextContents"), {QStringLiteral("7")}).arguments();
        QVERIFY2(reply.value(0).toBool(), qPrintable(reply.value(0).toString()));
        QCOMPARE(field->text(), QStringLiteral("7"));
        ZOKARestoloClass* record = m_session->app()->actualQuorlinItem;
        QCOMPARE(record->getActualRestoloValue(column, qint32(-1)), 7);
        QCOMPARE(record->getActualRestoloValue(QStringLiteral("running_seconds"), qint32(-1)), 0);
    }
    // The arrows in the service center's list move the focus from entry to entry, as in a list of Qt's.
    void sourceListArrowsMoveTheFocus()
    {
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(activate(center));
        SourceList* list = center->CenterList;
        SourceListRow* bugReport = nullptr;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->row(i)->rowTag() == QLatin1String("bugreport"))
                bugReport = list->row(i);
        QVERIFY(bugReport);
        bugReport->choose();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return list->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(list));
        const QString from = BusReader::path(bugReport);
        m_reader->events.clear();
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(m_reader->waitFor([&] { return list->selectedItem() != bugReport; }));
        const QString to = BusReader::path(list->selectedItem());
        QVERIFY2(m_reader->waitFor([&] { return m_reader->focusTrail().contains(to); }), qPrintable(m_reader->heardLog()));
        QVERIFY(m_reader->states(to).contains(AtspiState::Focusable));
        QVERIFY(m_reader->states(to).contains(AtspiState::Focused));
        QVERIFY(!m_reader->states(from).contains(AtspiState::Focused));
        QTest::keyClick(list, Qt::Key_Up);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrailAfter(to).contains(from); }));
    }
    // A reader asks a drawn control for the focus (the bus's GrabFocus) and the control takes it, as
    // Qt's own do.
    void drawnControlsTakeTheFocusAsked_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* row : {"Notification:", "Not. Time:", "action tabs", "start", "reset", "close", "push pill", "link", "page tab"})
            QTest::newRow(row) << row;
    }
    void drawnControlsTakeTheFocusAsked()
    {
        QFETCH(QString, control);
        QWidget* asked = drawnControl(control);
        QVERIFY(asked);
        QVERIFY(activate(asked->window()));
        asked->clearFocus();
        QVERIFY(!asked->hasFocus());
        QVERIFY(m_reader->hearsUs(asked));
        const QString at = BusReader::path(asked);
        const QDBusMessage reply = m_reader->call(at, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        QVERIFY2(reply.arguments().value(0).toBool(), qPrintable(reply.errorMessage()));
        QVERIFY(m_reader->waitFor([&] { return asked->hasFocus(); }));
        // Heard taking it: the control, or the part of it that holds its focus (the chosen tab).
        const QStringList holders = QStringList{at} + m_reader->children(at);
        QVERIFY2(m_reader->waitFor([&] {
                     const QStringList trail = m_reader->focusTrail();
                     return !trail.isEmpty() && holders.contains(trail.constLast())
                         && m_reader->states(trail.constLast()).contains(AtspiState::Focused);
                 }),
                 qPrintable(m_reader->names(m_reader->focusTrail())));
    }
    // A tab chosen on the action tabs (Left and Right, or a click) is announced as selected and
    // focused, and the tab left behind as no longer selected.
    void actionTabAnnounced_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("arrows") << false;
        QTest::newRow("click") << true;
    }
    void actionTabAnnounced()
    {
        QFETCH(bool, click);
        QuorlinWindow* window = openTimer();
        QVERIFY(activate(window));
        GradiantCanvas* tabs = window->GradiantCanvas1();
        tabs->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return tabs->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(tabs));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabs);
        const QString shutdown = BusReader::path(list->child(0)), restart = BusReader::path(list->child(1));
        QCOMPARE(m_reader->name(restart), QStringLiteral("Restart"));
        const auto choose = [&](int tab, Qt::Key key) {
            if (click)
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->mapFromGlobal(list->child(tab)->rect().center()));
            else
                QTest::keyClick(tabs, key);
        };
        const auto heardSelected = [&](const QString& at, int selected) {
            return m_reader->waitFor([&] {
                return m_reader->heardAny([&](const ReaderEvent& e) { return e.path == at && e.kind == QLatin1String("selected") && e.detail1 == selected; });
            });
        };
        m_reader->events.clear();
        choose(1, Qt::Key_Right);
        QVERIFY(m_reader->waitFor([&] { return tabs->TabSelected == 2; }));
        QVERIFY(heardSelected(restart, 1));
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(restart); }));
        QVERIFY2(heardSelected(shutdown, 0), qPrintable(m_reader->heardLog()));
        QVERIFY(m_reader->states(restart).contains(AtspiState::Focused));
        QVERIFY(!m_reader->states(shutdown).contains(AtspiState::Focused));
        QVERIFY(!m_reader->states(shutdown).contains(AtspiState::Selected));
        QCOMPARE(m_reader->focused(BusReader::path(window)).size(), 1);
        m_reader->events.clear();
        choose(0, Qt::Key_Left);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(shutdown); }));
        QVERIFY2(heardSelected(restart, 0), qPrintable(m_reader->heardLog()));
        m_session->app()->QuorlinTimer->setMode(0);
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderControls)

#include "tst_readercontrols.moc"
