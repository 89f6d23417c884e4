/*
 * Checks the application information against the running test program. The executable it finds
 * must be this program's own file, and not empty. The version texts must agree with the build's
 * RESTOLO_VERSION and with each other.
 */
#include "core/AppInfo.h"

#include <QCoreApplication>
#include <QtTest>

class AppInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void executableIsTheRunningProgram()
    {
        const auto exe = AppInfo::ExecutableFile();
        QVERIFY(exe.has_value());
        // Both paths are made canonical, so a link or a different spelling of the same file still
        // compares equal.
        QCOMPARE(exe->canonicalFilePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY(exe->size() > 0);
    }
    void versionTextsAgreeWithTheBuild()
    {
        QCOMPARE(AppInfo::ShortVersion(), QStringLiteral(RESTOLO_VERSION));
        QVERIFY(AppInfo::LongVersion().startsWith(AppInfo::ShortVersion()));
        QCOMPARE(AppInfo::VersionLabelText(),
                 QStringLiteral("Version: %1 (Build: %2)").arg(QStringLiteral(RESTOLO_VERSION)).arg(AppInfo::NonReleaseVersion()));
    }
};

QTEST_GUILESS_MAIN(AppInfoTest)
#include "tst_appinfo.moc"
