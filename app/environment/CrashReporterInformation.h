#pragma once

#include <string>

// The text the crash reporter attaches to a report of this process: the
// machine model, the version, the preferred languages, whether the process
// runs as a daemon and whether it is shutting down. Any thread may set it;
// the first call (during the launch, before other threads exist) looks for
// the crash reporter's annotation and does nothing from then on without one.
class CrashReporterInformation
{
public:
    // Makes `text` the annotation; an empty text leaves it as it is.
    static void SetCrashReporterInfoString(const std::string& text);
    // Builds the annotation (see BuildCrashReporterInfo) and sets it.
    static void SetCrashReporterInfo(bool shuttingDown);
    static void SetDefaultCrashReporterInfo() { SetCrashReporterInfo(false); }
    static void SetShutDownCrashReporterInfo() { SetCrashReporterInfo(true); }

    // Up to five lines "label" (padded to 23 characters) and value:
    // "Hardware_Model:", "KL_Version:", "Languages:" (the first three
    // preferred languages in parentheses), "Daemon:" and "Shutdown:".
    static std::string BuildCrashReporterInfo(bool shuttingDown);
};
