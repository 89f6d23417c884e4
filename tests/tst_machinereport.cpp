// The machine report: its lines and labels, the memory and date texts, the system log it writes to (a
// socket of the test's own, never the machine's log) and the Linux figures it reads. Links core/ alone
// and runs without a widget application; the report's viewer has its own test.
#include "core/ZOKAServices.h"
#include "platform/SyslogClient.h"
#include "platform/SystemInformation.h"
#include "support/LogListener.h"
#include "support/TestFolders.h"
#include "support/TimeBounds.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using SystemInformation::NetworkInterface;

namespace {
// Tests the machine report built by ZOKAServices::generateMachineInformations, along with the
// SystemInformation readers and the SyslogClient behind it. Each report draws on ReportSources
// whose functions the tests replace with fixed values, so line counts, labels and figures can be
// compared exactly. init binds a LogListener socket and installs a SyslogClient aimed at it as the
// services' system log. useLog swaps that client to change its wait allowance, and cleanup
// detaches it before destroying the client and then the listener. The Linux readers get temporary
// meminfo, status and stat files, while a few tests read the live process and kernel.
const QStringList kLabelsWithExecutable = {
    "Current date: ", "", "Executable Name: ", "Executable Path: ", "Executable Size: ",
    "Executable Modification Date: ", "Executable Creation Date: ", "", "Version: ", "Long Version: ",
    "Short Version: ", "Package Info: ", "", "User name: ", "Computer name: ", "OS Name: ", "OS Version: ",
    "ProcessorCount: ", "CommandLine: ", "PhysicalRAM: ", "Runtime.MemoryUsed: ", "Runtime.ObjectCount: ",
    "Application Resident Size: ", "Application Virtual Size: ", "Application Integral Max Resident Size: ",
    "Application Page Ins: ", "Computer Free Memory: ", "Computer Inactive Memory: ", "Computer Active Memory: ",
    "Computer Wired Memory: ", "Computer Total Free Memory: ", "Computer Total Used Memory: ", "",
    "Network Inteface count: "};

// Builds ReportSources whose executable and interface functions return fixed copies captured by
// value, so every call in one report sees the same values; the three trailing members are left
// empty.
ZOKAServices::ReportSources sources(std::optional<QFileInfo> executable, QList<NetworkInterface> interfaces)
{
    return {[executable] { return executable; }, [interfaces] { return interfaces; }, {}, {}, {}};
}

QString lineStartingWith(const QString& report, const QString& label)
{
    // Returns the first line that starts with the label, or a null QString when none does, so a
    // missing line fails the QCOMPARE showing an empty text.
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(label))
            return line;
    }
    return QString();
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
    void controlCharactersAreEscapedInTheLogOnly();
    void stuckLogCostsOneBoundedWaitPerReport();
    void slowLogCostsOneBoundedWaitPerReport();
    void syslogDatagram_data();
    void syslogDatagram();
    void unreachableLogIsRetried();
    void memoryStatisticsFromMeminfo();
    void figuresFromInjectedSources();
    void processUsageFromProcFiles();
    void physicalRamIsMemTotal();
    void userNameFromAccount_data();
    void userNameFromAccount();
    void processFigures();
    void loopbackInterfaceFromTheKernel();

private:
    void useLog(qint64 allowanceMs);

    std::unique_ptr<LogListener> m_log;
    std::unique_ptr<SyslogClient> m_client;
};

void TestMachineReport::init()
{
    m_log = std::make_unique<LogListener>();
    // Without a bound listener socket the client would have nowhere to send, and every log count
    // below would be meaningless.
    QVERIFY(m_log->bound);
    useLog(kExchangeWaitMs);
}

// The tests that count every line give the log a long allowance, so that a reader scheduled late on a
// busy machine still gets them all; the tests of the bounded wait use the program's own.
void TestMachineReport::useLog(qint64 allowanceMs)
{
    // Detaching first means the services never point at the old client while make_unique replaces
    // and destroys it on the next line.
    ZOKAServices::setSystemLog(nullptr);
    m_client = std::make_unique<SyslogClient>(QStringLiteral("zoka-restolo"), m_log->path, allowanceMs);
    ZOKAServices::setSystemLog(m_client.get());
}

