#include "core/Actions.h"
#include "core/AppLang.h"
#include "core/Helper.h"
#include "platform/DesktopSession.h"
#include "platform/Logind.h"

namespace Actions {

namespace {
// A request the system refused or could not take is said, naming the action.
BusRequest::Failed sayFailure(QString (*what)())
{
    return [what](const QString& reason) { Helper::ShowActionFailure(what(), reason); };
}
} // namespace

void shutDownMac()
{
    Logind::PowerOff(sayFailure(AppLang::app_failed_shutdown));
}

void restartMac()
{
    Logind::Reboot(sayFailure(AppLang::app_failed_restart));
}

void hibernateMac()
{
    Logind::Suspend(sayFailure(AppLang::app_failed_sleep));
}

void LogOffUser()
{
    DesktopSession::logout(sayFailure(AppLang::app_failed_logout));
}

} // namespace Actions
