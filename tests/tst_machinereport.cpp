// The machine report: its lines and labels, the memory and date texts, the system log it writes to (a
// socket of the test's own, never the machine's log), the Linux figures it reads, and its viewer.
#include "platform/SyslogClient.h"
#include "platform/SystemInformation.h"
#include "service/ServiceLang.h"
#include "core/ZOKAServices.h"
#include "service/applicationInfos.h"
#include "support/TestApp.h"
#include "support/TestFolders.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using SystemInformation::NetworkInterface;

namespace {
// A datagram socket in a temporary folder, read like a syslog daemon reads /dev/log: by a reader of
// its own, so that the writer finds room in the socket's short queue.
class LogListener {
public:
    LogListener()
    {
        path = dir.path() + QStringLiteral("/log");
        fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        const timeval tick{0, 50 * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof(tick));
        reader = std::thread([this] {
            char buffer[65536];
            while (!stop) {
                const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
                if (n >= 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    packets.append(QByteArray(buffer, int(n)));
                }
            }
        });
    }
    ~LogListener()
    {
        stop = true;
        reader.join();
        ::close(fd);
    }

    // What arrived so far, after the reader has caught up with what was written.
    QList<QByteArray> receiveAll()
    {
        QThread::msleep(150);
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(packets, {});
    }

    QTemporaryDir dir;
    QString path;
    int fd = -1;
    bool bound = false;

private:
    std::atomic<bool> stop{false};
    std::mutex mutex;
    QList<QByteArray> packets;
    std::thread reader;
};

const QStringList kLabelsWithExecutable = {
    "Current date: ", "", "Executable Name: ", "Executable Path: ", "Executable Size: ",
    "Executable Modification Date: ", "Executable Creation Date: ", "", "Version: ", "Long Version: ",
    "Short Version: ", "Package Info: ", "", "User name: ", "Computer name: ", "OS Name: ", "OS Version: ",
    "ProcessorCount: ", "CommandLine: ", "PhysicalRAM: ", "Runtime.MemoryUsed: ", "Runtime.ObjectCount: ",
    "Application Resident Size: ", "Application Virtual Size: ", "Application Integral Max Resident Size: ",
    "Application Page Ins: ", "Computer Free Memory: ", "Computer Inactive Memory: ", "Computer Active Memory: ",
    "Computer Wired Memory: ", "Computer Total Free Memory: ", "Computer Total Used Memory: ", "",
    "Network Inteface count: "};

ZOKAServices::ReportSources sources(std::optional<QFileInfo> executable, QList<NetworkInterface> interfaces)
{
    return {[executable] { return executable; }, [interfaces] { return interfaces; }};
}
} // namespace

class TestMachineReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void formatMemory_data();
    void formatMemory();
    void dateText();
    void linesAndLabels_data();
    void linesAndLabels();
    void executableLines();
    void everyLineReachesTheSystemLog();
    void syslogDatagram();
    void memoryStatisticsFromMeminfo();
    void processFigures();
    void viewerShowsOneReport();

private:
    std::unique_ptr<LogListener> m_log;
    std::unique_ptr<SyslogClient> m_client;
};

void TestMachineReport::init()
{
    m_log = std::make_unique<LogListener>();
    QVERIFY(m_log->bound);
    m_client = std::make_unique<SyslogClient>(QStringLiteral("zoka-restolo"), m_log->path);
    ZOKAServices::setSystemLog(m_client.get());
}

void TestMachineReport::cleanup()
{
    ZOKAServices::setSystemLog(nullptr);
    m_client.reset();
    m_log.reset();
}

void TestMachineReport::formatMemory_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0 Bytes";
    QTest::newRow("1,499") << 1499.0 << "1499 Bytes";
    QTest::newRow("1,500") << 1500.0 << "1 KB";
    QTest::newRow("1,535,999 rounds up, still KB") << 1535999.0 << "1500 KB";
    QTest::newRow("1,536,000") << 1536000.0 << "1 MB";
    QTest::newRow("8 GiB") << 8589934592.0 << "8192 MB";
    QTest::newRow("negative") << -12.0 << "-12 Bytes";
}

void TestMachineReport::formatMemory()
{
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(ZOKAServices::FormatMemory(bytes), text);
}

void TestMachineReport::dateText()
{
    QCOMPARE(ZOKAServices::dateString(std::nullopt), QStringLiteral("n/a"));
    QCOMPARE(ZOKAServices::dateString(QDateTime()), QStringLiteral("n/a"));
    QCOMPARE(ZOKAServices::dateString(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), QStringLiteral("2026-01-02 03:04:05"));
}

