/*
 * Builds the machine report. generateMachineInformations adds labelled lines about the executable,
 * version, user, system, memory and network interfaces, in that order. Each line goes through log,
 * which writes it to the system log and hands it back, so the returned text and the log hold the
 * same lines. Variable parts come from ReportSources: empty memory sources fall back to
 * SystemInformation, while an empty executable or interface source just drops those lines. The log
 * is the client set through setSystemLog, else one static syslog client.
 */
#include "core/ZOKAServices.h"
#include "core/AppInfo.h"
#include "platform/SyslogClient.h"

#include <QStringList>
#include <cmath>

namespace ZOKAServices {
namespace {
// Set only by setSystemLog; not owned here. Null selects the static default below.
SyslogClient* g_log = nullptr;

SyslogClient& systemLog()
{
    if (g_log)
        return *g_log;
    // Made on the first call that finds no client set, then reused for the rest of the run.
    static SyslogClient machineLog(QStringLiteral("zoka-restolo"));
    return machineLog;
}

// The pattern "-0": rounded to a whole number, a minus sign when negative, no grouping.
QString wholeNumber(double value)
{
    // llround rounds halves away from zero. For example, 1499.5 gives "1500", and 1499.5 still
    // counts as bytes because the test in FormatMemory uses the unrounded value.
    return QString::number(std::llround(value));
}
} // namespace

void setSystemLog(SyslogClient* client)
{
    g_log = client;
}

ReportSources defaultSources()
{
    return {&AppInfo::ExecutableFile, &SystemInformation::networkInterfaces, &SystemInformation::PhysicalRAM,
            [] { return SystemInformation::processUsage(); }, [] { return SystemInformation::memoryStatistics(); }};
}

QString log(const QString& line)
{
    systemLog().write(line);
    return line;
}

QString FormatMemory(double bytes)
{
    // Each unit step divides by 1024. 1500 bytes is 1.46 KB, printed "1 KB". 2,000,000 bytes is
    // 1953 KB, which is past 1500, so it becomes 1.91 MB, printed "2 MB".
    if (bytes < 1500)
        return wholeNumber(bytes) + QStringLiteral(" Bytes");
    const double kb = bytes / 1024.0;
    if (kb < 1500)
        return wholeNumber(kb) + QStringLiteral(" KB");
    return wholeNumber(kb / 1024.0) + QStringLiteral(" MB");
}

QString dateString(const std::optional<QDateTime>& date)
{
    // Covers both a missing date and an invalid one, such as the birth time of a file whose file
    // system does not record it.
    if (!date || !date->isValid())
        return QStringLiteral("n/a");
    return date->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString generateMachineInformations()
{
    return generateMachineInformations(defaultSources());
}

QString generateMachineInformations(const ReportSources& sources)
{
    // One report is one batch of the log: a stuck log costs it one bounded wait, not one per line.
    systemLog().startBatch();
    QStringList lines;
    const auto add = [&lines](const QString& line) { lines.append(log(line)); };
    // Read once, so the five executable lines describe the same file.
    const std::optional<QFileInfo> executable = sources.executableFile ? sources.executableFile() : std::nullopt;

    add(QStringLiteral("Current date: ") + dateString(QDateTime::currentDateTime()));
    add(QString());
    if (executable) {
        add(QStringLiteral("Executable Name: ") + executable->fileName());
        add(QStringLiteral("Executable Path: ") + executable->absoluteFilePath());
        add(QStringLiteral("Executable Size: ") + QString::number(quint64(executable->size())));
        add(QStringLiteral("Executable Modification Date: ") + dateString(executable->lastModified()));
        add(QStringLiteral("Executable Creation Date: ") + dateString(executable->birthTime()));
        add(QString());
    }
    add(QStringLiteral("Version: %1.%2.%3.%4").arg(AppInfo::MajorVersion()).arg(AppInfo::MinorVersion())
            .arg(AppInfo::BugVersion()).arg(AppInfo::NonReleaseVersion()));
    add(QStringLiteral("Long Version: ") + AppInfo::LongVersion());
    add(QStringLiteral("Short Version: ") + AppInfo::ShortVersion());
    add(QStringLiteral("Package Info: ") + AppInfo::PackageInfo());
    add(QString());
    // Read here, printed below with the other runtime figure.
    const SystemInformation::RuntimeFigures runtime = SystemInformation::runtimeFigures();
    add(QStringLiteral("User name: ") + SystemInformation::UserName());
    add(QStringLiteral("Computer name: ") + SystemInformation::ComputerName());
    add(QStringLiteral("OS Name: ") + SystemInformation::OSName());
    add(QStringLiteral("OS Version: ") + SystemInformation::OSVersionString());
    add(QStringLiteral("ProcessorCount: ") + QString::number(SystemInformation::ProcessorCount()));
    add(QStringLiteral("CommandLine: ") + SystemInformation::CommandLine());
    add(QStringLiteral("PhysicalRAM: ") + FormatMemory(sources.physicalRAM ? sources.physicalRAM() : SystemInformation::PhysicalRAM()));
    add(QStringLiteral("Runtime.MemoryUsed: ") + FormatMemory(runtime.memoryUsed));
    add(QStringLiteral("Runtime.ObjectCount: ") + QString::number(runtime.objectCount));

    const SystemInformation::ProcessUsage process =
        sources.processUsage ? sources.processUsage() : SystemInformation::processUsage();
    const SystemInformation::MemoryStatistics vm =
        sources.memoryStatistics ? sources.memoryStatistics() : SystemInformation::memoryStatistics();
    // Page counts times the page size give bytes. For example, 1000 free pages of 4096 bytes is
    // 4,096,000 bytes, printed "4 MB".
    const double page = double(vm.pageSize);
    add(QStringLiteral("Application Resident Size: ") + FormatMemory(process.residentSize));
    add(QStringLiteral("Application Virtual Size: ") + FormatMemory(process.virtualSize));
    add(QStringLiteral("Application Integral Max Resident Size: ") + FormatMemory(process.maxResidentSize));
    add(QStringLiteral("Application Page Ins: ") + QString::number(qint64(process.pageIns)));
    add(QStringLiteral("Computer Free Memory: ") + FormatMemory(page * double(vm.freePages)));
    add(QStringLiteral("Computer Inactive Memory: ") + FormatMemory(page * double(vm.inactivePages)));
    add(QStringLiteral("Computer Active Memory: ") + FormatMemory(page * double(vm.activePages)));
    add(QStringLiteral("Computer Wired Memory: ") + FormatMemory(page * double(vm.wiredPages)));
    add(QStringLiteral("Computer Total Free Memory: ") + FormatMemory(page * double(vm.inactivePages + vm.freePages)));
    add(QStringLiteral("Computer Total Used Memory: ") + FormatMemory(page * double(vm.activePages + vm.wiredPages)));
    add(QString());

    const QList<SystemInformation::NetworkInterface> interfaces =
        sources.networkInterfaces ? sources.networkInterfaces() : QList<SystemInformation::NetworkInterface>();
    add(QStringLiteral("Network Inteface count: ") + QString::number(interfaces.size()));
    for (const SystemInformation::NetworkInterface& interface : interfaces) {
        add(QStringLiteral("IPAddress: ") + interface.IPAddress);
        add(QStringLiteral("MACAddress: ") + interface.MACAddress);
        add(QStringLiteral("SubnetMask: ") + interface.SubnetMask);
    }
    // The empty lines added above become blank lines that separate the sections. There is no
    // newline after the last line.
    return lines.join(QLatin1Char('\n'));
}

} // namespace ZOKAServices
