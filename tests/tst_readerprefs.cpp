// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// preferences: check boxes, page tabs, Add and Remove. The test is its own reader (support/BusReader.h), on
// a real X server of its own.
#include "support/ReaderBusTest.h"
#include "app/App.h"
#include "controls/ActionBar.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

class TestReaderPrefs : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // Remove on the last template turns Remove and the fields off: the focus goes to Add, and nowhere
    // on the way.
    void removeLastTemplateFocusesAdd()
    {
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QVERIFY(activate(prefs));
        prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 1);
        QToolButton* remove = prefs->ActionBar1->removeButton();
        QToolButton* add = prefs->ActionBar1->addButton();
        QVERIFY(m_reader->hearsUs(prefs));
        remove->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return remove->hasFocus(); }));
        const QString removePath = BusReader::path(remove), addPath = BusReader::path(add);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(removePath); }));
        QTest::keyClick(remove, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(prefs->TemplateList->count(), 0, kReaderWaitMs);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrailAfter(removePath).contains(addPath); }));
        QVERIFY2(m_reader->focusTrailAfter(removePath) == QStringList{addPath},
                 qPrintable(m_reader->names(m_reader->focusTrailAfter(removePath))));
        QCOMPARE(QApplication::focusWidget(), add);
    }
    // A check box a reader toggles (its toggle action, which is no click) stores its setting, and the
    // window opened again shows it.
    void prefsBoxToggledByReaderIsStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        const std::pair<const char*, const char*> boxes[] = {
            {"chkPresetsPlaySound", "preset_notification_sound"}, {"chkPresetNotification", "preset_notification"},
            {"chkOpenQuorlinWindow", "preset_mainwindow"},       {"chkShowMainWindowAtLaunch", "mainWindow"},
            {"chkUseGrowl", "growl"},                           {"chkShowTime", "statusitem_time"},
            {"chkShowStatusItem", "statusitem_show"},           {"chkCommandKey", "globalhotkey_command"},
            {"chkOptionKey", "globalhotkey_option"},           {"chkControlKey", "globalhotkey_control"},
            {"CheckBox1", "automaticallyChecksForUpdates"},
        };
        for (const auto& [control, key] : boxes)
            QTest::newRow(control) << control << key;
    }
    void prefsBoxToggledByReaderIsStored()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        m_session->app()->isGrowlInstalled = true;
        PrefWindow* prefs = m_session->open();
        if (control == QLatin1String("CheckBox1")) {
            clickToolItem(prefs, "update_pref");
            QVERIFY(waitForPage(prefs, 2));
        }
        auto* box = prefs->findChild<QCheckBox*>(control);
        QVERIFY(box && box->isEnabled());
        const bool now = !box->isChecked();
        QVERIFY(m_reader->press(BusReader::path(box)));
        QVERIFY(m_reader->waitFor([&] { return box->isChecked() == now; }));
        // The updates setting is stored as text.
        const QJsonValue expected = control == QLatin1String("CheckBox1") ? QJsonValue(now ? "true" : "false") : QJsonValue(now);
        QCOMPARE(m_session->storedSettings().value(key), expected);
        m_session->restart();
        m_session->app()->isGrowlInstalled = true;
        QCOMPARE(m_session->open()->findChild<QCheckBox*>(control)->isChecked(), now);
    }
    // A page tab chosen by Space or a click is announced checked and selected, the tab left behind
    // unchecked and no longer selected.
    void prefsPageTabChosenIsSelected_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Templates by Space") << "ToolItem3" << true;
        QTest::newRow("Updates by Space") << "update_pref" << true;
        QTest::newRow("Templates by a click") << "ToolItem3" << false;
    }
    void prefsPageTabChosenIsSelected()
    {
        QFETCH(QString, item);
        QFETCH(bool, byKey);
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        QToolBar* bar = prefs->PrefToolBar1;
        QWidget* left = bar->widgetForAction(bar->findChild<QAction*>(QStringLiteral("ToolItem1")));
        QWidget* chosen = bar->widgetForAction(bar->findChild<QAction*>(item));
        QVERIFY(left && chosen);
        QVERIFY(m_reader->hearsUs(prefs));
        const QString leftPath = BusReader::path(left), chosenPath = BusReader::path(chosen);
        QVERIFY(m_reader->states(leftPath).contains(AtspiState::Checked));
        if (byKey) {
            chosen->setFocus(Qt::TabFocusReason);
            QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(chosenPath); }));
            QTest::keyClick(chosen, Qt::Key_Space);
        } else {
            QTest::mouseClick(chosen, Qt::LeftButton);
        }
        const auto heard = [&](const QString& at, const char* kind, int value) {
            return m_reader->heardAny([&](const ReaderEvent& e) {
                return e.path == at && e.member == QLatin1String("StateChanged") && e.kind == QLatin1String(kind)
                    && e.detail1 == value;
            });
        };
        QVERIFY2(m_reader->waitFor([&] {
                     return heard(chosenPath, "checked", 1) && heard(chosenPath, "selected", 1)
                         && heard(leftPath, "checked", 0) && heard(leftPath, "selected", 0);
                 }),
                 qPrintable(m_reader->heardLog()));
        QVERIFY(!heard(chosenPath, "checked", 0));
        const QList<int> chosenStates = m_reader->states(chosenPath), leftStates = m_reader->states(leftPath);
        QVERIFY(chosenStates.contains(AtspiState::Checked) && chosenStates.contains(AtspiState::Selected));
        QVERIFY(!leftStates.contains(AtspiState::Checked) && !leftStates.contains(AtspiState::Selected));
    }
    // Add, and Remove with templates left, change the list's current row while the focus stays on the
    // button: no other object is announced as taking it (the list's new current row least of all).
    void prefsAddOrRemoveKeepsTheFocus_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<int>("row");
        QTest::newRow("add") << true << 0;
        QTest::newRow("remove the first of three") << false << 0;
        QTest::newRow("remove the last of three") << false << 2;
    }
    void prefsAddOrRemoveKeepsTheFocus()
    {
        QFETCH(bool, add);
        QFETCH(int, row);
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QVERIFY(activate(prefs));
        for (int added = 0; added < 3; ++added)
            prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 3);
        prefs->TemplateList_CellClick(row, 0, 0, 0);
        prefs->TemplateList->setCurrentRow(row);
        QToolButton* button = add ? prefs->ActionBar1->addButton() : prefs->ActionBar1->removeButton();
        QVERIFY(m_reader->hearsUs(prefs));
        button->setFocus(Qt::TabFocusReason);
        const QString buttonPath = BusReader::path(button);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(buttonPath); }));
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(prefs->TemplateList->count(), add ? 4 : 2, kReaderWaitMs);
        QVERIFY(m_reader->heardAllUntilNow(prefs->Label7));
        QVERIFY2(m_reader->focusTrailAfter(buttonPath).isEmpty(), qPrintable(m_reader->names(m_reader->focusTrailAfter(buttonPath))));
        QCOMPARE(QApplication::focusWidget(), button);
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderPrefs)

#include "tst_readerprefs.moc"
