// The countdown engine, the starter, the template store and the notification choice on their own: a
// core-only state with no window and no status menu, watched through the signals that the windows and
// the status menu follow. Links core/ alone and runs under a QCoreApplication.
#include "core/AppState.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "core/Templates.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "platform/SqliteDb.h"
#include "support/DbusMock.h"
#include "support/ScopedEnv.h"
#include "support/TemplateRows.h"
#include "support/TestFolders.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {
// A state of the run as the program makes one, without the application object.
struct CoreState {
    // Declared before state, so it is built first and destroyed last; the cases use its
    // dataFolder() and root() to place the template file and a blocking file.
    TestFolders folders;
    AppState state;

    // Makes this state current first, then builds the template database, reloads the template
    // list, loads the record and creates the timer with &state, in that order.
    CoreState()
    {
        AppState::setCurrent(&state);
        Preferences::init();
        state.CreateQuorlinTemplateDB();
        // The store's list starts from the file, not from an earlier case.
        Templates::getAllTemplates();
        state.actualQuorlinItem = new ZOKARestoloClass();
        state.actualQuorlinItem->load();
        state.QuorlinTimer = new ZOKATimer(&state);
    }
    ~CoreState() { AppState::setCurrent(nullptr); }

    ZOKARestoloClass* record() const { return state.actualQuorlinItem; }
    ZOKATimer* timer() const { return state.QuorlinTimer; }
    // The cases read the running_* columns through this after a tick, because the timer writes the
    // remaining time back into the record as well as into its own fields.
    int get(const char* column) const { return record()->getActualRestoloValue(QLatin1String(column), qint32(0)); }
    // Writes the pairs in the order given, each as a qint32 column of the current record.
    void set(std::initializer_list<std::pair<const char*, int>> columns)
    {
        for (const auto& [name, value] : columns)
            record()->setActualRestoloValue(QLatin1String(name), qint32(value));
    }
};

// Turns a spy's recorded arguments into ints so that a whole signal can be compared with one
// QList; an argument that does not convert gives 0, as QVariant::toInt does.
QList<int> ints(const QList<QVariant>& arguments)
{
    QList<int> values;
    for (const QVariant& value : arguments)
        values.append(value.toInt());
    return values;
}
} // namespace

class CoreEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fails at once if a QGuiApplication was made, since this binary must run on a plain
    // QCoreApplication, then starts the mocked logind that the end-of-countdown case expects
    // PowerOff on.
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        m_logind = DbusMock::logind();
        QVERIFY(m_logind->isRunning());
    }
    // Clears the recorded calls so that each case counts only its own PowerOff.
    void init() { m_logind->clearCalls(); }
    void cleanupTestCase() { m_logind.reset(); }

    // A start emits started and puts the timer in mode 2, and a stop emits stopped and returns it
    // to mode 0.
    void startingAndStoppingSaySo()
    {
        CoreState c;
        c.set({{"running_hours", 1}, {"running_minutes", 2}, {"running_seconds", 3}});
        QSignalSpy started(c.timer(), &ZOKATimer::started);
        QSignalSpy stopped(c.timer(), &ZOKATimer::stopped);
        c.timer()->startCountdown();
        QCOMPARE(started.size(), 1);
        QCOMPARE(c.timer()->Mode(), 2);
        // 1 h 2 min 3 s entered gives 1*3600 + 2*60 + 3 = 3723 seconds in the timer's own fields.
        QCOMPARE(c.timer()->timerHours * 3600 + c.timer()->timerMinutes * 60 + c.timer()->timerSeconds, 3723);
        c.timer()->stopCountdown();
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(c.timer()->Mode(), 0);
    }

    void ticksCarryTheRemainingTime_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        // Each row borrows through the fields, e.g. 2:00:00 becomes 1:59:59, with the seconds and
        // minutes both wrapping to 59.
        QTest::newRow("a second") << QList<int>{0, 10, 30} << QList<int>{0, 10, 29};
        QTest::newRow("into the minute before") << QList<int>{0, 10, 0} << QList<int>{0, 9, 59};
        QTest::newRow("into the hour before") << QList<int>{2, 0, 0} << QList<int>{1, 59, 59};
    }
    void ticksCarryTheRemainingTime()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        CoreState c;
        c.set({{"running_hours", before[0]}, {"running_minutes", before[1]}, {"running_seconds", before[2]}});
        c.timer()->startCountdown();
        // The spy is made after startCountdown, so only the tick from the direct Event_Action call
        // below is counted.
        QSignalSpy ticked(c.timer(), &ZOKATimer::ticked);
        // Drives one tick by hand instead of waiting for a real interval.
        c.timer()->Event_Action();
        QCOMPARE(ticked.size(), 1);
        QCOMPARE(ints(ticked.first()), after);
        QCOMPARE((QList<int>{c.get("running_hours"), c.get("running_minutes"), c.get("running_seconds")}), after);
        c.timer()->stopCountdown();
    }

    // The last second ends the countdown: back to the time entered (the hook's answer, else the
    // record's copy), the power action asked of logind, stopped and ended said.
    void theEndGoesBackToTheTimeEntered_data()
    {
        // When true, the enteredTime hook is set and its answer wins over the hours and minutes in
        // the record.
        QTest::addColumn<bool>("windowAnswers");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("the record's copy") << false << QList<int>{1, 15};
        QTest::newRow("the fields of an open window") << true << QList<int>{0, 45};
    }
    void theEndGoesBackToTheTimeEntered()
    {
        QFETCH(bool, windowAnswers);
        QFETCH(QList<int>, expected);
        CoreState c;
        // One running second makes the next tick the last; the entered time 1:15 is what the
        // record's copy gives back, and the case expects PowerOff with type 0.
        c.set({{"hours", 1}, {"minutes", 15}, {"running_hours", 0}, {"running_minutes", 0}, {"running_seconds", 1},
               {"type", 0}});
        if (windowAnswers)
            c.timer()->enteredTime = [] { return std::optional(std::pair<qint32, qint32>(0, 45)); };
        c.timer()->startCountdown();
        QSignalSpy ticked(c.timer(), &ZOKATimer::ticked);
        QSignalSpy stopped(c.timer(), &ZOKATimer::stopped);
        QSignalSpy ended(c.timer(), &ZOKATimer::ended);
        c.timer()->Event_Action();
        // The last second emits no tick; it is reported through stopped and ended instead.
        QCOMPARE(ticked.size(), 0);
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ints(ended.first()), expected);
        QCOMPARE(c.timer()->Mode(), 0);
        QCOMPARE((QList<int>{c.get("running_hours"), c.get("running_minutes"), c.get("running_seconds")}),
                 (QList<int>{expected[0], expected[1], 0}));
        // The getter's default is true, so false here shows that the end wrote isEnabled.
        QCOMPARE(c.record()->getActualRestoloValue(QStringLiteral("isEnabled"), true), false);
        // QTRY_COMPARE polls because the PowerOff call reaches the mock over D-Bus and may arrive
        // after Event_Action has returned.
        QTRY_COMPARE(m_logind->calls(QStringLiteral("PowerOff")).size(), 1);
    }

    void theStarterFillsTheRecordAndAnnouncesTheStart_data()
    {
        QTest::addColumn<bool>("showWindow");
        QTest::newRow("window not to be shown") << false;
        QTest::newRow("window to be shown") << true;
    }
    void theStarterFillsTheRecordAndAnnouncesTheStart()
    {
        QFETCH(bool, showWindow);
        CoreState c;
        // The third argument of startedFromTemplate is expected to echo this preference, once for
        // each row.
        Preferences::prefData.insert(QStringLiteral("preset_mainwindow"), showWindow);
        QSignalSpy started(c.timer(), &ZOKATimer::started);
        QSignalSpy announced(&c.state, &AppState::startedFromTemplate);
        // As checked below, 2 and 30 land in running_hours and running_minutes, 1 in type, and the
        // last two in hasNotification and notificationTime.
        Helper::StartQuorlinFromTemplate(2, 30, 1, true, QStringLiteral("Glass"), 2, 3);
        QCOMPARE(started.size(), 1);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.first().value(0).toInt(), 2);
        QCOMPARE(announced.first().value(1).toInt(), 30);
        QCOMPARE(announced.first().value(2).toBool(), showWindow);
        QCOMPARE(c.timer()->Mode(), 2);
        QCOMPARE((QList<int>{c.get("type"), c.get("running_hours"), c.get("running_minutes"), c.get("hasNotification"),
                             c.get("notificationTime")}),
                 (QList<int>{1, 2, 30, 2, 3}));
        c.timer()->stopCountdown();
    }

    void aStartWithoutTimeAnnouncesNothing()
    {
        CoreState c;
        QSignalSpy announced(&c.state, &AppState::startedFromTemplate);
        // With no time at all the starter neither announces nor starts, and the mode stays 0.
        Helper::StartQuorlinFromTemplate(0, 0, 0, false, QString(), 0, 0);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(c.timer()->Mode(), 0);
    }

    // Each write announces the template it changed, and templateItems follows without a new query.
    void theTemplateStoreAnnouncesEveryChange()
    {
        CoreState c;
        QSignalSpy changed(&c.state, &AppState::templateChanged);
        QSignalSpy all(&c.state, &AppState::templatesChanged);
        const std::optional<qint64> added = Templates::insertTemplate();
        QVERIFY(added);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().value(0).toLongLong(), *added);
        // Only the new id is listed, because CoreState reloaded the list from its own file.
        QCOMPARE(Templates::templateItems.keys(), QList<qint32>{qint32(*added)});
        const qint32 id = *Templates::idAt(0);
        // The hours are given as the text "05"; integerAt below reads the stored value back as 5,
        // and the title "Nap" becomes the list entry for the id.
        QCOMPARE(Templates::storeTemplate(id, {QStringLiteral("05"), QStringLiteral("7"), 2, 1, 0, QStringLiteral("n"),
                                               QStringLiteral("Nap"), 4}),
                 std::optional<qint64>(id));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(Templates::templateItems.value(id), QStringLiteral("Nap"));
        const std::optional<QVariantList> stored = Templates::readTemplate(id);
        QVERIFY(stored);
        QCOMPARE(Templates::textAt(*stored, Templates::kTitel), QStringLiteral("Nap"));
        QCOMPARE(Templates::integerAt(*stored, Templates::kHours), 5);
        Templates::deleteTemplate(id);
        QCOMPARE(changed.size(), 3);
        QVERIFY(Templates::templateItems.isEmpty());
        QVERIFY(!Templates::readTemplate(id));
        // Successful writes announce only the changed template, never the full list.
        QCOMPARE(all.size(), 0);
    }

    // The table is made wherever it is missing, and a file that has it is left as it is.
    void theStoreMakesItsTableWhereItIsMissing_data()
    {
        QTest::addColumn<QByteArray>("file"); // "none", "empty" or a statement run on a new file
        QTest::newRow("first start") << QByteArray("none");
        QTest::newRow("empty file left by a full disk") << QByteArray("empty");
        QTest::newRow("a database with another table") << QByteArray("CREATE TABLE notes (text)");
        // The last row uses the very statement the store creates, so the table is already there.
        QTest::newRow("a database with the table") << QByteArray(kCreateStatement);
    }
    void theStoreMakesItsTableWhereItIsMissing()
    {
        QFETCH(QByteArray, file);
        CoreState c;
        // Drops the database that the constructor opened before the file under it is removed and
        // rebuilt.
        c.state.TemplateDB.reset();
        const QString path = c.folders.dataFolder() + QStringLiteral("/templates.sqlite");
        QFile::remove(path);
        if (file == "empty") {
            writeTextFile(path, QByteArray());
        } else if (file != "none") {
            SqliteDb made;
            QVERIFY(made.open(path, true));
            QVERIFY(made.execute(QString::fromLatin1(file)));
            // A row is added only where the proper table exists; finding it again below shows that
            // the file was kept and not remade.
            if (file == kCreateStatement)
                QVERIFY(insertTemplate(made, {.titel = QStringLiteral("kept")}));
        }
        c.state.CreateQuorlinTemplateDB();
        QCOMPARE(c.state.dbFile, path);
        QVERIFY(c.state.TemplateDB->isOpen());
        auto schema = c.state.TemplateDB->select(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'quorlin_templates'"));
        QVERIFY(schema && schema->next());
        // The stored schema must equal kCreateStatement exactly, whether the table was made now or
        // was already there.
        QCOMPARE(schema->text(0), QString::fromLatin1(kCreateStatement));
        // Ends the query before the database is used again by the table check and the reload.
        schema.reset();
        if (file.startsWith("CREATE TABLE notes"))
            QVERIFY(c.state.TemplateDB->tableExists(QStringLiteral("notes")));
        Templates::getAllTemplates();
        QCOMPARE(Templates::templateItems.values(),
                 file == kCreateStatement ? QStringList{QStringLiteral("kept")} : QStringList());
    }

    // What is typed reaches the file as text and comes back unchanged, SQL and markup included.
    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notes");
        QTest::newRow("apostrophes") << "Peter's nap" << "Don't forget the kettle's on";
        QTest::newRow("SQL in the text") << "x'); DROP TABLE quorlin_templates; --" << "' OR '1'='1";
        QTest::newRow("markup") << "<b>bold</b>" << "&amp; <script>x</script>";
        QTest::newRow("non-ASCII, several lines") << "Mittagsschläfchen 😴" << "日本語\nΕλληνικά\n\nend";
        QTest::newRow("empty") << "" << "";
    }
    void textsRoundTrip()
    {
        QFETCH(QString, title);
        QFETCH(QString, notes);
        CoreState c;
        const qint32 id = qint32(*Templates::insertTemplate());
        QCOMPARE(Templates::storeTemplate(id, {QStringLiteral("1"), QStringLiteral("2"), 0, 0, 0, notes, title, 0}),
                 std::optional<qint64>(id));
        // Read straight from the file, not through Templates; the expected "text " prefix checks
        // the column's stored type as well as its value, including the empty and SQL-like rows.
        QCOMPARE(stored(*c.state.TemplateDB, id, QStringLiteral("titel")), QStringLiteral("text ") + title);
        QCOMPARE(stored(*c.state.TemplateDB, id, QStringLiteral("notes")), QStringLiteral("text ") + notes);
        // Exactly one id is left, so the SQL in the text neither dropped the table nor added rows.
        QCOMPARE(storedIds(*c.state.TemplateDB), QList<qint64>{id});
        const std::optional<QVariantList> read = Templates::readTemplate(id);
        QVERIFY(read);
        QCOMPARE(Templates::textAt(*read, Templates::kTitel), title);
        QCOMPARE(Templates::textAt(*read, Templates::kNotes), notes);
        QCOMPARE(Templates::templateItems.value(id), title);
    }

    void removedIdsAreNeverReused()
    {
        CoreState c;
        Templates::insertTemplate();
        const std::optional<qint64> removed = Templates::insertTemplate();
        QVERIFY(removed);
        Templates::deleteTemplate(qint32(*removed));
        const std::optional<qint64> added = Templates::insertTemplate();
        QVERIFY(added);
        // For example, after ids 1 and 2 are added and 2 is deleted, the next id must be above 2
        // rather than reuse it; two rows remain.
        QVERIFY(*added > *removed);
        QCOMPARE(storedIds(*c.state.TemplateDB).size(), 2);
    }

    // Without a database nothing is written: the store reads everything again and says so.
    void aFailedWriteAnnouncesAllTemplates_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::newRow("no database") << false;
        QTest::newRow("the data folder cannot be made") << true;
    }
    void aFailedWriteAnnouncesAllTemplates()
    {
        QFETCH(bool, folderBlocked);
        CoreState c;
        if (folderBlocked) {
            // A file stands where the data folder would go.
            const QString blocker = c.folders.root() + QStringLiteral("/blocker");
            // A plain file at the path given as XDG_DATA_HOME means no data folder can be made
            // under it.
            writeTextFile(blocker, QByteArray());
            ScopedEnv data("XDG_DATA_HOME", blocker);
            // Runs while the variable is set, so the store aims at the blocked folder, and the
            // case expects an object that is not open.
            c.state.CreateQuorlinTemplateDB();
            QVERIFY(c.state.TemplateDB);
            QVERIFY(!c.state.TemplateDB->isOpen());
        } else {
            c.state.TemplateDB.reset();
        }
        QSignalSpy changed(&c.state, &AppState::templateChanged);
        QSignalSpy all(&c.state, &AppState::templatesChanged);
        // The failed insert gives no id, no templateChanged and exactly one templatesChanged, and
        // it leaves the list empty.
        QCOMPARE(Templates::insertTemplate(), std::nullopt);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(all.size(), 1);
        QVERIFY(Templates::templateItems.isEmpty());
    }

    // With no notification service the message goes to the program's own window: asked for here.
    void withoutTheServiceTheWindowIsAskedFor()
    {
        CoreState c;
        // False selects the program's own notification window instead of the service.
        c.state.isGrowlInstalled = false;
        QSignalSpy requested(&c.state, &AppState::notificationWindowRequested);
        Helper::ShowNotificationMessage(QStringLiteral("Shut down in:"), QStringLiteral("5 minutes"));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().value(0).toString(), QStringLiteral("Shut down in:"));
        QCOMPARE(requested.first().value(1).toString(), QStringLiteral("5 minutes"));
    }

private:
    std::unique_ptr<DbusMock> m_logind;
};

RESTOLO_TEST_MAIN_WITH_PRIVATE_BUSES(CoreEngineTest)
#include "tst_coreengine.moc"