void TestMachineReport::cleanup()
{
    // Same order as in useLog: the services lose the pointer before the client goes, and the
    // client goes before the socket it writes to.
    ZOKAServices::setSystemLog(nullptr);
    m_client.reset();
    m_log.reset();
}

void TestMachineReport::formatMemory_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    // The unit switches once the unrounded value reaches 1500 in the current unit; it is then
    // divided by 1024 and rounded. 1535999 / 1024 = 1499.999, so it stays KB and rounds to 1500
    // KB, while 1536000 / 1024 = 1500 moves on to MB, where 1500 / 1024 rounds to 1 MB.
    QTest::newRow("0") << 0.0 << "0 Bytes";
    QTest::newRow("1,499") << 1499.0 << "1499 Bytes";
    QTest::newRow("1,500") << 1500.0 << "1 KB";
    QTest::newRow("1,535,999 rounds up, still KB") << 1535999.0 << "1500 KB";
    QTest::newRow("1,536,000") << 1536000.0 << "1 MB";
    // MB is the largest unit: 8589934592 / 1024 / 1024 = 8192 stays in MB.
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
    // Both an absent date and an invalid QDateTime print "n/a"; a valid one uses year-month-day
    // and a 24-hour time.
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

    // With no trailing line end, split yields no empty last element, so the count below is exact.
    QVERIFY(!report.endsWith(QLatin1Char('\n')));
    const QStringList lines = report.split(QLatin1Char('\n'));
    // The label list has 34 entries; dropping the executable block removes six lines, leaving 28.
    // Each interface then adds three lines: IP address, MAC address and mask.
    QCOMPARE(lines.size(), (withExecutable ? 34 : 28) + 3 * interfaces);

    // Indexes 2 to 7 are the five executable lines plus the blank line after them, which is why
    // labels.remove(2, 6) yields the layout without an executable.
    QStringList labels = kLabelsWithExecutable;
    if (!withExecutable)
        labels.remove(2, 6);
    for (int i = 0; i < labels.size(); ++i) {
        if (labels.at(i).isEmpty())
            QVERIFY2(lines.at(i).isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(lines.at(i))));
        else
            QVERIFY2(lines.at(i).startsWith(labels.at(i)), qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(lines.at(i))));
    }
    // The count line is the last labelled line; the interface triples follow it directly.
    QCOMPARE(lines.at(labels.size() - 1), QStringLiteral("Network Inteface count: %1").arg(interfaces));
    for (int i = 0; i < interfaces; ++i) {
        const int at = labels.size() + 3 * i;
        QCOMPARE(lines.at(at), QStringLiteral("IPAddress: 10.0.0.%1").arg(i));
        QCOMPARE(lines.at(at + 1), QStringLiteral("MACAddress: 02:00:00:00:00:0%1").arg(i));
        QCOMPARE(lines.at(at + 2), QStringLiteral("SubnetMask: 255.255.255.0"));
    }
    // Memory lines carry a unit; the version line the four numbers.
    for (const QString& line : lines) {
        // Matches the Memory lines (Runtime.MemoryUsed included), every Application line with
        // "Size: ", and PhysicalRAM. Each must end in a whole number, possibly negative, with one
        // of the three units.
        if (line.contains(QLatin1String("Memory")) || (line.startsWith(QLatin1String("Application ")) && line.contains(QLatin1String("Size: "))) || line.startsWith(QLatin1String("PhysicalRAM")))
            QVERIFY2(QRegularExpression(QStringLiteral(": -?\\d+ (Bytes|KB|MB)$")).match(line).hasMatch(), qPrintable(line));
    }
    // The version line moves from index 8 to index 2 when the six executable lines are gone.
    QVERIFY(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$")).match(lines.at(withExecutable ? 8 : 2)).hasMatch());
}

void TestMachineReport::executableLines()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/zoka-restolo");
    // A 12345-byte file gives an exact size; the size line prints raw bytes, unlike the memory
    // lines.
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
    // Each report line must arrive as one datagram, in order, with nothing extra.
    const QList<QByteArray> packets = m_log->receiveAll();
    QCOMPARE(packets.size(), lines.size());
    // The header has the priority prefix, a month abbreviation, a day padded to two characters,
    // the time, the identity given to useLog, and this process's id in brackets.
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
    // A report with no executable and no interface has 28 lines, so the second report sends all of
    // its lines again.
    QCOMPARE(m_log->receiveAll().size(), 28);
}

