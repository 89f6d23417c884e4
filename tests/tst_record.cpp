#include "core/ZOKARestoloClass.h"
#include "platform/SqliteDb.h"
#include "support/StderrCapture.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <thread>
#include <unistd.h>
#include <QtTest>

namespace {

const QStringList kIntegerColumns = {"restoloID", "hours", "minutes", "seconds", "running_hours",
                                     "running_minutes", "running_seconds", "type", "hasNotification",
                                     "notificationTime", "template_notification", "template_time"};

// Each stored value with its SQLite type, "value:type", column by column, row by row.
QStringList storedRows(const QString& path)
{
    SqliteDb db;
    if (!db.open(path, false))
        return {};
    QStringList rows;
    auto query = db.select("SELECT restoloID, hours, minutes, seconds, running_hours, running_minutes, "
                           "running_seconds, type, isEnabled, hasNotification, notificationTime, "
                           "is_user_template, template_sound, template_notification, template_time, "
                           "typeof(hours), typeof(isEnabled), typeof(template_sound) FROM zoka_restolo");
    while (query && query->next()) {
        QStringList values;
        for (int i = 0; i < query->columnCount(); ++i)
            values << query->text(i);
        rows << values.join('|');
    }
    return rows;
}

QString tableSql(const QString& path)
{
    SqliteDb db;
    db.open(path, false);
    auto query = db.select("SELECT sql FROM sqlite_master WHERE name='zoka_restolo'");
    return query && query->next() ? query->text(0) : QString();
}
} // namespace

class RecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesFolderFileTableAndRow()
    {
        TestFolders folders;
        QVERIFY(!QFile::exists(folders.dataFolder()));
        {
            ZOKARestoloClass record;
            record.load();
            QCOMPARE(record.getActualRestoloValue("restoloID", qint32(0)), 1);
            for (const QString& column : kIntegerColumns.mid(1))
                QCOMPARE(record.getActualRestoloValue(column, qint32(-7)), 0);
            QCOMPARE(record.getActualRestoloValue("isEnabled", true), false);
            QCOMPARE(record.getActualRestoloValue("is_user_template", true), false);
            QCOMPARE(record.getActualRestoloValue("template_sound", "x"), QStringLiteral(" "));
            QCOMPARE(QFile::permissions(folders.dataFolder()) & 0x0077, QFile::Permissions());
            QCOMPARE(tableSql(folders.recordFile()), QString::fromLatin1(kRecordSchema));
            QCOMPARE(storedRows(folders.recordFile()),
                     QStringList{"1|0|0|0|0|0|0|0|false|0|0|false| |0|0|integer|text|text"});
        }
    }

    void writeBackStoresTheRunAndTheNextStartLoadsIt()
    {
        TestFolders folders;
        {
            ZOKARestoloClass record;
            record.load();
            record.setActualRestoloValue("hours", qint32(2));
            record.setActualRestoloValue("minutes", qint32(30));
            record.setActualRestoloValue("running_hours", qint32(1));
            record.setActualRestoloValue("running_minutes", qint32(59));
            record.setActualRestoloValue("running_seconds", qint32(-1));
            record.setActualRestoloValue("type", qint32(3));
            record.setActualRestoloValue("isEnabled", true);
            record.setActualRestoloValue("is_user_template", true);
            // A quote must be stored as it is, not break the statement.
            record.setActualRestoloValue("template_sound", QStringLiteral("Pop'); DROP TABLE zoka_restolo;--"));
            record.setActualRestoloValue("template_time", qint32(5));
            record.updateActualQuorlinDB();
            QCOMPARE(storedRows(folders.recordFile()),
                     QStringList{"1|2|30|0|1|59|-1|3|True|0|0|True|Pop'); DROP TABLE zoka_restolo;--|0|5|integer|text|text"});
            record.setActualRestoloValue("isEnabled", false);
            record.setActualRestoloValue("template_sound", QString());
            // The destructor writes once more.
        }
        QCOMPARE(storedRows(folders.recordFile()),
                 QStringList{"1|2|30|0|1|59|-1|3|False|0|0|True| |0|5|integer|text|text"});
        ZOKARestoloClass again;
        again.load();
        QCOMPARE(again.getActualRestoloValue("running_seconds", qint32(0)), -1);
        QCOMPARE(again.getActualRestoloValue("type", qint32(0)), 3);
        QCOMPARE(again.getActualRestoloValue("is_user_template", false), true);
        QCOMPARE(again.getActualRestoloValue("template_sound", "default"), QStringLiteral(" "));
    }

    // A save from another thread (the quit guard's) and the owner's own never cross: whichever lands last
    // carries the record as last set. Here the other thread's save comes first and both wait for another
    // program's lock, the owner having set a newer record meanwhile: the newer one is what stays.
    void aSaveFromAnotherThreadNeverLandsOverANewerOne()
    {
        TestFolders folders;
        ZOKARestoloClass record;
        record.load();
        record.setActualRestoloValue("running_seconds", qint32(10));
        SqliteDb other;
        QVERIFY(other.open(folders.recordFile(), false));
        QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        std::thread guard([] { ZOKARestoloClass::savePublished(5000); });
        QTest::qSleep(150);
        record.setActualRestoloValue("running_seconds", qint32(9));
        record.setActualRestoloValue("isEnabled", false);
        std::thread letGo([&other] {
            QTest::qSleep(300);
            other.execute("COMMIT");
        });
        record.updateActualQuorlinDB();
        guard.join();
        letGo.join();
        QCOMPARE(storedRows(folders.recordFile()), QStringList{"1|0|0|0|0|0|9|0|False|0|0|False| |0|0|integer|text|text"});
    }

    // The other thread's save writes only what the owner has not: nothing after the owner's own save,
    // nothing again (and no second word) after the owner tried and said why it could not, and the record
    // as last set once the owner has set more.
    void aSaveFromAnotherThreadWritesOnlyWhatTheOwnerHasNot()
    {
        TestFolders folders;
        ZOKARestoloClass record;
        record.load();
        record.setActualRestoloValue("running_seconds", qint32(10));
        record.setActualRestoloValue("isEnabled", false);
        record.updateActualQuorlinDB();
        QVERIFY(!ZOKARestoloClass::savePublished(1000));
        {
            SqliteDb other;
            QVERIFY(other.open(folders.recordFile(), false));
            QVERIFY(other.execute("BEGIN EXCLUSIVE"));
            record.setActualRestoloValue("running_seconds", qint32(9));
            StderrCapture said;
            record.updateActualQuorlinDB();
            QVERIFY(!ZOKARestoloClass::savePublished(300));
            QCOMPARE(QString::fromLocal8Bit(said.text()).count("restolo.sqlite"), 1);
            QVERIFY(other.execute("COMMIT"));
        }
        record.setActualRestoloValue("running_seconds", qint32(8));
        QVERIFY(ZOKARestoloClass::savePublished(1000));
        QCOMPARE(storedRows(folders.recordFile()), QStringList{"1|0|0|0|0|0|8|0|False|0|0|False| |0|0|integer|text|text"});
    }

    // A save from another thread (the quit guard's) leaves the record as a quit does: the running
    // countdown as last set, switched off.
    void aSaveFromAnotherThreadStoresTheCountdownSwitchedOff()
    {
        TestFolders folders;
        ZOKARestoloClass record;
        record.load();
        record.setActualRestoloValue("running_seconds", qint32(7));
        record.setActualRestoloValue("isEnabled", true);
        QVERIFY(ZOKARestoloClass::savePublished(1000));
        QCOMPARE(storedRows(folders.recordFile()), QStringList{"1|0|0|0|0|0|7|0|False|0|0|False| |0|0|integer|text|text"});
    }

    // What a save from another thread tried and said it could not do, it does not try again; what an
    // earlier record of the run wrote does not stop a later record's save of the same values.
    void aSaveFromAnotherThreadTriesEachRecordOnce()
    {
        TestFolders folders;
        {
            ZOKARestoloClass first;
            first.load();
            first.setActualRestoloValue("running_seconds", qint32(5));
            first.setActualRestoloValue("isEnabled", false);
            QVERIFY(ZOKARestoloClass::savePublished(1000));
        }
        SqliteDb other;
        QVERIFY(other.open(folders.recordFile(), false));
        QVERIFY(other.execute("UPDATE zoka_restolo SET running_seconds = 6"));
        ZOKARestoloClass second;
        second.load();
        second.setActualRestoloValue("running_seconds", qint32(5));
        QVERIFY(ZOKARestoloClass::savePublished(1000));
        QCOMPARE(storedRows(folders.recordFile()).value(0).section('|', 6, 6), QStringLiteral("5"));
        second.setActualRestoloValue("running_seconds", qint32(4));
        QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        StderrCapture said;
        QVERIFY(!ZOKARestoloClass::savePublished(200));
        QVERIFY(!ZOKARestoloClass::savePublished(200));
        QCOMPARE(QString::fromLocal8Bit(said.text()).count("database is locked"), 1);
        QVERIFY(other.execute("COMMIT"));
    }

    // A save from another thread (the quit guard's) keeps to its budget, as the guard's two seconds need:
    // the owner's save, asleep on another program's lock, is waited for while the budget lasts (what
    // the owner writes stands, nothing is said), and past it the other save says so and writes nothing;
    // with no save of the owner's under way, its own wait for the file ends with the budget too.
    void aSaveFromAnotherThreadKeepsToItsBudget_data()
    {
        QTest::addColumn<bool>("ownerWrites");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("the owner's save let go within the budget") << true << 5000 << 300 << "9" << QByteArray();
        QTest::newRow("the owner's save held past the budget")
            << true << 300 << 1500 << "9" << QByteArray("the countdown record is not saved: its write to");
        QTest::newRow("the file held past the budget") << false << 300 << 2500 << "10" << QByteArray("database is locked");
    }
    void aSaveFromAnotherThreadKeepsToItsBudget()
    {
        QFETCH(bool, ownerWrites);
        QFETCH(int, budgetMs);
        QFETCH(int, holdMs);
        QFETCH(QString, seconds);
        QFETCH(QByteArray, said);
        TestFolders folders;
        ZOKARestoloClass record;
        record.load();
        record.setActualRestoloValue("running_seconds", qint32(10));
        record.setActualRestoloValue("isEnabled", false);
        record.updateActualQuorlinDB();
        record.setActualRestoloValue("running_seconds", qint32(9));
        SqliteDb other;
        QVERIFY(other.open(folders.recordFile(), false));
        QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        QElapsedTimer clock;
        clock.start();
        std::thread letGo([&other, &clock, holdMs] {
            QTest::qSleep(int(qMax<qint64>(holdMs - clock.elapsed(), 0)));
            other.execute("COMMIT");
        });
        std::thread owner;
        if (ownerWrites) {
            owner = std::thread([&record] { record.updateActualQuorlinDB(); });
            QTRY_VERIFY(ZOKARestoloClass::saveUnderWay());
        }
        StderrCapture capture;
        QElapsedTimer took;
        took.start();
        const bool written = ZOKARestoloClass::savePublished(budgetMs);
        const qint64 waited = took.elapsed();
        // Waited for the owner's save, or let it be, by the budget.
        const bool ownerStillWriting = ZOKARestoloClass::saveUnderWay();
        const QByteArray words = capture.text();
        letGo.join();
        if (owner.joinable())
            owner.join();
        QVERIFY(!written);
        QCOMPARE(ownerStillWriting, ownerWrites && holdMs > budgetMs);
        QVERIFY2(said.isEmpty() ? !words.contains("not saved") : words.contains(said), words.constData());
        // SQLite's own wait for a lock is two seconds; a save with less left waits no longer than it has.
        if (holdMs > budgetMs)
            QVERIFY2(waited < 2000, qPrintable(QStringLiteral("%1 ms").arg(waited)));
        QCOMPARE(storedRows(folders.recordFile()).value(0).section('|', 6, 6), seconds);
    }

    void booleanTextsLoadIgnoringCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("zero") << "0" << false;
    }
    void booleanTextsLoadIgnoringCase()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        TestFolders folders;
        { ZOKARestoloClass record; record.load(); }
        {
            SqliteDb db;
            QVERIFY(db.open(folders.recordFile(), false));
            QVERIFY(db.execute("UPDATE zoka_restolo SET isEnabled=?", {stored}));
        }
        ZOKARestoloClass record;
        record.load();
        QCOMPARE(record.getActualRestoloValue("isEnabled", !expected), expected);
    }

    void textGetterGivesTheDefaultOnlyForEmptyText()
    {
        TestFolders folders;
        ZOKARestoloClass record;
        record.load();
        record.setActualRestoloValue("template_sound", QString());
        QCOMPARE(record.getActualRestoloValue("template_sound", " "), QStringLiteral(" "));
        record.setActualRestoloValue("template_sound", QStringLiteral(" "));
        QCOMPARE(record.getActualRestoloValue("template_sound", "d"), QStringLiteral(" "));
    }

    void aFileWithoutTheTableIsMended()
    {
        TestFolders folders;
        {
            SqliteDb db;
            QVERIFY(QDir().mkpath(folders.dataFolder()));
            QVERIFY(db.open(folders.recordFile(), true));
            QVERIFY(db.execute("CREATE TABLE other (x integer)"));
        }
        {
            ZOKARestoloClass record;
            record.load();
            QCOMPARE(record.getActualRestoloValue("restoloID", qint32(0)), 1);
            record.setActualRestoloValue("hours", qint32(4));
        }
        QCOMPARE(tableSql(folders.recordFile()), QString::fromLatin1(kRecordSchema));
        QCOMPARE(storedRows(folders.recordFile()).size(), 1);
        QVERIFY(storedRows(folders.recordFile()).first().startsWith("1|4|"));
    }

    void onlyTheFirstRowIsLoadedAndWritten()
    {
        TestFolders folders;
        { ZOKARestoloClass record; record.load(); }
        {
            SqliteDb db;
            QVERIFY(db.open(folders.recordFile(), false));
            QVERIFY(db.execute("INSERT INTO zoka_restolo (hours) VALUES (?)", {9}));
        }
        {
            ZOKARestoloClass record;
            record.load();
            QCOMPARE(record.getActualRestoloValue("restoloID", qint32(0)), 1);
            record.setActualRestoloValue("minutes", qint32(11));
        }
        const QStringList rows = storedRows(folders.recordFile());
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).startsWith("1|0|11|"));
        QVERIFY(rows.at(1).startsWith("2|9|0|"));
    }

    void aFileThatIsNoDatabaseIsLeftAlone()
    {
        TestFolders folders;
        const QByteArray junk = "this is not a database, but the user's file\n";
        writeTextFile(folders.recordFile(), junk);
        {
            ZOKARestoloClass record;
            record.load();
            QCOMPARE(record.getActualRestoloValue("restoloID", qint32(-1)), 0);
            record.setActualRestoloValue("hours", qint32(3));
            QCOMPARE(record.getActualRestoloValue("hours", qint32(0)), 3);
            record.updateActualQuorlinDB();
        }
        QCOMPARE(readFileBytes(folders.recordFile()), junk);
    }

    // A read that fails is no empty table: the run goes on from memory and no second row is added
    // (the next start would read the first one again).
    void aFailedReadInsertsNoRow_data()
    {
        QTest::addColumn<bool>("lockedThroughout");
        QTest::newRow("locked by another program for the whole start") << true;
        QTest::newRow("the read fails, a write would go through") << false;
    }

    void aFailedReadInsertsNoRow()
    {
        QFETCH(bool, lockedThroughout);
        TestFolders folders;
        SqliteDb other;
        QString countRows = QStringLiteral("SELECT count(*), max(hours) FROM zoka_restolo");
        if (lockedThroughout) {
            {
                ZOKARestoloClass record;
                record.load();
                record.setActualRestoloValue("hours", qint32(5));
            }
            QVERIFY(other.open(folders.recordFile(), false));
            QVERIFY(other.execute("BEGIN EXCLUSIVE"));
        } else {
            // The lock let go between the read and the insert, made reliable: the table is a view
            // whose read fails and whose insert lands in the table behind it.
            QVERIFY(QDir().mkpath(folders.dataFolder()));
            QVERIFY(other.open(folders.recordFile(), true));
            QString schema = QString::fromLatin1(kRecordSchema);
            QVERIFY(other.execute(schema.replace("[zoka_restolo]", "stored")));
            QVERIFY(other.execute("INSERT INTO stored (hours) VALUES (5)"));
            QVERIFY(other.execute("CREATE VIEW zoka_restolo AS SELECT * FROM stored "
                                  "WHERE abs(-9223372036854775807 - 1) > 0"));
            QVERIFY(other.execute("CREATE TRIGGER add_row INSTEAD OF INSERT ON zoka_restolo "
                                  "BEGIN INSERT INTO stored (hours) VALUES (NEW.hours); END"));
            countRows = QStringLiteral("SELECT count(*), max(hours) FROM stored");
        }
        {
            ZOKARestoloClass record;
            StderrCapture said;
            record.load();
            QVERIFY(said.text().contains("cannot read the countdown record"));
            QCOMPARE(record.getActualRestoloValue("restoloID", qint32(-1)), 0);
            QCOMPARE(record.getActualRestoloValue("hours", qint32(-1)), 0);
            record.setActualRestoloValue("minutes", qint32(9));
            record.updateActualQuorlinDB();
        }
        if (lockedThroughout)
            QVERIFY(other.execute("COMMIT"));
        auto rows = other.select(countRows);
        QVERIFY(rows && rows->next());
        QCOMPARE(rows->integer(0), 1);
        QCOMPARE(rows->integer(1), 5);
    }

    void aReadOnlyFileKeepsItsContent()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not bind root");
        TestFolders folders;
        { ZOKARestoloClass record; record.load(); }
        QFile::setPermissions(folders.recordFile(), QFile::ReadOwner);
        const QByteArray before = readFileBytes(folders.recordFile());
        {
            ZOKARestoloClass record;
            record.load();
            record.setActualRestoloValue("hours", qint32(8));
        }
        QCOMPARE(readFileBytes(folders.recordFile()), before);
    }
};

QTEST_GUILESS_MAIN(RecordTest)
#include "tst_record.moc"
