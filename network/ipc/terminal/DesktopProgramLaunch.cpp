#include "network/ipc/terminal/DesktopProgramLaunch.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "network/ipc/terminal/HelperPrograms.h"
#include "platform/files/ProgramFolders.h"
#include "platform/process/ChildProcess.h"

namespace klnetwork
{
std::string DesktopProgramPath()
{
    const std::string folder = klplatform::RunningProgramFolders().helpers;
    if (folder.empty())
    {
        return std::string();
    }
    return folder + "/" + kDesktopProgramFileName;
}

std::wstring DesktopModuleWord()
{
    if (klhelper::IsEditionPockethelp())
    {
        return L"PH";
    }
    if (klhelper::IsEditionPocketmeet())
    {
        return L"PM";
    }
    if (klhelper::IsEditionUnattended())
    {
        return L"Host";
    }
    return L"Full";
}

void InstallDesktopProgramLaunch(CTerminalServer::Environment& environment)
{
    environment.desktopPath = DesktopProgramPath;
    environment.moduleWord = DesktopModuleWord;
    environment.desktopProblem = []
    {
        const std::optional<MissingHelperProgram> missing = FindMissingHelperProgram();
        return missing ? MissingHelperProgramText(*missing) : std::wstring();
    };
    environment.launch = [](const std::string& path, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        int error = 0;
        int processId = 0;
        if (!klplatform::LaunchWithoutWaiting(argv, error, processId) || processId <= 0)
        {
            klhelper::Log(klhelper::LogFormat(L"The desktop program %1% did not start: %2%") %
                              klhelper::Utf8ToWString(path) %
                              klhelper::Utf8ToWString(std::strerror(error)),
                          klhelper::LogLevelError);
            return std::uint32_t{0};
        }
        return static_cast<std::uint32_t>(processId);
    };
}

}  // namespace klnetwork
