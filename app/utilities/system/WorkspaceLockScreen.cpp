#include "app/utilities/system/WorkspaceLockScreen.h"

#include "core/logging/Logging.h"
#include "platform/process/ChildProcess.h"

std::vector<std::string> WorkspaceLockScreen::LockScreenCommand()
{
    return {"loginctl", "lock-session"};
}

bool WorkspaceLockScreen::LockScreen()
{
    int error = 0;
    if (!klplatform::LaunchWithoutWaiting(LockScreenCommand(), error))
    {
        klhelper::Log(
            klhelper::LogFormat(L"LockScreen: session tool not started (error %1%)") % error,
            klhelper::LogLevelError);
        return false;
    }
    return true;
}