void TestMachineReport::controlCharactersAreEscapedInTheLogOnly()
{
    // A path or command line holding a line end must not write a log entry of its own.
    const QString forged = QStringLiteral("/tmp/x\n<10>Dec 13 10:00:01 sshd[2]: Accepted password for root");
    // A tab in the MAC field checks a second control character alongside the line end in the
    // address.
    const QList<NetworkInterface> one = {{forged, QStringLiteral("02:00\t00"), QStringLiteral("255.0.0.0")}};
    const QString report = ZOKAServices::generateMachineInformations(sources(std::nullopt, one));
    // The report shown and sent keeps the text as it came.
    QVERIFY(report.contains(QStringLiteral("IPAddress: ") + forged));
    QVERIFY(report.contains(QStringLiteral("MACAddress: 02:00\t00")));

    const QList<QByteArray> packets = m_log->receiveAll();
    // The report splits into one more piece than there are datagrams: the line end inside the
    // address does not open an entry of its own. With one interface that is 31 lines and 31
    // datagrams, but 32 pieces.
    QCOMPARE(packets.size(), report.split(QLatin1Char('\n')).size() - 1);
    for (const QByteArray& packet : packets) {
        for (const char c : packet)
            QVERIFY2(uchar(c) >= 0x20 && uchar(c) != 0x7f, packet.constData());
    }
    // The last three datagrams are the IP, MAC and mask lines; the line end appears as #012, its
    // byte value in three octal digits after a hash.
    QVERIFY(packets.at(packets.size() - 3).endsWith("IPAddress: /tmp/x#012<10>Dec 13 10:00:01 sshd[2]: Accepted password for root"));
    // The tab, byte 9, is written as #011 in the same form.
    QVERIFY(packets.at(packets.size() - 2).endsWith("MACAddress: 02:00#01100"));
}

void TestMachineReport::stuckLogCostsOneBoundedWaitPerReport()
{
    useLog(SyslogClient::kBatchWaitMs);
    // With the reader paused and its queue filled, every send blocks until the client's allowance
    // runs out.
    m_log->pause();
    QVERIFY(m_log->fillQueue() > 0);

    QElapsedTimer clock;
    clock.start();
    const QString report = ZOKAServices::generateMachineInformations(sources(std::nullopt, {}));
    const qint64 stalled = clock.elapsed();
    // One wait of 100 ms for the whole report, not one per line (28 lines here).
    QVERIFY2(stalled >= SyslogClient::kBatchWaitMs && stalled < withRoom(SyslogClient::kBatchWaitMs),
             qPrintable(QString::number(stalled)));
    // A stalled log never shortens the report itself: all 28 lines are still returned.
    QCOMPARE(report.split(QLatin1Char('\n')).size(), 28);

    // The log reads again: nothing of the stalled report reached it, and the next report comes whole.
    m_log->paused = false;
    const QList<QByteArray> queued = m_log->receiveAll();
    QVERIFY(!queued.isEmpty());
    // Only filler packets were queued, so every line of the stalled report was dropped, not
    // delayed.
    for (const QByteArray& packet : queued)
        QCOMPARE(packet, LogListener::kFiller);
    // Restoring the long allowance lets the following report be counted whole, at 28 lines.
    useLog(kExchangeWaitMs);
    ZOKAServices::generateMachineInformations(sources(std::nullopt, {}));
    QCOMPARE(m_log->receiveAll().size(), 28);
}

