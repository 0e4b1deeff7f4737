#include "session/helpers/WindowsSessionStateManager.h"

#include "core/logging/Logging.h"

namespace klshared
{

WindowsSessionStateManager& WindowsSessionStateManager::Instance()
{
    static WindowsSessionStateManager instance;
    return instance;
}

void WindowsSessionStateManager::setLocalWindowsSessionInfo(int event)
{
    const wchar_t* text = nullptr;
    switch (event)
    {
        case SessionLogon:
            m_logonState = 1;
            text = L"WindowsSessionStateManager::setLocalWindowsSessionInfo(): WTS_SESSION_LOGON";
            break;
        case SessionLogoff:
            m_logonState = 2;
            text = L"WindowsSessionStateManager::setLocalWindowsSessionInfo(): WTS_SESSION_LOGOFF";
            break;
        case SessionLock:
            m_lockState = 1;
            text = L"WindowsSessionStateManager::setLocalWindowsSessionInfo(): WTS_SESSION_LOCK";
            break;
        case SessionUnlock:
            m_lockState = 2;
            text = L"WindowsSessionStateManager::setLocalWindowsSessionInfo(): WTS_SESSION_UNLOCK";
            break;
        default:
            return;
    }
    klhelper::Log(text, klhelper::LogLevelVerbose);
}

std::int32_t WindowsSessionStateManager::getWindowsSessionLocked() const
{
    const std::int32_t state = m_lockState;
    if (state == 0)
    {
        klhelper::Log(
            L"WindowsSessionStateManager::getWindowsSessionLocked(): locking state unknown.",
            klhelper::LogLevelError);
    }
    return state;
}

}  // namespace klshared
