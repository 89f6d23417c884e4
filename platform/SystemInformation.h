#pragma once
#include <QList>
#include <functional>
#include <QString>
#include <QStringList>

// What the machine report and the service center's forms learn of the user, the computer and the
// running process, read from the Linux sources: passwd, uname, /etc/os-release, sysconf, /proc.
namespace SystemInformation {

// The user's full name from the passwd entry, else the login name.
QString UserName();
// The full name of an account entry: its GECOS field up to the first ",", else the login name.
QString userNameFromAccount(const QByteArray& gecos, const QByteArray& login);
QString ComputerName();
// PRETTY_NAME of /etc/os-release, else the kernel's name.
QString OSName();
// The kernel release and build ("6.1.0-18-amd64 #1 SMP ...").
QString OSVersionString();
int ProcessorCount();
// Bytes.
double PhysicalRAM();
// The program's command line, its words joined by blanks.
QString CommandLine();
// The user's own e-mail addresses, first the preferred one: $EMAIL, as mail and packaging tools use it.
// Empty when none is set.
QStringList EmailAddresses();

// The process, sampled once: resident and virtual size (/proc/self/status), major page faults, the
// pages read in from disk (/proc/self/stat), and the peak resident size (getrusage); sizes in bytes.
struct ProcessUsage {
    double residentSize = 0;
    double virtualSize = 0;
    double pageIns = 0;
    double maxResidentSize = 0;
};
ProcessUsage processUsage(const QString& statusPath = QStringLiteral("/proc/self/status"),
                          const QString& statPath = QStringLiteral("/proc/self/stat"));

// The computer's memory in pages, sampled once from /proc/meminfo. Linux has no "wired" list: wired
// counts what the kernel can never page out (unevictable and locked pages, unreclaimable slab, kernel
// stacks, page tables).
struct MemoryStatistics {
    qint64 pageSize = 0;
    qint64 freePages = 0;
    qint64 activePages = 0;
    qint64 inactivePages = 0;
    qint64 wiredPages = 0;
};
MemoryStatistics memoryStatistics(const QString& meminfoPath = QStringLiteral("/proc/meminfo"));

// The program's own heap in use (malloc's allocated bytes, mapped blocks included) and its live widgets.
struct RuntimeFigures {
    double memoryUsed = 0;
    qint64 objectCount = 0;
};
RuntimeFigures runtimeFigures();
// How the live widgets are counted; the application object sets it (0 without it).
void setWidgetCounter(std::function<qint64()> counter);

// One network interface: its first IPv4 address (else its first address) with that address's netmask,
// and its hardware address.
struct NetworkInterface {
    QString IPAddress;
    QString MACAddress;
    QString SubnetMask;
};
QList<NetworkInterface> networkInterfaces();

} // namespace SystemInformation
