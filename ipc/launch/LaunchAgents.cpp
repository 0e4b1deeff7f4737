#include "ipc/launch/LaunchAgents.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klinterprocessbase
{
namespace
{

// The agent is named to the job launcher by its property list's path as the
// code gives it; where such a job lives on this system is the launcher's
// business (platform/application/services/LaunchJobs.h), so no folder is mapped here.
bool Unload(const char* propertyListPath, bool wait)
{
    const std::string path = propertyListPath;
    const bool done = klplatform::GetLaunchJobs()->UnloadLaunchAgent(path, wait);
    klhelper::Log(klhelper::LogFormat(L"Unload launch agent %1%: %2%") %
                      klhelper::Utf8ToWString(path) % (done ? L"done" : L"not done"),
                  klhelper::LogLevelInfo);
    return done;
}

}  // namespace

bool LoadLaunchAgents()
{
    // Both are asked for even when the first fails, as the launcher would
    // run both commands; the answer says whether both were loaded.
    bool loaded = true;
    for (const char* path : {kDesktopLaunchAgentPath, kGuiLaunchAgentPath})
    {
        const bool done = klplatform::GetLaunchJobs()->LoadLaunchAgent(path);
        klhelper::Log(klhelper::LogFormat(L"Load launch agent %1%: %2%") %
                          klhelper::Utf8ToWString(path) % (done ? L"done" : L"not done"),
                      klhelper::LogLevelInfo);
        loaded = loaded && done;
    }
    return loaded;
}

bool UnloadServiceDaemon()
{
    const bool done = klplatform::GetLaunchJobs()->UnloadServiceDaemon();
    klhelper::Log(klhelper::LogFormat(L"Unload service job: %1%") % (done ? L"done" : L"not done"),
                  klhelper::LogLevelInfo);
    return done;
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
