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
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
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

// `cmake --install` writes the list of what it installed into the build folder, where the user's own
// removal step reads it: the tests' installs leave the list of the user's last install as it was.
class KeptManifest {
public:
    KeptManifest()
        : m_path(buildDir() + QStringLiteral("/install_manifest.txt"))
        , m_existed(QFileInfo::exists(m_path))
        , m_content(m_existed ? readFileBytes(m_path) : QByteArray())
    {
    }
    ~KeptManifest()
    {
        if (!m_existed) {
            QFile::remove(m_path);
            return;
        }
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_content) != m_content.size() || !file.commit())
            qWarning("could not put back %s", qPrintable(m_path));
    }

private:
    QString m_path;
    bool m_existed;
    QByteArray m_content;
};

// The README's install command, into a prefix and optionally below a DESTDIR.
bool install(const QString& prefix, const QString& destDir)
{
    const KeptManifest manifest;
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

// The command of a menu entry's Exec key, as a desktop splits it: the string value's escapes first, then
// the key's own quoting (a quoted argument with \\ \" \` \$ escaped inside).
QStringList execArguments(const QString& desktopFile)
{
    QString value;
    for (const QByteArray& line : readFileBytes(desktopFile).split('\n'))
        if (line.startsWith("Exec="))
            value = QString::fromUtf8(line.mid(5));
    static const QHash<QChar, QChar> kEscapes
        = {{'s', ' '}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'\\', '\\'}};
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && kEscapes.contains(value[i + 1]))
            unescaped += kEscapes.value(value[++i]);
        else
            unescaped += value[i];
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < unescaped.size())
            current += unescaped[++i];
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(' ') && !quoted) {
            arguments << current;
            current.clear();
        } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped[i + 1] == QLatin1Char('%'))
            current += unescaped[++i];
        else
            current += c;
    }
    arguments << current;
    return arguments;
}

// The environment an installed program runs in here: no window system, and the folders of the test's
// TestFolders, which put them into this process's environment.
QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// An install into a fresh temporary folder: the prefix as given (inside the folder when relative), and
// the tree where the files land (below the folder as DESTDIR when destDir is set).
struct Installation {
    QTemporaryDir root;
    QString prefix;
    QString tree;
};