// A log that still reads, one entry every 50 ms: each line finds room after a wait, and the waits of one
// report together stay within the same 100 ms; the lines past that are dropped.
void TestMachineReport::slowLogCostsOneBoundedWaitPerReport()
{
    useLog(SyslogClient::kBatchWaitMs);
    m_log->pause();
    QVERIFY(m_log->fillQueue() > 0);
    // With restMs at 50 the reader takes one packet and then rests, freeing one slot about every
    // 50 ms.
    m_log->restMs = 50;
    const int taken = m_log->taken;
    m_log->paused = false;
    // The log has made room for the first line, however late its reader was scheduled.
    QTRY_VERIFY(m_log->taken > taken);

    QElapsedTimer clock;
    clock.start();
    ZOKAServices::generateMachineInformations(sources(std::nullopt, {}));
    const qint64 waited = clock.elapsed();
    // Even though each line finds room eventually, the whole report must finish within one
    // allowance plus room.
    QVERIFY2(waited < withRoom(SyslogClient::kBatchWaitMs), qPrintable(QString::number(waited)));

    m_log->restMs = 0;
    const QList<QByteArray> received = m_log->receiveAll();
    const qsizetype reported = std::count_if(received.cbegin(), received.cend(),
                                             [](const QByteArray& packet) { return packet != LogListener::kFiller; });
    // At least one report line got through, but far from all 28; the cap at 26 shows the lines
    // past the allowance were dropped.
    QVERIFY2(reported > 0 && reported < 27, qPrintable(QString::number(reported)));
}

void TestMachineReport::syslogDatagram_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain, UTF-8") << QStringLiteral("Größe: 1 KB") << QStringLiteral("Größe: 1 KB").toUtf8();
    // An empty message yields the bare header with nothing after it.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("line feed starts no entry") << QStringLiteral("a\n<10>Dec 13 10:00:01 sshd[2]: b")
                                               << QByteArray("a#012<10>Dec 13 10:00:01 sshd[2]: b");
    QTest::newRow("carriage return, tab, escape, delete") << QStringLiteral("a\r\tb\x1b[2Jc\x7f")
                                                          << QByteArray("a#015#011b#033[2Jc#177");
    // The C1 code point is escaped as a single #205 sequence, not as its two UTF-8 bytes.
    QTest::newRow("C1 control") << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") << QByteArray("a#205b");
    // A literal hash is not escaped, so text that already looks like an escape passes through
    // unchanged.
    QTest::newRow("a hash sign stays") << QStringLiteral("#012") << QByteArray("#012");
}

void TestMachineReport::syslogDatagram()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, written);
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9));
    // Days below 10 are padded with a space ("Mar  5"), and the given pid sits in brackets after
    // the identity.
    QCOMPARE(SyslogClient::datagram(QStringLiteral("zoka-restolo"), 42, when, message),
             QByteArray("<14>Mar  5 07:08:09 zoka-restolo[42]: ") + written);
    QCOMPARE(SyslogClient::datagram(QStringLiteral("x"), 1, QDateTime(QDate(2026, 12, 13), QTime(23, 0, 0)), message),
             QByteArray("<14>Dec 13 23:00:00 x[1]: ") + written);
}

void TestMachineReport::unreachableLogIsRetried()
{
    // No log listening: the entry is dropped at once; the next entry finds the log once it is there.
    const QString path = m_log->dir.path() + QStringLiteral("/later");
    SyslogClient client(QStringLiteral("x"), path);
    // A client that waited for the log would take the batch's allowance every time; the quickest of three
    // tries keeps a busy machine's pauses out of the figure.
    qint64 quickest = std::numeric_limits<qint64>::max();
    for (int attempt = 0; attempt < 3; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        // With no socket at the path, write returns false each time.
        QVERIFY(!client.write(QStringLiteral("dropped")));
        quickest = qMin(quickest, clock.elapsed());
    }
    // Taking the quickest of three tries keeps a busy machine's pauses out of the figure; even
    // that try must stay under one batch allowance.
    QVERIFY2(quickest < SyslogClient::kBatchWaitMs, qPrintable(QString::number(quickest)));

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const sockaddr_un address = unixAddress(path);
    // Binding a datagram socket at the same path lets the same client reach it on its next write.
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    QVERIFY(client.write(QStringLiteral("kept")));
    char buffer[512];
    // The write has already queued the datagram, so a non-blocking receive finds it without
    // waiting.
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    ::close(fd);
    QVERIFY(n > 0);
    QVERIFY(QByteArray(buffer, int(n)).endsWith(": kept"));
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
    // 1024 converts kB to bytes; the product is then divided by the page size to get a page count.
    const qint64 pagesPerKb = 1024;
    QCOMPARE(stats.freePages, 4000000 * pagesPerKb / stats.pageSize);
    QCOMPARE(stats.activePages, 6000000 * pagesPerKb / stats.pageSize);
    QCOMPARE(stats.inactivePages, 3000000 * pagesPerKb / stats.pageSize);
    // Wired pages sum Unevictable, SUnreclaim, KernelStack and PageTables. Active(anon) is not
    // part of it, even though it sits in the file.
    QCOMPARE(stats.wiredPages, (4096 + 40960 + 16384 + 20480) * pagesPerKb / stats.pageSize);
}

