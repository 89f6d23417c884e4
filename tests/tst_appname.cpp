// The update engine's default application name: the running executable's file name without ".exe",
// ".app" and ".debug". The executable is the real one: this test program runs again under a link (or a
// copy) of itself with the name of the case, and that run prints what the engine took.
#include "core/UpdaterEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr char kPrintName[] = "--print-appname";

// The child run: Init with no name, in settings of its own (a first launch: no check starts).
int printAppName(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UpdaterEngine::Init(QString(), QString(), false);
    std::fputs(UpdaterEngine::appname.toUtf8().constData(), stdout);
    return 0;
}
} // namespace

class TestAppName : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void executableEndingsAreDropped_data();
    void executableEndingsAreDropped();
};

void TestAppName::executableEndingsAreDropped_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("appname");
    QTest::newRow("plain") << "zoka-restolo" << "zoka-restolo";
    QTest::newRow(".app") << "Report.app" << "Report";
    QTest::newRow(".exe") << "setup.exe" << "setup";
    QTest::newRow(".debug") << "zoka-restolo.debug" << "zoka-restolo";
    QTest::newRow(".exe taken out before .app") << "a.exe.app" << "a";
    QTest::newRow("each ending once") << "b.app.app" << "b.app";
    QTest::newRow("other endings stay") << "tool.sh" << "tool.sh";
}

void TestAppName::executableEndingsAreDropped()
{
    QFETCH(QString, executable);
    QFETCH(QString, appname);
    // Beside the build's own files, so that a hard link is possible; a copy where it is not.
    QTemporaryDir dir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("appname-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(executable);
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(), QFile::encodeName(program).constData()) != 0)
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));

    QTemporaryDir settings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), settings.filePath(QStringLiteral("data")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, {QString::fromLatin1(kPrintName)});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), appname);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kPrintName) == 0)
        return printAppName(argc, argv);
    QCoreApplication app(argc, argv);
    TestAppName test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appname.moc"
