#include "program/DesktopViewModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text/TextConversion.h"
#include "network/ipc/terminal/HelperPrograms.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/files/ProgramFolders.h"
#include "platform/machine/SystemLog.h"

#ifndef KL_DESKTOP_VIEW_MODULE_FILE
#error "KL_DESKTOP_VIEW_MODULE_FILE names the window module's file (app/CMakeLists.txt)"
#endif
#ifndef KL_DESKTOP_VIEW_MODULE_TARGET
#error "KL_DESKTOP_VIEW_MODULE_TARGET names the window module's build target (app/CMakeLists.txt)"
#endif

namespace klapp
{
namespace
{

using StartEntry = bool (*)(int*, char**);
using StopEntry = void (*)();

StopEntry g_stop = nullptr;

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsOne(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

klplatform::WindowCommandAnswer RefuseGrab(const std::string&)
{
    klplatform::WindowCommandAnswer answer;
    answer.refusal =
        "grab draws a window on the desktop, and this run shows no windows there "
        "(snapshot writes a window's picture without them)";
    return answer;
}

// Says which module could not be loaded, why and how to build it, as the
// check of the helper programs does for a missing program.
void ReportMissingModule(const std::string& path, const std::string& problem)
{
    const klnetwork::MissingHelperProgram missing{path, KL_DESKTOP_VIEW_MODULE_TARGET, problem};
    const std::string text = klhelper::WStringToUtf8(
        klnetwork::MissingHelperProgramText(missing, L"IDS_WINDOW_MODULE_MISSING"));
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
    klplatform::WriteSystemLog(text);
}

}  // namespace

bool ChooseDesktopView(int& argc, char** argv)
{
    klplatform::RegisterWindowCommandVerb("grab", "<window> <file>", RefuseGrab);
    bool headless = IsOne("KL_HEADLESS");
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--headless") == 0)
        {
            headless = true;
        }
        else
        {
            argv[kept++] = argv[i];
        }
    }
    if (kept < argc)
    {
        argv[kept] = nullptr;
        argc = kept;
    }
    return !headless && (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"));
}

const char* DesktopViewModuleFileName()
{
    return KL_DESKTOP_VIEW_MODULE_FILE;
}

bool StartDesktopViewModule(int& argc, char** argv)
{
    const std::string folder = klplatform::RunningProgramFolders().modules;
    const std::string path = folder.empty() ? std::string(DesktopViewModuleFileName())
                                            : folder + "/" + DesktopViewModuleFileName();
    if (folder.empty())
    {
        ReportMissingModule(path, "the folder of the running program is unknown");
        return false;
    }
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
    {
        ReportMissingModule(path, std::strerror(errno));
        return false;
    }
    // Every symbol now: a module that does not fit this executable fails
    // here with the name of what it lacks, not later in the middle of a run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        // The loader's reason begins with the path, which the line names
        // already.
        const char* error = ::dlerror();
        std::string reason = error != nullptr ? error : "dlopen failed";
        if (reason.compare(0, path.size() + 2, path + ": ") == 0)
        {
            reason.erase(0, path.size() + 2);
        }
        ReportMissingModule(path, reason);
        return false;
    }
    const auto start = reinterpret_cast<StartEntry>(::dlsym(module, "kl_start_desktop_view"));
    const auto stop = reinterpret_cast<StopEntry>(::dlsym(module, "kl_stop_desktop_view"));
    if (start == nullptr || stop == nullptr)
    {
        ReportMissingModule(path, "it has no entry of the desktop view");
        return false;
    }
    if (!start(&argc, argv))
    {
        return false;
    }
    g_stop = stop;
    return true;
}

void StopDesktopViewModule()
{
    if (g_stop != nullptr)
    {
        g_stop();
    }
}

}  // namespace klapp