void TestMachineReport::figuresFromInjectedSources()
{
    ZOKAServices::ReportSources given = sources(std::nullopt, {});
    // 16 GiB shown in MB is 16 × 1024 = 16384 MB, since MB is the largest unit.
    given.physicalRAM = [] { return 16.0 * 1024 * 1024 * 1024; };
    given.processUsage = [] {
        SystemInformation::ProcessUsage usage;
        // 3 MiB is 3072 KB, which reaches 1500 and so becomes 3 MB; 700 KB stays below 1500 and
        // keeps its unit.
        usage.residentSize = 3 * 1024 * 1024;
        usage.virtualSize = 700 * 1024;
        usage.maxResidentSize = 1400;
        usage.pageIns = 4711;
        return usage;
    };
    given.memoryStatistics = [] {
        SystemInformation::MemoryStatistics vm;
        vm.pageSize = 4096;
        vm.freePages = 100;     // 400 KB
        vm.inactivePages = 250; // 1000 KB
        vm.activePages = 500000;
        vm.wiredPages = 100000;
        return vm;
    };
    const QString report = ZOKAServices::generateMachineInformations(given);
    QCOMPARE(lineStartingWith(report, "PhysicalRAM: "), QStringLiteral("PhysicalRAM: 16384 MB"));
    QCOMPARE(lineStartingWith(report, "Application Resident Size: "), QStringLiteral("Application Resident Size: 3 MB"));
    QCOMPARE(lineStartingWith(report, "Application Virtual Size: "), QStringLiteral("Application Virtual Size: 700 KB"));
    QCOMPARE(lineStartingWith(report, "Application Integral Max Resident Size: "),
             QStringLiteral("Application Integral Max Resident Size: 1400 Bytes"));
    QCOMPARE(lineStartingWith(report, "Application Page Ins: "), QStringLiteral("Application Page Ins: 4711"));
    QCOMPARE(lineStartingWith(report, "Computer Free Memory: "), QStringLiteral("Computer Free Memory: 400 KB"));
    QCOMPARE(lineStartingWith(report, "Computer Inactive Memory: "), QStringLiteral("Computer Inactive Memory: 1000 KB"));
    // 500000 pages × 4096 bytes is 2000000 KB, or 1953.125 MB, shown as 1953.
    QCOMPARE(lineStartingWith(report, "Computer Active Memory: "), QStringLiteral("Computer Active Memory: 1953 MB"));
    // 100000 pages are 390.625 MB, rounded up to 391.
    QCOMPARE(lineStartingWith(report, "Computer Wired Memory: "), QStringLiteral("Computer Wired Memory: 391 MB"));
    // Inactive and free together; active and wired together.
    QCOMPARE(lineStartingWith(report, "Computer Total Free Memory: "), QStringLiteral("Computer Total Free Memory: 1400 KB"));
    // 600000 pages are 2343.75 MB, shown as 2344; the sum is rounded once, not added from the
    // rounded parts 1953 and 391.
    QCOMPARE(lineStartingWith(report, "Computer Total Used Memory: "), QStringLiteral("Computer Total Used Memory: 2344 MB"));
}

void TestMachineReport::processUsageFromProcFiles()
{
    QTemporaryDir dir;
    const QString status = dir.path() + QStringLiteral("/status");
    const QString stat = dir.path() + QStringLiteral("/stat");
    // Resident size comes from VmRSS and virtual size from VmSize; VmPeak and VmHWM have to be
    // passed over.
    writeTextFile(status, "Name:\tzoka-restolo\nVmPeak:\t  999999 kB\nVmSize:\t  345678 kB\nVmHWM:\t   88888 kB\n"
                          "VmRSS:\t   23456 kB\nRssAnon:\t   11111 kB\n");
    // A command name with blanks and a ")" of its own; field 10 is the minor faults, 12 the major ones.
    writeTextFile(stat, "4242 (a) b (c) S 1 4242 4242 0 -1 4194304 5151 0 77 0 12 3 0 0 20 0 1 0 100 353976320 5864\n");
    const SystemInformation::ProcessUsage usage = SystemInformation::processUsage(status, stat);
    QCOMPARE(usage.residentSize, 23456.0 * 1024);
    QCOMPARE(usage.virtualSize, 345678.0 * 1024);
    // Page-ins are the major faults, 77, not the minor ones, 5151.
    QCOMPARE(usage.pageIns, 77.0);
}

