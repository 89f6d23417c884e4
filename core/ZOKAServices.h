#pragma once
#include "platform/SystemInformation.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <optional>

class SyslogClient;

// The machine report: labelled lines on the program, the computer and the process, each written to
// the system log as it is made.
namespace ZOKAServices {

// Where the report's variable parts come from; the defaults read the running program and machine.
// A source left empty reads the machine too.
struct ReportSources {
    std::function<std::optional<QFileInfo>()> executableFile;
    std::function<QList<SystemInformation::NetworkInterface>()> networkInterfaces;
    std::function<double()> physicalRAM;
    std::function<SystemInformation::ProcessUsage()> processUsage;
    std::function<SystemInformation::MemoryStatistics()> memoryStatistics;
};
ReportSources defaultSources();

QString generateMachineInformations();
QString generateMachineInformations(const ReportSources& sources);

// Bytes below 1500, else KB below 1500, else MB; whole numbers.
QString FormatMemory(double bytes);
// "yyyy-MM-dd HH:mm:ss", or "n/a" without a date.
QString dateString(const std::optional<QDateTime>& date);
// Writes the line to the system log and hands it back unchanged.
QString log(const QString& line);

// The system log the report writes to (syslog on /dev/log unless replaced). A test passes a client
// on a socket of its own; nullptr goes back to the default. Not owned.
void setSystemLog(SyslogClient* client);

} // namespace ZOKAServices
