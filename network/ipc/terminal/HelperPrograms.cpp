#include "network/ipc/terminal/HelperPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/ui/Translation.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "network/ipc/terminal/DesktopProgramLaunch.h"
#include "platform/files/FileSystem.h"

namespace klnetwork
{
namespace
{

// The build target of the desktop program (ipc/CMakeLists.txt).
constexpr const char* kDesktopProgramTarget = "kolmarinth_desktop";

std::mutex g_startMutex;
std::optional<MissingHelperProgram> g_missingAtStart;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::optional<MissingHelperProgram> CheckHelperProgram(const std::string& path,
                                                       const std::string& buildTarget)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
    {
        return MissingHelperProgram{path, buildTarget, std::strerror(errno)};
    }
    if (!S_ISREG(status.st_mode))
    {
        return MissingHelperProgram{path, buildTarget, "not a regular file"};
    }
    if (::access(path.c_str(), X_OK) != 0)
    {
        return MissingHelperProgram{path, buildTarget, std::strerror(errno)};
    }
    return std::nullopt;
}

std::optional<MissingHelperProgram> FindMissingHelperProgram()
{
    const std::string desktop = DesktopProgramPath();
    if (desktop.empty())
    {
        return MissingHelperProgram{kDesktopProgramBesideExecutable, kDesktopProgramTarget,
                                    "the folder of the running program is unknown"};
    }
    return CheckHelperProgram(desktop, kDesktopProgramTarget);
}

std::wstring MissingHelperProgramText(const MissingHelperProgram& missing, const wchar_t* textId)
{
    // The executable lies in "app" of its build folder; the helper in
    // "Helpers" below it.
    const std::string executableFolder = klplatform::ExecutableDirectory();
    const std::string buildFolder =
        executableFolder.empty() ? std::string("<build folder>") : FolderOf(executableFolder);
    return klui::StringWithFormatId(
        textId,
        {klhelper::Utf8ToWString(missing.path), klhelper::Utf8ToWString(missing.problem),
         klhelper::Utf8ToWString(buildFolder), klhelper::Utf8ToWString(missing.buildTarget)});
}

void CheckHelperProgramsAtStart()
{
    std::optional<MissingHelperProgram> missing = FindMissingHelperProgram();
    if (missing)
    {
        const std::wstring text = MissingHelperProgramText(*missing);
        std::fputs((klhelper::WStringToUtf8(text) + "\n").c_str(), stderr);
        std::fflush(stderr);
        klhelper::Log(text, klhelper::LogLevelError);
    }
    SetHelperProgramMissingAtStart(std::move(missing));
}

std::optional<MissingHelperProgram> HelperProgramMissingAtStart()
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    return g_missingAtStart;
}

void SetHelperProgramMissingAtStart(std::optional<MissingHelperProgram> missing)
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    g_missingAtStart = std::move(missing);
}

}  // namespace klnetwork