void TestMachineReport::physicalRamIsMemTotal()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    QVERIFY(meminfo.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("^MemTotal:\\s+(\\d+) kB"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(meminfo.readAll()));
    QVERIFY(total.hasMatch());
    // Physical RAM must equal the kernel's MemTotal, read here directly from /proc and converted
    // from kB to bytes.
    QCOMPARE(SystemInformation::PhysicalRAM(), total.captured(1).toDouble() * 1024);
}

void TestMachineReport::userNameFromAccount_data()
{
    QTest::addColumn<QByteArray>("gecos");
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<QString>("name");
    QTest::newRow("full name only") << QByteArray("Jane Doe") << QByteArray("jane") << "Jane Doe";
    // Only the first comma-separated GECOS field counts as the name.
    QTest::newRow("empty further fields") << QByteArray("Jane Doe,,,") << QByteArray("jane") << "Jane Doe";
    QTest::newRow("room and telephone") << QByteArray("Jane Doe,Room 4,555-0100,555-0199") << QByteArray("jane") << "Jane Doe";
    QTest::newRow("UTF-8") << QByteArray("Jürgen Weiß,,,") << QByteArray("jw") << QStringLiteral("Jürgen Weiß");
    // An empty GECOS, or one with an empty first field, falls back to the login.
    QTest::newRow("no GECOS") << QByteArray() << QByteArray("jane") << "jane";
    QTest::newRow("commas only") << QByteArray(",,,") << QByteArray("jane") << "jane";
}

void TestMachineReport::userNameFromAccount()
{
    QFETCH(QByteArray, gecos);
    QFETCH(QByteArray, login);
    QFETCH(QString, name);
    QCOMPARE(SystemInformation::userNameFromAccount(gecos, login), name);
}

void TestMachineReport::processFigures()
{
    // The running test process has resident memory, a larger address space and a peak at least as
    // large as what it holds now.
    QByteArray ballast(8 * 1024 * 1024, 'x');
    const SystemInformation::ProcessUsage usage = SystemInformation::processUsage();
    QVERIFY(usage.residentSize > 8 * 1024 * 1024);
    QVERIFY(usage.virtualSize > usage.residentSize);
    // The peak is compared with 90 percent of the current resident size rather than all of it.
    QVERIFY(usage.maxResidentSize >= usage.residentSize * 0.9);
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's allocator keeps malloc's statistics empty
    QVERIFY(SystemInformation::runtimeFigures().memoryUsed > 8 * 1024 * 1024);
#endif
    QVERIFY(SystemInformation::ProcessorCount() >= 1);
    // The command line has to name this test binary.
    QVERIFY(SystemInformation::CommandLine().contains(QLatin1String("tst_machinereport")));
}

// The kernel's own list: the loopback link, with its IPv4 address and mask and its hardware address of
// zeros, whatever else the machine has.
void TestMachineReport::loopbackInterfaceFromTheKernel()
{
    // Interfaces are read from the live machine, so only the loopback entry can be checked
    // exactly.
    const QList<NetworkInterface> interfaces = SystemInformation::networkInterfaces();
    const auto loopback = std::find_if(interfaces.cbegin(), interfaces.cend(), [](const NetworkInterface& i) {
        return i.IPAddress == QLatin1String("127.0.0.1");
    });
    QVERIFY2(loopback != interfaces.cend(), "no interface with 127.0.0.1");
    QCOMPARE(loopback->SubnetMask, QStringLiteral("255.0.0.0"));
    QCOMPARE(loopback->MACAddress, QStringLiteral("00:00:00:00:00:00"));
}

// QTEST_MAIN gives the test its application object and runs every private slot in declaration
// order, with init and cleanup around each one.
QTEST_MAIN(TestMachineReport)
#include "tst_machinereport.moc"