std::unique_ptr<Installation> installInto(const QString& prefix, bool destDir)
{
    auto installation = std::make_unique<Installation>();
    const QString root = installation->root.path();
    installation->prefix = destDir ? prefix : root + QLatin1Char('/') + prefix;
    installation->tree = destDir ? root + prefix : installation->prefix;
    if (!installation->root.isValid() || !install(installation->prefix, destDir ? root : QString()))
        return nullptr;
    return installation;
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
        const auto installation = installInto(prefix, destDir);
        QVERIFY(installation);
        const QString tree = installation->tree;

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
        QProcessEnvironment env = offscreenEnvironment();
        if (QFileInfo::exists(pulse))
            env.insert("PULSE_SERVER", QStringLiteral("unix:") + pulse);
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

    // The menu entry starts the installed executable by its path: the prefix need not be on PATH.
    void menuEntryStartsTheInstalledExecutable_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("destDir");
        QTest::newRow("a prefix not on PATH") << "opt/x" << false;
        QTest::newRow("DESTDIR, a prefix with a space and a quote") << "/opt/ZOKA Restolo \"1\"" << true;
        QTest::newRow("DESTDIR, a prefix with a tab and line ends") << "/opt/ZOKA\tRestolo\n1\r2" << true;
    }
    void menuEntryStartsTheInstalledExecutable()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, destDir);
        const auto installation = installInto(prefix, destDir);
        QVERIFY(installation);

        const QString entry = installation->tree + QStringLiteral("/share/applications/zoka-restolo.desktop");
        // Every line a group, a key with its value, or empty: nothing of the path spills onto a line.
        for (const QByteArray& line : readFileBytes(entry).split('\n'))
            QVERIFY2(line.isEmpty() || line.startsWith('[') || line.contains('='), line.constData());
        const QStringList command = execArguments(entry);
        QCOMPARE(command, QStringList{installation->prefix + QStringLiteral("/bin/zoka-restolo")});
        QVERIFY(QFileInfo(installation->tree + QStringLiteral("/bin/zoka-restolo")).isExecutable());
    }

    // A library of the program's name beside the installed executable (a shared ~/.local/bin) is not
    // loaded: the program from its installed place runs.
    void installedExecutableLoadsOnlyItsInstalledProgram()
    {
        const auto installation = installInto(QStringLiteral("home/.local"), false);
        QVERIFY(installation);
        QVERIFY(QFile::copy(buildDir() + QStringLiteral("/test-fixtures/libinstall_decoy.so"),
                            installation->prefix + QStringLiteral("/bin/libzoka-restolo.so")));

        TestFolders folders;
        QProcess program;
        program.setProcessEnvironment(offscreenEnvironment());
        program.start(installation->prefix + QStringLiteral("/bin/zoka-restolo"), {});
        QVERIFY(program.waitForStarted(5000));
        // The program takes its lock once it runs; the decoy would have ended at once.
        const QString lock = folders.runtimeDir() + QStringLiteral("/zoka-restolo-%1.lock").arg(::getuid());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock) || program.state() == QProcess::NotRunning, 20000);
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!program.readAllStandardError().contains("decoy"));
    }

    // The user's own install list in the build folder (read by the README's removal step) is left as
    // the user's last install wrote it, or absent when there was none.
    void theUsersInstallListStays_data()
    {
        QTest::addColumn<bool>("installedBefore");
        QTest::newRow("after an install of the user's") << true;
        QTest::newRow("never installed") << false;
    }
    void theUsersInstallListStays()
    {
        QFETCH(bool, installedBefore);
        const QString manifest = buildDir() + QStringLiteral("/install_manifest.txt");
        const QByteArray before = readFileBytes(manifest);
        const bool existed = QFileInfo::exists(manifest);
        const QByteArray users = "/usr/local/bin/zoka-restolo\n/usr/local/lib/zoka-restolo/libzoka-restolo.so";
        if (installedBefore)
            writeTextFile(manifest, users);
        else
            QFile::remove(manifest);
        QVERIFY(installInto(QStringLiteral("home/.local"), false));
        const bool existsAfter = QFileInfo::exists(manifest);
        const QByteArray after = readFileBytes(manifest);
        // What was there before the test goes back.
        if (existed)
            writeTextFile(manifest, before);
        else
            QFile::remove(manifest);
        QCOMPARE(existsAfter, installedBefore);
        if (installedBefore)
            QCOMPARE(after, users);
    }

    // When the program cannot be loaded, the line says why.
    void installedExecutableSaysWhyItCannotLoad_data()
    {
        QTest::addColumn<bool>("withoutProc");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the program library removed") << false << "lib/zoka-restolo/libzoka-restolo.so";
        QTest::newRow("no /proc mounted") << true << "/proc/self/exe: No such file or directory";
    }
    void installedExecutableSaysWhyItCannotLoad()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer build has the program loaded by the system's loader before the first instruction");
#endif
        QFETCH(bool, withoutProc);
        QFETCH(QString, reason);
        const auto installation = installInto(QStringLiteral("home/.local"), false);
        QVERIFY(installation);
        const QString binary = installation->prefix + QStringLiteral("/bin/zoka-restolo");
        if (!withoutProc)
            QVERIFY(QFile::remove(installation->prefix + QStringLiteral("/lib/zoka-restolo/libzoka-restolo.so")));

        QProcess program;
        if (withoutProc) {
            // A mount namespace of its own, with an empty folder over /proc.
            QStringList namespaceArgs = {"-m"};
            if (::getuid() != 0)
                namespaceArgs.prepend("-r");
            program.start(QStringLiteral("unshare"), namespaceArgs + QStringList{"sh", "-c",
                "mount -t tmpfs none /proc || exit 99; exec \"$0\"", binary});
        } else {
            program.start(binary, {});
        }
        QVERIFY(program.waitForFinished(20000));
        if (withoutProc && program.exitCode() == 99)
            QSKIP("no mount namespace can be made here");
        const QByteArray said = program.readAllStandardError();
        QCOMPARE(program.exitCode(), 127);
        const QByteArray prefix = "zoka-restolo: cannot load the program: ";
        QVERIFY2(said.startsWith(prefix) && said.contains(reason.toUtf8()), said.constData());
        QVERIFY2(!said.contains("(null)"), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
