#pragma once

#include <string>
#include <vector>

// Locks the screen: asks the session manager to lock the user's session
// ("loginctl lock-session"), keeping the session, and returns at once
// without waiting for the tool. False when the tool could not be started
// (logged).
class WorkspaceLockScreen
{
public:
    static bool LockScreen();
    // The command LockScreen starts.
    static std::vector<std::string> LockScreenCommand();
};
