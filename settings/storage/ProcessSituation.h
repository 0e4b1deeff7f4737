#pragma once

#include <optional>

namespace klhelper
{

// What the settings storage needs to know about the running process: whether
// it runs as root and whether it runs as the launch agent of the service.
// Both decide which preference domain the machine settings use and whether
// user settings are written.
class ProcessSituation
{
public:
    // IsRootUser() unless overridden.
    static bool IsRoot();
    // Set by the application start from its "RunAsAgent" argument; false until then.
    static bool IsRunningAsAgent();
    static void SetRunningAsAgent(bool agent);
    // For tests: answers `root` instead of asking the user database;
    // nothing restores the real answer.
    static void OverrideRoot(std::optional<bool> root);
};

}  // namespace klhelper
