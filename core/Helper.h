#pragma once
#include <QString>

namespace Helper {

// Remaining time as the status item shows it: "mm:ss" below an hour, "hh:mm:ss" otherwise, each part
// with a leading 0 below 10.
QString CreateTimeString(qint32 hours, qint32 minutes, qint32 seconds);

} // namespace Helper
