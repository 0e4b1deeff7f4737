#pragma once

#include <memory>
#include <string>

namespace klplatform
{

// The flags of a privileged-helper run, in the order in which the helper's
// argument object lists them (its bundle path is not among them).
struct HelperArgumentFlags
{
    bool deleteOverrides = false;
    bool updateLaunchPropertyLists = false;
    // The "Disabled" value written into the job property lists.
    bool launchPropertyListValue = false;
    bool loadDaemon = false;
    bool startAppAsProcess = false;
    bool waitForServiceTermination = false;
    bool uninstall = false;
    bool deletePreferences = false;
    bool host = false;
    bool addAuthPluginMechanism = false;
    bool removeAuthPluginMechanism = false;
    bool deleteAuthPlugin = false;
};

// What the program asks of the system's job launcher: rewriting the launch
// property lists of the product's jobs, starting the privileged helper,
// removing the product's mechanism from the login rights and unloading the
// service job. Each operation answers whether it was done. This platform has
// no such launcher: the installed implementation is a recorder (see
// LaunchJobsRecorder.h) that never reports success unless told to.
class LaunchJobs
{
public:
    virtual ~LaunchJobs() = default;

    virtual bool WriteLaunchDaemonPropertyLists(bool launchPropertyListValue, bool isHost) = 0;
    virtual bool LaunchPrivilegedHelper(const HelperArgumentFlags& arguments) = 0;
    virtual bool RemoveAuthPluginMechanism() = 0;
    virtual bool UnloadServiceDaemon() = 0;
    // Unloads a launch agent of the login session, given its property-list
    // path as the code names it ("/Library/LaunchAgents/…", a name rather
    // than a file this platform has); `wait` asks to wait until the unload
    // has finished.
    virtual bool UnloadLaunchAgent(const std::string& propertyListPath, bool wait) = 0;
    // Loads a launch agent of the login session from its property list (the
    // path as for UnloadLaunchAgent) and waits until that has been done.
    virtual bool LoadLaunchAgent(const std::string& propertyListPath) = 0;
};

// The process-wide implementation; a recorder answering failure until
// another is installed. Any thread.
std::shared_ptr<LaunchJobs> GetLaunchJobs();
// Installs an implementation; null restores a fresh default recorder.
void SetLaunchJobs(std::shared_ptr<LaunchJobs> jobs);

}  // namespace klplatform
