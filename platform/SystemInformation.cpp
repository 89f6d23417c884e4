#include "platform/SystemInformation.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>

#include <malloc.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace SystemInformation {
namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "Key:   1234 kB" lines of /proc files, as kB.
qint64 kilobytes(const QByteArray& text, const char* key)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}
} // namespace

QString UserName()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry)
        return qEnvironmentVariable("USER");
    return userNameFromAccount(entry->pw_gecos, entry->pw_name);
}

QString userNameFromAccount(const QByteArray& gecos, const QByteArray& login)
{
    // The GECOS field: full name, then comma-separated room and telephone numbers.
    const QString fullName = QString::fromLocal8Bit(gecos).section(QLatin1Char(','), 0, 0);
    return fullName.isEmpty() ? QString::fromLocal8Bit(login) : fullName;
}

QString ComputerName()
{
    return QSysInfo::machineHostName();
}

QString OSName()
{
    const QString text = QString::fromUtf8(readAll(QStringLiteral("/etc/os-release")));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^PRETTY_NAME=\"?([^\"\\n]*)\"?$"),
                                                         QRegularExpression::MultilineOption).match(text);
    if (m.hasMatch() && !m.captured(1).isEmpty())
        return m.captured(1);
    return QSysInfo::kernelType();
}

QString OSVersionString()
{
    utsname names{};
    if (::uname(&names) != 0)
        return QSysInfo::kernelVersion();
    return QString::fromLocal8Bit(names.release) + QLatin1Char(' ') + QString::fromLocal8Bit(names.version);
}

int ProcessorCount()
{
    return int(::sysconf(_SC_NPROCESSORS_ONLN));
}

double PhysicalRAM()
{
    return double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGESIZE));
}

QString CommandLine()
{
    QByteArray words = readAll(QStringLiteral("/proc/self/cmdline"));
    if (words.endsWith('\0'))
        words.chop(1);
    words.replace('\0', ' ');
    return QString::fromLocal8Bit(words);
}

QStringList EmailAddresses()
{
    const QString address = qEnvironmentVariable("EMAIL").trimmed();
    return address.isEmpty() ? QStringList() : QStringList{address};
}

ProcessUsage processUsage(const QString& statusPath, const QString& statPath)
{
    ProcessUsage usage;
    const QByteArray status = readAll(statusPath);
    usage.residentSize = double(kilobytes(status, "VmRSS")) * 1024.0;
    usage.virtualSize = double(kilobytes(status, "VmSize")) * 1024.0;
    // /proc/self/stat: the command name may hold blanks, so count the fields after its closing ")".
    const QByteArray stat = readAll(statPath);
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    constexpr int kMajorFaults = 12 - 3; // field 12 of the line, counted after pid and comm
    if (fields.size() > kMajorFaults)
        usage.pageIns = fields.at(kMajorFaults).toDouble();
    rusage self{};
    if (::getrusage(RUSAGE_SELF, &self) == 0)
        usage.maxResidentSize = double(self.ru_maxrss) * 1024.0;
    return usage;
}

MemoryStatistics memoryStatistics(const QString& meminfoPath)
{
    MemoryStatistics stats;
    stats.pageSize = ::sysconf(_SC_PAGESIZE);
    if (stats.pageSize <= 0)
        return stats;
    const QByteArray text = readAll(meminfoPath);
    const auto pages = [&](std::initializer_list<const char*> keys) {
        qint64 kb = 0;
        for (const char* key : keys)
            kb += kilobytes(text, key);
        return kb * 1024 / stats.pageSize;
    };
    stats.freePages = pages({"MemFree"});
    stats.activePages = pages({"Active"});
    stats.inactivePages = pages({"Inactive"});
    stats.wiredPages = pages({"Unevictable", "SUnreclaim", "KernelStack", "PageTables"});
    return stats;
}

namespace {
std::function<qint64()>& widgetCounter()
{
    static std::function<qint64()> counter;
    return counter;
}
} // namespace

void setWidgetCounter(std::function<qint64()> counter)
{
    widgetCounter() = std::move(counter);
}

RuntimeFigures runtimeFigures()
{
    RuntimeFigures figures;
    const struct mallinfo2 heap = ::mallinfo2();
    figures.memoryUsed = double(heap.uordblks) + double(heap.hblkhd);
    if (widgetCounter())
        figures.objectCount = widgetCounter()();
    return figures;
}

QList<NetworkInterface> networkInterfaces()
{
    QList<NetworkInterface> list;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        NetworkInterface info;
        info.MACAddress = interface.hardwareAddress();
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        auto chosen = std::find_if(entries.begin(), entries.end(), [](const QNetworkAddressEntry& e) {
            return e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (chosen == entries.end())
            chosen = entries.begin();
        if (chosen != entries.end()) {
            info.IPAddress = chosen->ip().toString();
            info.SubnetMask = chosen->netmask().toString();
        }
        list.append(info);
    }
    return list;
}

} // namespace SystemInformation
