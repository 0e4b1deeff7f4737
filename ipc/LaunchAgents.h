#pragma once

#include <functional>

#include "platform/application/LaunchJobs.h"

namespace klinterprocessbase
{

constexpr const char* kGuiLaunchAgentPath = "/Library/LaunchAgents/com.kolmarinth.kolmarinth.plist";
constexpr const char* kDesktopLaunchAgentPath =
    "/Library/LaunchAgents/com.kolmarinth.kolmarinth_desktop.plist";

// Launches the privileged helper with the arguments; true when the launch
// was started. The completion handler, when given, hears the answer.
bool LaunchPrivilegedHelper(const klplatform::HelperArguments& arguments,
                            const std::function<void(bool)>& completion = nullptr);
// Unloads the interface's launch agent of the login session, without waiting.
bool UnloadGuiLaunchAgent();
// Unloads the desktop process's launch agent; `wait` waits for the unload.
bool UnloadDesktopLaunchAgent(bool wait);

}  // namespace klinterprocessbase
