// The last handler of a run that does not quit cleanly: an exit() from anywhere (a library that gives
// up, not only Qt on a broken display) runs it first, with the status the process ends with; once the
// guard is gone, nothing runs.
#include <QProcess>
#include <QtTest>

class ExitGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anExitRunsTheHandler_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("exit() while the guard lives") << "exit" << 7 << QByteArray("handler 7\n");
        QTest::newRow("exit() after the guard went") << "after" << 5 << QByteArray();
        QTest::newRow("a clean return") << "return" << 0 << QByteArray();
    }
    void anExitRunsTheHandler()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(QByteArray, said);
        QProcess probe;
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/probe_exitguard"), {how});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), status);
        QCOMPARE(probe.readAllStandardOutput(), said);
    }
};

QTEST_GUILESS_MAIN(ExitGuardTest)
#include "tst_exitguard.moc"
