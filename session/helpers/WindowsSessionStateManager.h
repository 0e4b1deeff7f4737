#pragma once

#include <atomic>
#include <cstdint>

namespace klshared
{

// The operating system's state of the local user session as the session
// objects report it to partners: logged on or off, locked or unlocked. The
// platform layer reports locking and unlocking of the screen. Written by the
// main thread; both states are single values, read from any thread.
class WindowsSessionStateManager
{
public:
    enum SessionEvent : int
    {
        SessionLogon = 5,
        SessionLogoff = 6,
        SessionLock = 7,
        SessionUnlock = 8
    };

    static WindowsSessionStateManager& Instance();

    // 5 logon, 6 logoff, 7 lock, 8 unlock; other events are ignored.
    void setLocalWindowsSessionInfo(int event);
    void SetLogonState(std::int32_t state) { m_logonState = state; }
    // 0 unknown (logged), 1 locked, 2 unlocked.
    std::int32_t getWindowsSessionLocked() const;
    // Always logged on.
    std::int32_t GetLocalLogonState() const { return 1; }
    std::int32_t GetLogonState() const { return m_logonState; }

private:
    std::atomic<std::int32_t> m_logonState{0};
    std::atomic<std::int32_t> m_lockState{0};
};

}  // namespace klshared
