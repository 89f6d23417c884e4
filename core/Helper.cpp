#include "core/Helper.h"

namespace Helper {

namespace {
QString part(qint32 value)
{
    // Signed test on purpose: -1 shows as "0-1", as the countdown always has.
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}
} // namespace

QString CreateTimeString(qint32 hours, qint32 minutes, qint32 seconds)
{
    const QString h = part(hours);
    if (h == QLatin1String("00"))
        return part(minutes) + QLatin1Char(':') + part(seconds);
    return h + QLatin1Char(':') + part(minutes) + QLatin1Char(':') + part(seconds);
}

} // namespace Helper
