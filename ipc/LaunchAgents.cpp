/*
 * Starts the privileged helper and unloads launch agents through the platform's launch jobs. The
 * agents' fixed paths are first moved under the current library root, and the outcome of each
 * unload is logged and returned.
 */
#include "ipc/LaunchAgents.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/files/Paths.h"

namespace klinterprocessbase
{
namespace
{

// "/Library/…" under the folder that stands for the machine-wide library.
std::string SystemPath(const char* libraryPath)
{
    static const std::string kPrefix = "/Library";
    // Cuts the first 8 characters by length without comparing them, so the path must begin with
    // "/Library"; "/Library/LaunchAgents/a.plist" becomes the root plus "/LaunchAgents/a.plist".
    return klplatform::SystemLibraryRoot() + std::string(libraryPath).substr(kPrefix.size());
}

bool Unload(const char* libraryPath, bool wait)
{
    const std::string path = SystemPath(libraryPath);
    const bool done = klplatform::GetLaunchJobs()->UnloadLaunchAgent(path, wait);
    klhelper::Log(klhelper::LogFormat(L"Unload launch agent %1%: %2%") %
                      klhelper::Utf8ToWString(path) % (done ? L"done" : L"not done"),
                  klhelper::LogLevelInfo);
    return done;
}

}  // namespace

bool LaunchPrivilegedHelper(const klplatform::HelperArguments& arguments,
                            const std::function<void(bool)>& completion)
{
    const bool started = klplatform::GetLaunchJobs()->LaunchPrivilegedHelper(arguments);
    if (completion)
    {
        // Runs on the caller's thread before this function returns, with the same value.
        completion(started);
    }
    return started;
}

bool UnloadGuiLaunchAgent()
{
    return Unload(kGuiLaunchAgentPath, false);
}

bool UnloadDesktopLaunchAgent(bool wait)
{
    return Unload(kDesktopLaunchAgentPath, wait);
}

}  // namespace klinterprocessbase
