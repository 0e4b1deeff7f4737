#pragma once

#include <optional>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klinterprocessbase
{

// Where the product is installed: the root under which the job files'
// paths ("/Library/LaunchDaemons/…") lie, and the folder of the programs
// the jobs start (the auxiliary executables).
struct InstallLayout
{
    std::string root;           // empty: the file system's root
    std::string programFolder;  // folder of the running executable by default
};

// The process-wide layout: KL_HOME (or "/") and the executable's folder,
// unless a test installed another. Any thread.
InstallLayout GetInstallLayout();
void SetInstallLayout(std::optional<InstallLayout> layout);
// The path of a file of the layout named as on an installed system.
std::string InstalledPath(const std::string& systemPath);
// The full path of a program of the layout; empty when it is not there.
std::string ProgramPath(const std::string& program);

enum class LaunchJob
{
    ServiceDaemon,
    DesktopAgent,
    GuiAgent
};

// The keys every job has: "KeepAlive", "RunAtLoad" (both true) and
// "Disabled".
klhelper::PlistValue CommonLaunchdPropertyList(bool disabled);
// A job's property list; none (logged) when its program is not installed.
// The host flag picks the host's interface program and the module word
// "Host" (else "Full").
std::optional<klhelper::PlistValue> LaunchdPropertyList(LaunchJob job, bool disabled, bool isHost);
// The job's property-list path as the job launcher names it.
const char* LaunchJobPropertyListPath(LaunchJob job);

// Writes the daemon's, the desktop agent's and the interface agent's
// property lists, in that order, each through a temporary file renamed over
// the old one, and gives each file owner root:wheel and mode 0755 (a job
// without its program keeps its old file, whose rights are still set).
// True only when every list was written and every file got its rights.
bool WriteLaunchDaemonPropertyLists(bool disabled, bool isHost);
// Owner 0:0 and mode 0755 on the file, opened without following a link and
// locked; false when it cannot be opened or changed.
bool SetLaunchPlistRightsForFile(const std::string& path);

}  // namespace klinterprocessbase
