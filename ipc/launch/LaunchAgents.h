#pragma once

#include <string>

#include "network/ipc/terminal/DesktopProgramLaunch.h"
#include "platform/application/services/LaunchJobs.h"

namespace klinterprocessbase
{

// The product's three launch jobs: property-list path (as the job launcher
// names it), label and program (beside the running executable).
constexpr const char* kServiceDaemonPath =
    "/Library/LaunchDaemons/com.kolmarinth.kolmarinth_service.plist";
constexpr const char* kDesktopLaunchAgentPath =
    "/Library/LaunchAgents/com.kolmarinth.kolmarinth_desktop.plist";
constexpr const char* kGuiLaunchAgentPath = "/Library/LaunchAgents/com.kolmarinth.kolmarinth.plist";
constexpr const char* kServiceDaemonLabel = "com.kolmarinth.service";
constexpr const char* kDesktopLaunchAgentLabel = "com.kolmarinth.desktop";
constexpr const char* kGuiLaunchAgentLabel = "com.kolmarinth.kolmarinth";
constexpr const char* kServiceProgram = "Kolmarinth_Service";
constexpr const char* kDesktopProgram = klnetwork::kDesktopProgramBesideExecutable;
constexpr const char* kGuiProgram = "Kolmarinth";
constexpr const char* kHostGuiProgram = "KolmarinthHost";

// The job launcher's operations on those jobs (platform/application/
// LaunchJobs.h); each answers whether it was done. Any thread.

// Loads the desktop agent, then the interface's agent, waiting for each.
bool LoadLaunchAgents();
// Unloads the interface's launch agent of the login session, without waiting.
bool UnloadGuiLaunchAgent();
// Unloads the desktop process's launch agent; `wait` waits for the unload.
bool UnloadDesktopLaunchAgent(bool wait);
// Unloads the service's job, without waiting.
bool UnloadServiceDaemon();

}  // namespace klinterprocessbase
