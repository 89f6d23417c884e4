/*
 * Gathers facts about the user, machine, process and network for reports, each from its system
 * source: the password database, /etc/os-release, uname, sysconf, /proc files, getrusage,
 * mallinfo2 and getifaddrs. The functions are independent and read their source anew on each call;
 * those that take file paths can be pointed at prepared copies of the /proc files. A missing or
 * unreadable source gives an empty or zero result rather than an error. The one shared state is
 * the widget counter, which setWidgetCounter installs and runtimeFigures calls when present.
 */
#include "platform/SystemInformation.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <malloc.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace SystemInformation {
namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which the parsers below turn into zero or a
    // fallback.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "Key:   1234 kB" lines of /proc files, as kB.
qint64 kilobytes(const QByteArray& text, const char* key)
{
    // The key must be followed directly by a colon, so "Active" does not match "Active(anon)";
    // MultilineOption lets ^ match at each line start.
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(text));
    // E.g. "VmRSS:   5120 kB" gives 5120, and a missing line gives 0.
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}
} // namespace

QString UserName()
{
    const passwd* entry = ::getpwuid(::getuid());
    // Without a password entry, the USER variable is the only source left.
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
    // Optional quotes are dropped from the value; a missing or empty PRETTY_NAME falls back to the
    // kernel type.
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
    // Joins the kernel release and build version with a blank.
    return QString::fromLocal8Bit(names.release) + QLatin1Char(' ') + QString::fromLocal8Bit(names.version);
}

int ProcessorCount()
{
    return int(::sysconf(_SC_NPROCESSORS_ONLN));
}

double PhysicalRAM()
{
    // Multiplied as doubles, so a large machine's byte count cannot overflow an integer type.
    return double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGESIZE));
}

QString CommandLine()
{
    QByteArray words = readAll(QStringLiteral("/proc/self/cmdline"));
    // The arguments are each NUL-terminated, so the last NUL is dropped before the others become
    // blanks: "prog\0-v\0" gives "prog -v".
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
    // Skipping ") " makes field 3 (the state) index 0, so the 1-based field n sits at index n - 3.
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
    // Without a valid page size the counts below would divide by zero, so all stay at their
    // defaults.
    if (stats.pageSize <= 0)
        return stats;
    const QByteArray text = readAll(meminfoPath);
    const auto pages = [&](std::initializer_list<const char*> keys) {
        qint64 kb = 0;
        for (const char* key : keys)
            kb += kilobytes(text, key);
        // Sums the keys in kB, then converts, e.g. 8000 kB with 4096-byte pages gives 2000 pages;
        // the division truncates.
        return kb * 1024 / stats.pageSize;
    };
    stats.freePages = pages({"MemFree"});
    stats.activePages = pages({"Active"});
    stats.inactivePages = pages({"Inactive"});
    // The wired count sums the memory these four lines report, taken together as memory the kernel
    // does not page out or reclaim.
    stats.wiredPages = pages({"Unevictable", "SUnreclaim", "KernelStack", "PageTables"});
    return stats;
}

namespace {
std::function<qint64()>& widgetCounter()
{
    // Empty until setWidgetCounter installs one; runtimeFigures checks it before calling.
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
    // Bytes in allocated heap chunks plus bytes in separately mmapped blocks.
    figures.memoryUsed = double(heap.uordblks) + double(heap.hblkhd);
    if (widgetCounter())
        figures.objectCount = widgetCounter()();
    return figures;
}

namespace {
// An address as text; a link-local IPv6 one with its interface, as it is only meaningful there.
QString addressText(const sockaddr* address, const char* interfaceName)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
        return QString::fromLatin1(text);
    }
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    QString result = QString::fromLatin1(text);
    // A link-local IPv6 address gets "%" and the interface name appended.
    if (IN6_IS_ADDR_LINKLOCAL(&v6))
        result += QLatin1Char('%') + QString::fromLocal8Bit(interfaceName);
    return result;
}
} // namespace

QList<NetworkInterface> networkInterfaces()
{
    // Every link in the kernel's order with its hardware address, and its first IPv4 address (else its
    // first address at all) with that address's mask.
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return {};
    QStringList names;
    QList<NetworkInterface> list;
    QList<bool> hasIPv4;
    // getifaddrs yields one entry per address, so an interface recurs; names maps each name to its
    // slot in list and hasIPv4.
    for (const ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        qsizetype at = names.indexOf(name);
        if (at < 0) {
            names << name;
            list << NetworkInterface();
            hasIPv4 << false;
            at = list.size() - 1;
        }
        // An entry without an address still creates the interface's slot, so such links are listed
        // with empty fields.
        if (!entry->ifa_addr)
            continue;
        NetworkInterface& info = list[at];
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            QStringList bytes;
            // Capped at sll_addr's size even if sll_halen claims more; each byte becomes two
            // upper-case hex digits, joined by colons.
            for (int i = 0; i < link->sll_halen && i < int(sizeof link->sll_addr); ++i)
                bytes << QStringLiteral("%1").arg(link->sll_addr[i], 2, 16, QLatin1Char('0')).toUpper();
            info.MACAddress = bytes.join(QLatin1Char(':'));
        } else if ((family == AF_INET && !hasIPv4[at]) || (family == AF_INET6 && info.IPAddress.isEmpty())) {
            info.IPAddress = addressText(entry->ifa_addr, entry->ifa_name);
            info.SubnetMask = entry->ifa_netmask ? addressText(entry->ifa_netmask, entry->ifa_name) : QString();
            hasIPv4[at] = family == AF_INET;
        }
    }
    ::freeifaddrs(all);
    return list;
}

} // namespace SystemInformation