void TestMachineReport::linesAndLabels_data()
{
    QTest::addColumn<bool>("withExecutable");
    QTest::addColumn<int>("interfaces");
    QTest::newRow("executable, no interface") << true << 0;
    QTest::newRow("executable, two interfaces") << true << 2;
    QTest::newRow("no executable, no interface") << false << 0;
    QTest::newRow("no executable, three interfaces") << false << 3;
}

void TestMachineReport::linesAndLabels()
{
    QFETCH(bool, withExecutable);
    QFETCH(int, interfaces);
    QList<NetworkInterface> list;
    for (int i = 0; i < interfaces; ++i)
        list.append({QStringLiteral("10.0.0.%1").arg(i), QStringLiteral("02:00:00:00:00:0%1").arg(i), QStringLiteral("255.255.255.0")});
    const std::optional<QFileInfo> executable =
        withExecutable ? std::optional<QFileInfo>(QFileInfo(QCoreApplication::applicationFilePath())) : std::nullopt;
    const QString report = ZOKAServices::generateMachineInformations(sources(executable, list));

    QVERIFY(!report.endsWith(QLatin1Char('\n')));
    const QStringList lines = report.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), (withExecutable ? 34 : 28) + 3 * interfaces);

    QStringList labels = kLabelsWithExecutable;
    if (!withExecutable)
        labels.remove(2, 6);
    for (int i = 0; i < labels.size(); ++i) {
        if (labels.at(i).isEmpty())
            QVERIFY2(lines.at(i).isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(lines.at(i))));
        else
            QVERIFY2(lines.at(i).startsWith(labels.at(i)), qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(lines.at(i))));
    }
    QCOMPARE(lines.at(labels.size() - 1), QStringLiteral("Network Inteface count: %1").arg(interfaces));
    for (int i = 0; i < interfaces; ++i) {
        const int at = labels.size() + 3 * i;
        QCOMPARE(lines.at(at), QStringLiteral("IPAddress: 10.0.0.%1").arg(i));
        QCOMPARE(lines.at(at + 1), QStringLiteral("MACAddress: 02:00:00:00:00:0%1").arg(i));
        QCOMPARE(lines.at(at + 2), QStringLiteral("SubnetMask: 255.255.255.0"));
    }
    // Memory lines carry a unit; the version line the four numbers.
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("Memory")) || (line.startsWith(QLatin1String("Application ")) && line.contains(QLatin1String("Size: "))) || line.startsWith(QLatin1String("PhysicalRAM")))
            QVERIFY2(QRegularExpression(QStringLiteral(": -?\\d+ (Bytes|KB|MB)$")).match(line).hasMatch(), qPrintable(line));
    }
    QVERIFY(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$")).match(lines.at(withExecutable ? 8 : 2)).hasMatch());
}

void TestMachineReport::executableLines()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/zoka-restolo");
    writeTextFile(path, QByteArray(12345, 'x'));
    const QString report = ZOKAServices::generateMachineInformations(sources(QFileInfo(path), {}));
    const QStringList lines = report.split(QLatin1Char('\n'));
    QCOMPARE(lines.at(2), QStringLiteral("Executable Name: zoka-restolo"));
    QCOMPARE(lines.at(3), QStringLiteral("Executable Path: ") + path);
    QCOMPARE(lines.at(4), QStringLiteral("Executable Size: 12345"));
    QVERIFY(QRegularExpression(QStringLiteral("^Executable Modification Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(lines.at(5)).hasMatch());
    // A file system without birth times gives "n/a"; either form is a valid line.
    QVERIFY(QRegularExpression(QStringLiteral("^Executable Creation Date: (n/a|\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)$"))
                .match(lines.at(6)).hasMatch());
}

void TestMachineReport::everyLineReachesTheSystemLog()
{
    const QList<NetworkInterface> two = {{"10.0.0.1", "02:00:00:00:00:01", "255.0.0.0"}, {"::1", "", "ffff::"}};
    const QString report = ZOKAServices::generateMachineInformations(sources(std::nullopt, two));
    const QStringList lines = report.split(QLatin1Char('\n'));
    const QList<QByteArray> packets = m_log->receiveAll();
    QCOMPARE(packets.size(), lines.size());
    const QRegularExpression header(QStringLiteral("^<14>[A-Z][a-z]{2} [ 1-3]\\d \\d\\d:\\d\\d:\\d\\d zoka-restolo\\[%1\\]: ")
                                        .arg(QCoreApplication::applicationPid()));
    for (int i = 0; i < lines.size(); ++i) {
        QString entry = QString::fromUtf8(packets.at(i));
        const QRegularExpressionMatch m = header.match(entry);
        QVERIFY2(m.hasMatch(), packets.at(i).constData());
        QCOMPARE(entry.mid(m.capturedLength()), lines.at(i));
    }
    // Once per build.
    ZOKAServices::generateMachineInformations(sources(std::nullopt, {}));
    QCOMPARE(m_log->receiveAll().size(), 28);
}

void TestMachineReport::syslogDatagram()
{
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9));
    QCOMPARE(SyslogClient::datagram(QStringLiteral("zoka-restolo"), 42, when, QStringLiteral("Größe: 1 KB")),
             QByteArray("<14>Mar  5 07:08:09 zoka-restolo[42]: ") + QStringLiteral("Größe: 1 KB").toUtf8());
    QCOMPARE(SyslogClient::datagram(QStringLiteral("x"), 1, QDateTime(QDate(2026, 12, 13), QTime(23, 0, 0)), QString()),
             QByteArray("<14>Dec 13 23:00:00 x[1]: "));
    // No log listening: the entry is dropped without a fault.
    SyslogClient nowhere(QStringLiteral("x"), m_log->dir.path() + QStringLiteral("/missing"));
    nowhere.write(QStringLiteral("dropped"));
}

