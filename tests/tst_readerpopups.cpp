// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// pop-ups, drawn and Qt's: their value, their list, an entry a reader chooses. The test is its own reader
// (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "controls/ActionBar.h"
#include "controls/PillButton.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QtTest>

class TestReaderPopUps : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // A pill is read as text (its value) only where it is a pop-up; a push pill is a plain button.
    void pillTextOnlyForPopUps_data()
    {
        QTest::addColumn<bool>("popUp");
        QTest::newRow("pop-up pill") << true;
        QTest::newRow("push pill") << false;
    }
    void pillTextOnlyForPopUps()
    {
        QFETCH(bool, popUp);
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(QTest::qWaitForWindowExposed(center));
        PillButton* pill = popUp ? center->PBugClassification : center->PillButton1;
        QCOMPARE(pill->hasMenu(), popUp);
        const QStringList interfaces =
            m_reader->call(BusReader::path(pill), QStringLiteral("Accessible"), QStringLiteral("GetInterfaces")).arguments().value(0).toStringList();
        QVERIFY(interfaces.contains(QStringLiteral("org.a11y.atspi.Action")));
        QCOMPARE(interfaces.contains(QStringLiteral("org.a11y.atspi.Text")), popUp);
    }
    // A pop-up reads its value, its list has the value's entry selected while closed, and a new value
    // is announced with its text.
    void popUpsReadAndAnnounceTheirValue_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* row : {"Notification:", "Not. Time:", "Sound:", "Shortcut:", "Type:", "update interval"})
            QTest::newRow(row) << row;
    }
    void popUpsReadAndAnnounceTheirValue()
    {
        QFETCH(QString, control);
        QWidget* popUp = popUpNamed(control);
        QVERIFY(popUp);
        QVERIFY(m_reader->hearsUs(popUp));
        const QString at = BusReader::path(popUp);
        auto* box = qobject_cast<QComboBox*>(popUp);
        auto* pill = qobject_cast<PillButton*>(popUp);
        const QString before = box ? box->currentText() : pill->caption().trimmed();
        QCOMPARE(m_reader->text(at), before);
        if (box) {
            // The list, never opened, has the value's entry selected.
            const QStringList lists = m_reader->children(at);
            QVERIFY(!lists.isEmpty());
            QStringList selected;
            for (const QString& entry : m_reader->children(lists.first())) {
                if (m_reader->states(entry).contains(AtspiState::Selected))
                    selected << m_reader->name(entry);
            }
            QCOMPARE(selected, QStringList{before});
        }
        // Another value, chosen as the user chooses it.
        m_reader->events.clear();
        QString now;
        if (box) {
            const int other = (box->currentIndex() + 1) % box->count();
            now = box->itemText(other);
            chooseRow(box, other);
        } else {
            for (QAction* entry : pill->menu()->actions()) {
                if (!entry->isSeparator() && entry->isEnabled() && entry->text() != before) {
                    now = entry->text();
                    entry->trigger();
                    break;
                }
            }
        }
        QVERIFY(!now.isEmpty());
        QVERIFY2(m_reader->waitFor([&] {
                     return m_reader->heardAny([&](const ReaderEvent& e) {
                         return e.path == at && e.member == QLatin1String("TextChanged") && e.kind == QLatin1String("insert")
                             && e.data.toString() == now;
                     });
                 }),
                 qPrintable(now));
        QCOMPARE(m_reader->text(at), now);
    }
    // Pressing a pop-up through the bus opens its list, and pressing it again closes it.
    void popUpPressOpensAndCloses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("pill") << "Notification:";
        QTest::newRow("Qt's pop-up") << "Sound:";
    }
    void popUpPressOpensAndCloses()
    {
        QFETCH(QString, control);
        QWidget* popUp = popUpNamed(control);
        QVERIFY(popUp);
        QWidget* list = qobject_cast<QComboBox*>(popUp) ? qobject_cast<QComboBox*>(popUp)->view()->window()
                                                         : static_cast<QWidget*>(static_cast<PillButton*>(popUp)->menu());
        const QString at = BusReader::path(popUp);
        QVERIFY(m_reader->press(at));
        QVERIFY(m_reader->waitFor([&] { return list->isVisible(); }));
        QVERIFY(m_reader->press(at));
        QVERIFY(m_reader->waitFor([&] { return !list->isVisible(); }));
    }
    // A reader's press or toggle on an entry of an open pop-up chooses it as Return does: the pop-up
    // closes on the entry, which is stored as a click's choice is (and shown again when the window
    // opens anew).
    void popUpEntryChosenByReaderIsStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        for (const char* control : {"Sound:", "Type:"}) {
            for (const char* action : {"Press", "Toggle"})
                QTest::addRow("%s %s", control, action) << control << action;
        }
    }
    void popUpEntryChosenByReaderIsStored()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        auto* box = qobject_cast<QComboBox*>(popUpNamed(control));
        QVERIFY(box && box->isEnabled());
        QVERIFY(activate(box->window()));
        const int other = (box->currentIndex() + 1) % box->count();
        const QString chosen = box->itemText(other);
        QVERIFY(m_reader->hearsUs(box));
        QVERIFY(m_reader->press(BusReader::path(box)));
        QWidget* list = box->view()->window();
        QVERIFY(m_reader->waitFor([&] { return list->isVisible(); }));
        const QStringList lists = m_reader->children(BusReader::path(box));
        QVERIFY(!lists.isEmpty());
        const QStringList entries = m_reader->children(lists.first());
        QVERIFY(other < entries.size());
        QCOMPARE(m_reader->name(entries.at(other)), chosen);
        QVERIFY(m_reader->act(entries.at(other), action));
        QVERIFY2(m_reader->waitFor([&] { return !list->isVisible(); }), "the pop-up stays open");
        QCOMPARE(box->currentText(), chosen);
        if (control == QLatin1String("Sound:")) {
            QCOMPARE(m_session->storedSettings().value(QStringLiteral("sound")).toString(), chosen);
            return;
        }
        m_session->closeWindow();
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QTRY_COMPARE(prefs->TemplateList->count(), 1);
        QCOMPARE(prefs->popTempType->currentText(), chosen);
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderPopUps)

#include "tst_readerpopups.moc"
