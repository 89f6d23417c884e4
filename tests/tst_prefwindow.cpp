// The preferences window as a whole: what it shows when it opens, the page switch and its sizes,
// closing and the single instance. Its place on the screen is tested on X (tst_prefx11).
#include "app/App.h"
#include "core/Preferences.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"
#include "support/PrefSession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QtTest>


class PrefWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFilledFromTheSettings_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("shown");
        // Check boxes: each set against its default.
        const std::pair<const char*, const char*> boxes[] = {
            {"statusitem_show", "chkShowStatusItem"},       {"statusitem_time", "chkShowTime"},
            {"growl", "chkUseGrowl"},                       {"mainWindow", "chkShowMainWindowAtLaunch"},
            {"preset_mainwindow", "chkOpenQuorlinWindow"},   {"preset_notification", "chkPresetNotification"},
            {"preset_notification_sound", "chkPresetsPlaySound"}, {"globalhotkey_command", "chkCommandKey"},
            {"globalhotkey_option", "chkOptionKey"},         {"globalhotkey_control", "chkControlKey"},
        };
        for (const auto& [key, control] : boxes) {
            for (bool value : {false, true})
                QTest::addRow("%s %s", control, value ? "ticked" : "unticked")
                    << QJsonObject{{key, value}} << control << QVariant(value);
        }
        QTest::newRow("sound by name") << QJsonObject{{"sound", "Glass"}} << "popSounds" << QVariant("Glass");
        // Sound names match without regard to case, so "basso" shows "Basso" and "TINK" shows
        // "Tink". A name that matches no entry shows "Basso".
        QTest::newRow("sound in lower case") << QJsonObject{{"sound", "basso"}} << "popSounds" << QVariant("Basso");
        QTest::newRow("sound last in list") << QJsonObject{{"sound", "TINK"}} << "popSounds" << QVariant("Tink");
        QTest::newRow("unknown sound") << QJsonObject{{"sound", "Klingel"}} << "popSounds" << QVariant("Basso");
        // With no stored key the pop-up shows "Cursor Up". A stored "f5" also matches without
        // regard to case.
        QTest::newRow("default key") << QJsonObject() << "popKey" << QVariant("Cursor Up");
        QTest::newRow("function key") << QJsonObject{{"globalhotkey_key", "f5"}} << "popKey" << QVariant("F5");
        QTest::newRow("named key") << QJsonObject{{"globalhotkey_key", "Backspace"}} << "popKey"
                                   << QVariant("Backspace");
        // A name stored under another interface language matches no row: the opening row stays.
        QTest::newRow("foreign key name") << QJsonObject{{"globalhotkey_key", "Pfeil oben"}} << "popKey"
                                          << QVariant("Space");
    }
    void opensFilledFromTheSettings()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, control);
        QFETCH(QVariant, shown);
        PrefSession session(settings);
        // The raw bytes of the settings file are taken before opening and compared again after.
        const QByteArray before = session.settingsFileBytes();
        PrefWindow* window = session.open();
        QCOMPARE(window->windowTitle(), QStringLiteral("ZOKA Restolo - Settings"));
        QWidget* widget = window->findChild<QWidget*>(control);
        QVERIFY(widget);
        // Check boxes are compared by checked state and pop-ups by the text they show. Every
        // control named in the data is one of these two kinds.
        if (auto* box = qobject_cast<QCheckBox*>(widget))
            QCOMPARE(QVariant(box->isChecked()), shown);
        else
            QCOMPARE(QVariant(qobject_cast<QComboBox*>(widget)->currentText()), shown);
        // Showing the settings writes none of them back.
        QCOMPARE(session.settingsFileBytes(), before);
    }

    void theGrowlBoxFollowsTheRegistration_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("stored");
        QTest::newRow("registered, on") << true << true;
        QTest::newRow("registered, off") << true << false;
        QTest::newRow("not registered, on") << false << true;
        QTest::newRow("not registered, off") << false << false;
    }
    void theGrowlBoxFollowsTheRegistration()
    {
        QFETCH(bool, registered);
        QFETCH(bool, stored);
        PrefSession session({{"growl", stored}});
        // Set before open so the window, when it is built, sees the registration value.
        session.app()->isGrowlInstalled = registered;
        PrefWindow* window = session.open();
        QCOMPARE(window->chkUseGrowl->text(), QStringLiteral("Use Desktop Notifications"));
        // Whether the box is enabled follows only the registration, and whether it is ticked
        // follows only the stored setting, so all four combinations are covered.
        QCOMPARE(window->chkUseGrowl->isEnabled(), registered);
        QCOMPARE(window->chkUseGrowl->isChecked(), stored);
    }

    void toolbarSwitchesPagesAndSizes_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("size");
        // Sizes per page: templates 601×401, updates 340×84. General is 340×401 after any click,
        // even a click on General while General is already shown, against 340×400 at opening.
        QTest::newRow("templates") << QStringList{"ToolItem3"} << 1 << QSize(601, 401);
        QTest::newRow("updates") << QStringList{"update_pref"} << 2 << QSize(340, 84);
        QTest::newRow("general at once") << QStringList{"ToolItem1"} << 0 << QSize(340, 401);
        QTest::newRow("templates, then general") << QStringList{"ToolItem3", "ToolItem1"} << 0 << QSize(340, 401);
        QTest::newRow("updates, then templates") << QStringList{"update_pref", "ToolItem3"} << 1 << QSize(601, 401);
        QTest::newRow("templates, then updates") << QStringList{"ToolItem3", "update_pref"} << 2 << QSize(340, 84);
    }
    void toolbarSwitchesPagesAndSizes()
    {
        QFETCH(QStringList, items);
        QFETCH(int, page);
        QFETCH(QSize, size);
        PrefSession session;
        PrefWindow* window = session.open();
        QCOMPARE(window->PagePanel1->currentIndex(), 0);
        QCOMPARE(window->contentSize(), QSize(340, 400));
        for (const QString& item : items) {
            clickToolItem(window, item.toLatin1().constData());
            QVERIFY(waitForSwitch(window));
        }
        QCOMPARE(window->PagePanel1->currentIndex(), page);
        QCOMPARE(window->contentSize(), size);
        // The window wraps the menu bar, the toolbar and the page, nothing more.
        QTRY_COMPARE(window->size(), QSize(size.width(), window->PagePanel1->y() + size.height()));
        // The clicked item shows pushed, and only that one.
        const QString shownItem = items.last();
        // For each of the three items, the item is checked exactly when it is the last one
        // clicked.
        for (const char* name : {"ToolItem1", "ToolItem3", "update_pref"})
            QCOMPARE(window->PrefToolBar1->findChild<QAction*>(name)->isChecked(), shownItem == QLatin1String(name));
        QVERIFY(!window->progUpdate->isVisible());
    }

    void toolbarItemsInOrder()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        const QList<QAction*> actions = window->PrefToolBar1->actions();
        // Five actions: General, a separator, Templates, an untitled action at index 3, and
        // Updates. Only indices 0, 2 and 4 must carry icons.
        QCOMPARE(actions.size(), 5);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("General"));
        QVERIFY(actions.at(1)->isSeparator());
        // Named for what it is where window lists and readers show it.
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Separator"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Templates"));
        QVERIFY(actions.at(3)->text().isEmpty());
        QCOMPARE(actions.at(4)->text(), QStringLiteral("Updates"));
        QCOMPARE(actions.at(4)->objectName(), QStringLiteral("update_pref"));
        for (int i : {0, 2, 4})
            QVERIFY(!actions.at(i)->icon().isNull());
    }

    void closingAndOpeningAgainGivesAFreshWindow()
    {
        PrefSession session;
        QPointer<PrefWindow> first = session.open();
        clickToolItem(first, "ToolItem3");
        QVERIFY(waitForPage(first, 1));
        // A non-default row is set so the test can show that the next window does not take it
        // over.
        first->selectedRow = 3;

        first->Close();
        // The accessor never brings a closed window back, and the window is gone once its deletion runs.
        QCOMPARE(PrefWindow::existing(), nullptr);
        // Runs the pending deleteLater deletions now. The QPointer turns null once the closed
        // window has really been destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        PrefWindow* second = session.open();
        QCOMPARE(PrefWindow::existing(), second);
        QCOMPARE(PrefWindow::instance(), second);
        // The second window starts like a first opening: General page, 340×400, row 0, with
        // ToolItem1 checked.
        QCOMPARE(second->PagePanel1->currentIndex(), 0);
        QCOMPARE(second->contentSize(), QSize(340, 400));
        QCOMPARE(second->selectedRow, 0);
        QVERIFY(second->PrefToolBar1->findChild<QAction*>("ToolItem1")->isChecked());
    }

    void theAccessorCreatesOnlyWhenNoneIsOpen()
    {
        PrefSession session;
        QCOMPARE(PrefWindow::existing(), nullptr);
        // instance() creates and shows the window when none exists, then returns the same one on
        // later calls.
        PrefWindow* window = PrefWindow::instance();
        QVERIFY(window->isVisible());
        QCOMPARE(PrefWindow::instance(), window);
        QCOMPARE(PrefWindow::existing(), window);
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Counts the top-level PrefWindow widgets to prove that the two instance() calls built
        // just one window.
        QCOMPARE(int(std::count_if(windows.cbegin(), windows.cend(),
                               [](QWidget* widget) { return qobject_cast<PrefWindow*>(widget) != nullptr; })),
                 1);
    }
};

QTEST_MAIN(PrefWindowTest)
#include "tst_prefwindow.moc"