void TestMachineReport::memoryStatisticsFromMeminfo()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/meminfo");
    writeTextFile(path, "MemTotal:       16000000 kB\n"
                        "MemFree:         4000000 kB\n"
                        "Active:          6000000 kB\n"
                        "Inactive:        3000000 kB\n"
                        "Active(anon):    1000000 kB\n"
                        "Unevictable:        4096 kB\n"
                        "SUnreclaim:        40960 kB\n"
                        "KernelStack:       16384 kB\n"
                        "PageTables:        20480 kB\n");
    const SystemInformation::MemoryStatistics stats = SystemInformation::memoryStatistics(path);
    QVERIFY(stats.pageSize > 0);
    const qint64 pagesPerKb = 1024;
    QCOMPARE(stats.freePages, 4000000 * pagesPerKb / stats.pageSize);
    QCOMPARE(stats.activePages, 6000000 * pagesPerKb / stats.pageSize);
    QCOMPARE(stats.inactivePages, 3000000 * pagesPerKb / stats.pageSize);
    QCOMPARE(stats.wiredPages, (4096 + 40960 + 16384 + 20480) * pagesPerKb / stats.pageSize);
}

void TestMachineReport::processFigures()
{
    // The running test process has resident memory, a larger address space and a peak at least as
    // large as what it holds now.
    QByteArray ballast(8 * 1024 * 1024, 'x');
    const SystemInformation::ProcessUsage usage = SystemInformation::processUsage();
    QVERIFY(usage.residentSize > 8 * 1024 * 1024);
    QVERIFY(usage.virtualSize > usage.residentSize);
    QVERIFY(usage.maxResidentSize >= usage.residentSize * 0.9);
    QVERIFY(usage.pageIns >= 0);
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's allocator keeps malloc's statistics empty
    QVERIFY(SystemInformation::runtimeFigures().memoryUsed > 8 * 1024 * 1024);
#endif
    QVERIFY(SystemInformation::ProcessorCount() >= 1);
    QVERIFY(SystemInformation::PhysicalRAM() > 0);
    QVERIFY(SystemInformation::CommandLine().contains(QLatin1String("tst_machinereport")));
}

void TestMachineReport::viewerShowsOneReport()
{
    TestApp app;
    applicationInfos* viewer = applicationInfos::instance();
    QCOMPARE(viewer->windowTitle(), ServiceLang::service_appinfo_window_titel());
    QCOMPARE(viewer->size(), QSize(603, 502));
    QVERIFY(viewer->iDetails()->isReadOnly());
    const QString text = viewer->iDetails()->toPlainText();
    QVERIFY(text.startsWith(QLatin1String("Current date: ")));
    QVERIFY(text.contains(QLatin1String("\nNetwork Inteface count: ")));
    const int logged = int(m_log->receiveAll().size());
    QCOMPARE(logged, text.count(QLatin1Char('\n')) + 1);

    // Asked again while open: the same window and text, no new report.
    viewer->iDetails()->setPlainText(text + QStringLiteral("\nmark"));
    QCOMPARE(applicationInfos::instance(), viewer);
    QVERIFY(viewer->iDetails()->toPlainText().endsWith(QLatin1String("\nmark")));
    QCOMPARE(m_log->receiveAll().size(), 0);

    QPointer<applicationInfos> old = viewer;
    viewer->close();
    flushDeferredDeletes();
    QVERIFY(!old);
    QVERIFY(!applicationInfos::existing());
    applicationInfos* fresh = applicationInfos::instance();
    QVERIFY(!fresh->iDetails()->toPlainText().endsWith(QLatin1String("\nmark")));
    fresh->close();
    flushDeferredDeletes();
}

QTEST_MAIN(TestMachineReport)
#include "tst_machinereport.moc"
