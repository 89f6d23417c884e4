#include "core/Actions.h"
#include "platform/DesktopSession.h"
#include "platform/Logind.h"

namespace Actions {

void shutDownMac()
{
    Logind::PowerOff();
}

void restartMac()
{
    Logind::Reboot();
}

void hibernateMac()
{
    Logind::Suspend();
}

void LogOffUser()
{
    DesktopSession::logout();
}

} // namespace Actions
