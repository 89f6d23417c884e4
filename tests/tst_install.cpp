// The program as a user installs it: `cmake --install` (stripped) into a prefix of their choice, and
// with DESTDIR as packagers do, started from there. It must find its pictures and sounds in the
// installed tree beside it; the kernel (inotify) tells which files it really opens.
#include "support/IndicatorService.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The names of files opened in the watched folders, as the kernel reports them.
class OpenedFiles {
public:
    OpenedFiles()
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~OpenedFiles()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watch(const QString& folder)
    {
        const int id = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
        if (id < 0)
            return false;
        m_folders.insert(id, QFileInfo(folder).fileName());
        return true;
    }
    // "folder/name" of every file opened since the last call.
    QStringList take()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    m_opened << m_folders.value(event->wd) + QLatin1Char('/') + QString::fromLocal8Bit(event->name);
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return m_opened;
    }

private:
    int m_fd;
    QHash<int, QString> m_folders;
    QStringList m_opened;
};

QString buildDir()
{
    return qEnvironmentVariable("RESTOLO_BUILD_DIR", QCoreApplication::applicationDirPath());
}

// The README's install command, into a prefix and optionally below a DESTDIR.
bool install(const QString& prefix, const QString& destDir)
{
    QProcess cmake;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!destDir.isEmpty())
        env.insert(QStringLiteral("DESTDIR"), destDir);
    cmake.setProcessEnvironment(env);
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"), {"--install", buildDir(), "--prefix", prefix, "--strip"});
    if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0) {
        qWarning("%s", cmake.readAll().constData());
        return false;
    }
    return true;
}

bool hasDebugInformation(const QString& binary)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {"--section-headers", "--wide", binary});
    readelf.waitForFinished(20000);
    return readelf.readAllStandardOutput().contains(".debug_info");
}

// A five-minute countdown whose lead-time warning (window and sound) comes on its first tick.
void writeFixtures(const TestFolders& folders)
{
    writeTextFile(folders.preferencesFile(),
                  QJsonDocument(QJsonObject{{"mainWindow", false}, {"growl", false}, {"sound", "Hero"}}).toJson());
    QVERIFY(writeRecordFile(folders, "INSERT INTO zoka_restolo (minutes, running_minutes, running_seconds, type, "
                                     "hasNotification, notificationTime) VALUES (5, 5, 1, 2, 2, 0)"));
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void installedAnywhereItFindsItsResources_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("destDir");
        QTest::newRow("a prefix of the user's") << "home/.local" << false;
        QTest::newRow("DESTDIR, as packages are made") << "/opt/zoka-restolo" << true;
    }
    void installedAnywhereItFindsItsResources()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, destDir);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString installPrefix = destDir ? prefix : root.path() + QLatin1Char('/') + prefix;
        QVERIFY(install(installPrefix, destDir ? root.path() : QString()));
        const QString tree = destDir ? root.path() + prefix : installPrefix;

        const QString binary = tree + QStringLiteral("/bin/zoka-restolo");
        QVERIFY(QFileInfo(binary).isExecutable());
        QVERIFY2(!hasDebugInformation(binary), "installed with its debug information");
        qInfo("installed binary: %lld bytes", qlonglong(QFileInfo(binary).size()));
        const QString resources = tree + QStringLiteral("/share/zoka-restolo/resources");
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/share/icons/hicolor/48x48/apps/zoka-restolo.png")));
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/share/applications/zoka-restolo.desktop")));

        OpenedFiles opened;
        QVERIFY(opened.watch(resources));
        QVERIFY(opened.watch(resources + QStringLiteral("/sounds")));

        // The sound server of the test environment, whose socket is in the original runtime folder.
        const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        TestFolders folders;
        writeFixtures(folders);
        IndicatorService indicator;
        QVERIFY(indicator.start());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (QFileInfo::exists(pulse))
            env.insert("PULSE_SERVER", QStringLiteral("unix:") + pulse);
        env.insert("XDG_CONFIG_HOME", folders.configHome());
        env.insert("XDG_DATA_HOME", folders.dataHome());
        env.insert("XDG_RUNTIME_DIR", folders.runtimeDir());
        QDir().mkpath(folders.runtimeDir());
        QFile::setPermissions(folders.runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(binary, {});
        QVERIFY(program.waitForStarted(5000));

        // The panel lists it with its icon, found by name in the installed tree.
        const QString service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(program.processId());
        const auto listed = [&] {
            for (const IndicatorService::Application& a : indicator.applications())
                if (a.service == service)
                    return a;
            return IndicatorService::Application{};
        };
        QTRY_VERIFY_WITH_TIMEOUT(!listed().service.isEmpty(), 10000);
        QVERIFY2(listed().iconPath.startsWith(tree), qPrintable(listed().iconPath));
        QVERIFY(IndicatorService::iconFileExists(listed()));
        QTRY_VERIFY(opened.take().contains(QStringLiteral("resources/app_icon.png")));

        // The countdown's lead-time warning shows its picture window and plays its sound.
        const MenuHost host(service, QStringLiteral("/MenuBar"));
        QTRY_VERIFY(host.find({"Start Restolo"}) > 0);
        QVERIFY(host.click(host.find({"Start Restolo"})));
        QTRY_VERIFY_WITH_TIMEOUT(opened.take().contains(QStringLiteral("resources/not_window.png")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(opened.take().contains(QStringLiteral("sounds/Hero.wav")), 5000);
        QVERIFY(host.click(host.find({"Stop Restolo"})));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
