// The General and Updates pages: every change is in force at once and is still there after a restart,
// read back from the real settings file.
#include "app/App.h"
#include "core/Helper.h"
#include "core/Keys.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/PillButton.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/StatusItem.h"
#include "preferences/PrefWindow.h"
#include "support/LocalWebServer.h"
#include "support/PrefSession.h"
#include "core/UpdaterEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QtTest>

namespace {
// Turns an expected value into the form it takes in the stored JSON: QVariant(false) becomes JSON
// false, and "Submarine" becomes a JSON string.
QJsonValue asJson(const QVariant& value)
{
    return QJsonValue::fromVariant(value);
}

// A check box gives its checked state and a pop-up its current text. Any other or missing widget
// gives an invalid QVariant, which equals none of the expected values.
QVariant shownValue(PrefWindow* window, const QString& control)
{
    QWidget* widget = window->findChild<QWidget*>(control);
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        return box->isChecked();
    if (auto* menu = qobject_cast<QComboBox*>(widget))
        return menu->currentText();
    return QVariant();
}

// Changes a control as the user does: a click on a box, the row with that text from a pop-up.
void change(PrefWindow* window, const QString& control, const QVariant& to)
{
    // Controls are found by their object name, which the data rows give.
    QWidget* widget = window->findChild<QWidget*>(control);
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // Clicks only when the state differs, so asking for the value already shown changes
        // nothing. The click lands 8 pixels in, at mid height, on the box itself.
        if (box->isChecked() != to.toBool())
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    } else if (auto* menu = qobject_cast<QComboBox*>(widget)) {
        chooseRow(menu, menu->findText(to.toString()));
    }
}

// The modifier mask and key code that the hot-key settings now in the cache describe.
std::pair<qint32, qint32> hotKeyOfTheSettings()
{
    const auto flag = [](const char* key) { return Preferences::prefData.value(key).toBool(); };
    // Command gives 0x100, option 0x800 and control 0x1000. With command and control ticked and
    // option not, that is 0x1100; unticking command leaves 0x1000.
    const qint32 mask = (flag("globalhotkey_command") ? 0x100 : 0) | (flag("globalhotkey_option") ? 0x800 : 0)
        | (flag("globalhotkey_control") ? 0x1000 : 0);
    return {mask, Keys::keyCodeForName(Preferences::prefData.value("globalhotkey_key").toString())};
}

// A settings file with the one key, or without it when the value is undefined; never empty, so that
// the file is there to compare before and after.
QJsonObject settingsWith(const char* key, const QJsonValue& value)
{
    // growl false keeps the file non-empty even when the key is left out.
    QJsonObject settings{{"growl", false}};
    if (!value.isUndefined())
        settings.insert(QLatin1String(key), value);
    return settings;
}

void startFiveMinutePreset()
{
    // Starts the preset that, in the status-item test, shows " 04:59" after the first tick.
    Helper::StartQuorlinFromTemplate(0, 5, 2, false, QString(), 0, 0);
}
} // namespace

class PrefSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function. It closes a timer window left open, for instance by the
    // window row of presetStartsFollowTheBoxes, so QuorlinWindow::existing() starts from none.
    void cleanup()
    {
        if (QuorlinWindow* window = QuorlinWindow::existing())
            window->Close();
    }

    // Each row gives a control's object name, the settings key behind it, and a value that differs
    // from what the control shows at first.
    void everyGeneralControlWritesAtOnceAndSurvivesARestart_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("status item") << "chkShowStatusItem" << "statusitem_show" << QVariant(false);
        QTest::newRow("status time") << "chkShowTime" << "statusitem_time" << QVariant(false);
        QTest::newRow("growl") << "chkUseGrowl" << "growl" << QVariant(true);
        QTest::newRow("sound") << "popSounds" << "sound" << QVariant("Submarine");
        QTest::newRow("window at launch") << "chkShowMainWindowAtLaunch" << "mainWindow" << QVariant(false);
        QTest::newRow("preset window") << "chkOpenQuorlinWindow" << "preset_mainwindow" << QVariant(true);
        QTest::newRow("preset notification") << "chkPresetNotification" << "preset_notification" << QVariant(true);
        QTest::newRow("preset sound") << "chkPresetsPlaySound" << "preset_notification_sound" << QVariant(true);
        QTest::newRow("command key") << "chkCommandKey" << "globalhotkey_command" << QVariant(false);
        QTest::newRow("option key") << "chkOptionKey" << "globalhotkey_option" << QVariant(true);
        QTest::newRow("control key") << "chkControlKey" << "globalhotkey_control" << QVariant(false);
        QTest::newRow("function key") << "popKey" << "globalhotkey_key" << QVariant("F16");
        QTest::newRow("named key") << "popKey" << "globalhotkey_key" << QVariant("Cursor Right");
    }
    void everyGeneralControlWritesAtOnceAndSurvivesARestart()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        PrefSession session;
        // Set before the window opens, and again on the app after the restart.
        session.app()->isGrowlInstalled = true;
        PrefWindow* window = session.open();
        // The new value must differ from the one shown, so that change() really clicks or picks a
        // row.
        QVERIFY(shownValue(window, control) != value);

        change(window, control, value);
        // The cache and the file both hold the new value right after the change, with no save
        // step.
        QCOMPARE(Preferences::prefData.value(key), value);
        QCOMPARE(session.storedSettings().value(key), asJson(value));
        // The hot key in force is the one the settings describe, after every change of any of them.
        QCOMPARE((std::pair<qint32, qint32>(Keys::keymodifier, Keys::keycode)), hotKeyOfTheSettings());

        // After the restart, the cache is filled from the file again, and the reopened window must
        // show the same value.
        session.restart();
        QCOMPARE(Preferences::prefData.value(key), value);
        session.app()->isGrowlInstalled = true;
        QCOMPARE(shownValue(session.open(), control), value);
    }

    void aBoxClickedTwiceStoresItsValueBack()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        change(window, "chkPresetNotification", true);
        change(window, "chkPresetNotification", false);
        QCOMPARE(Preferences::prefData.value("preset_notification"), QVariant(false));
        // Going back to the default still writes it: the file holds an explicit false, not a
        // missing key.
        QCOMPARE(session.storedSettings().value("preset_notification"), QJsonValue(false));
    }

    void statusItemTimeFollowsTheBoxesAtTheNextTick_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("show status item") << "chkShowStatusItem";
        QTest::newRow("show time") << "chkShowTime";
    }
    void statusItemTimeFollowsTheBoxesAtTheNextTick()
    {
        QFETCH(QString, control);
        PrefSession session;
        startFiveMinutePreset();
        ZOKATimer* timer = session.app()->QuorlinTimer;
        // The test gives the ticks: on a busy machine the event loop's own would come between them.
        timer->setPeriod(24 * 3600 * 1000);
        timer->Event_Action();
        // One tick from five minutes leaves 04:59, shown with a leading space.
        QCOMPARE(session.app()->statusItem->Title(), QStringLiteral(" 04:59"));

        PrefWindow* window = session.open();
        change(window, control, false);
        timer->Event_Action();
        // With either box unticked, the next tick clears the title.
        QCOMPARE(session.app()->statusItem->Title(), QString());
        change(window, control, true);
        timer->Event_Action();
        // Three ticks in all, so 05:00 has become 04:57; the countdown kept going while the title
        // was hidden.
        QCOMPARE(session.app()->statusItem->Title(), QStringLiteral(" 04:57"));
        // Mode 0 stops the countdown so that it cannot run on into the next test.
        timer->setMode(0);
    }

    void presetStartsFollowTheBoxes_data()
    {
        QTest::addColumn<bool>("notification");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("openWindow");
        QTest::addColumn<int>("mode");
        // hasNotification is 1 for a notification and 2 for a notification with sound. Sound
        // without a notification counts for nothing and gives 0.
        QTest::newRow("nothing") << false << false << false << 0;
        QTest::newRow("notification") << true << false << false << 1;
        QTest::newRow("notification and sound") << true << true << false << 2;
        QTest::newRow("sound without notification") << false << true << false << 0;
        QTest::newRow("window") << false << false << true << 0;
    }
    void presetStartsFollowTheBoxes()
    {
        QFETCH(bool, notification);
        QFETCH(bool, sound);
        QFETCH(bool, openWindow);
        QFETCH(int, mode);
        PrefSession session;
        PrefWindow* window = session.open();
        change(window, "chkPresetNotification", notification);
        change(window, "chkPresetsPlaySound", sound);
        change(window, "chkOpenQuorlinWindow", openWindow);

        startFiveMinutePreset();
        // Reads hasNotification from the running item, with 0 if it is not set.
        QCOMPARE(session.app()->actualQuorlinItem->getActualRestoloValue("hasNotification", qint32(0)), mode);
        // The timer window opens only when its box is ticked.
        QCOMPARE(QuorlinWindow::existing() != nullptr, openWindow);
        session.app()->QuorlinTimer->setMode(0);
    }

    void theChosenSoundIsTheNextNotificationsSound()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        change(window, "popSounds", "Purr");
        // GetSound already gives the chosen sound before any restart.
        QCOMPARE(Preferences::GetSound(), QStringLiteral("Purr"));
    }

    void theHotKeyIsRegisteredAnewAtEachChange()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        // Each step changes one control, then gives the mask and key code that must be registered.
        // From command and control ticked (0x1100) the steps go to 0x1000, 0x1800, Space 49,
        // 0x800, 0, then F1 122.
        const struct {
            const char* control;
            QVariant value;
            qint32 mask;
            qint32 code;
        } steps[] = {
            {"chkCommandKey", false, 0x1000, 126}, {"chkOptionKey", true, 0x1800, 126},
            {"popKey", "Space", 0x1800, 49},      {"chkControlKey", false, 0x800, 49},
            // No modifier at all registers the bare key.
            {"chkOptionKey", false, 0, 49},        {"popKey", "F1", 0, 122},
        };
        for (const auto& step : steps) {
            change(window, step.control, step.value);
            // keymodifier and keycode hold the hot key now registered, and they must follow every
            // single change.
            QCOMPARE(Keys::keymodifier, step.mask);
            QCOMPARE(Keys::keycode, step.code);
        }
    }

    // ---- Updates page ----

    void automaticCheckBoxShowsWhatTheEngineWillDo_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("ticked");
        // Missing and unknown text leave checks on. "false" in any case turns them off, as the
        // engine reads it.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("true") << QJsonValue("true") << true;
        QTest::newRow("false") << QJsonValue("false") << false;
        QTest::newRow("FALSE") << QJsonValue("FALSE") << false;
        QTest::newRow("other text") << QJsonValue("maybe") << true;
    }
    void automaticCheckBoxShowsWhatTheEngineWillDo()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, ticked);
        // The file holds growl false, plus the key when the value is defined.
        PrefSession session(settingsWith("automaticallyChecksForUpdates", stored));
        const QByteArray before = session.settingsFileBytes();
        PrefWindow* window = session.open();
        QCOMPARE(window->CheckBox1->isChecked(), ticked);
        // The box must agree with what the engine itself will do.
        QCOMPARE(window->CheckBox1->isChecked(), UpdaterEngine::automaticallyCheckForUpdates());
        // Only a click of the user's changes the setting.
        session.closeWindow();
        // Opening and closing the page must not change a single byte of the file.
        QCOMPARE(session.settingsFileBytes(), before);
    }

    void automaticCheckBoxClicksStoreTheSetting()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        // Switches to the Updates page and waits until page 2 is showing.
        clickToolItem(window, "update_pref");
        QVERIFY(waitForPage(window, 2));
        change(window, "CheckBox1", false);
        // The box stores the engine's text form, "false" or "true", not a JSON Boolean.
        QCOMPARE(session.storedSettings().value("automaticallyChecksForUpdates"), QJsonValue("false"));
        QVERIFY(!UpdaterEngine::automaticallyCheckForUpdates());
        change(window, "CheckBox1", true);
        QCOMPARE(session.storedSettings().value("automaticallyChecksForUpdates"), QJsonValue("true"));

        change(window, "CheckBox1", false);
        session.restart();
        // The last choice, unticked, must still show after a restart.
        QVERIFY(!session.open()->CheckBox1->isChecked());
    }

    void intervalShownFromTheSetting_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("shown");
        // Only exact seconds pick a row: 86400 Daily, 604800 Weekly, 2592000 Monthly. Anything
        // else, even 604799.5, or a missing value shows Daily.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "Daily";
        QTest::newRow("a day") << QJsonValue(86400.0) << "Daily";
        QTest::newRow("a week") << QJsonValue(604800.0) << "Weekly";
        QTest::newRow("thirty days") << QJsonValue(2592000.0) << "Monthly";
        QTest::newRow("an hour") << QJsonValue(3600.0) << "Daily";
        QTest::newRow("nearly a week") << QJsonValue(604799.5) << "Daily";
    }
    void intervalShownFromTheSetting()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, shown);
        PrefSession session(settingsWith("SUScheduledCheckInterval", stored));
        QCOMPARE(session.open()->PopupMenu1->currentText(), shown);
        session.closeWindow();
        // A value outside the table stays stored until the user chooses a row.
        QCOMPARE(session.storedSettings().value("SUScheduledCheckInterval"), stored);
    }

    void choosingAnIntervalStoresItsSeconds_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<double>("seconds");
        QTest::newRow("weekly") << "Weekly" << 604800.0;
        QTest::newRow("monthly") << "Monthly" << 2592000.0;
        QTest::newRow("daily") << "Daily" << 86400.0;
    }
    void choosingAnIntervalStoresItsSeconds()
    {
        QFETCH(QString, row);
        QFETCH(double, seconds);
        // 3600 shows as Daily but is not in the table. So even choosing Daily, the row already
        // shown, must store 86400.
        PrefSession session({{"SUScheduledCheckInterval", 3600.0}});
        PrefWindow* window = session.open();
        change(window, "PopupMenu1", row);
        // The interval is stored as a double, the type the defaults give it.
        QCOMPARE(Preferences::prefData.value("SUScheduledCheckInterval").typeId(), QMetaType::Double);
        QCOMPARE(Preferences::prefData.value("SUScheduledCheckInterval").toDouble(), seconds);
        QCOMPARE(session.storedSettings().value("SUScheduledCheckInterval"), QJsonValue(seconds));
        session.restart();
        // After the restart the chosen row is shown again.
        QCOMPARE(session.open()->PopupMenu1->currentText(), row);
    }

    void checkNowRunsTheEnginesCheck_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("feedRequests");
        // With no SecondLaunchFlag no feed is fetched. A later launch fetches the feed once,
        // unless automatic checks are off.
        QTest::newRow("first time") << QJsonObject() << 0;
        QTest::newRow("launched before, automatic") << QJsonObject{{"SecondLaunchFlag", "true"}} << 1;
        QTest::newRow("launched before, not automatic")
            << QJsonObject{{"SecondLaunchFlag", "true"}, {"automaticallyChecksForUpdates", "false"}} << 0;
    }
    void checkNowRunsTheEnginesCheck()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(int, feedRequests);
        // The maker's update host is this test's own server.
        LocalWebServer server;
        // Serves an RSS feed with an empty channel at the feed path.
        server.route("/ZOKARestoloUpdates.xml", LocalWebServer::page("<rss><channel/></rss>"));
        const QByteArray oldHost = qgetenv("RESTOLO_UPDATE_HOST");
        // Points the update host at the local server. The old value is put back at the end.
        qputenv("RESTOLO_UPDATE_HOST", server.base().toUtf8());
        PrefSession session(settings);
        PrefWindow* window = session.open();
        clickToolItem(window, "update_pref");
        QVERIFY(waitForPage(window, 2));
        QCOMPARE(window->ActionBar2->caption(), QStringLiteral("Check Now"));
        // Cleared, so that the comparison below shows the click set the address.
        UpdaterEngine::URL.clear();

        QTest::mouseClick(window->ActionBar2, Qt::LeftButton);
        QCOMPARE(UpdaterEngine::URL, App::updateFeedAddress());
        QCOMPARE(UpdaterEngine::appname, QStringLiteral("ZOKA Restolo"));
        // When requests are expected, polls until they arrive; otherwise waits 300 ms so that a
        // late request would still be counted by the exact check that follows.
        if (feedRequests)
            QTRY_COMPARE(server.requests.size(), feedRequests);
        else
            QTest::qWait(300);
        QCOMPARE(server.requests.size(), feedRequests);
        // In every row the click leaves the launch flag set.
        QVERIFY(UpdaterEngine::SecondLaunchFlag());
        // The progress bar must be hidden again once the check is done.
        QVERIFY(!window->progUpdate->isVisible());
        qputenv("RESTOLO_UPDATE_HOST", oldHost);
    }
};

QTEST_MAIN(PrefSettingsTest)
#include "tst_prefsettings.moc"
