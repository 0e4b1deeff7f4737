#include "ipc/launch/LaunchJobFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "ipc/launch/LaunchAgents.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Paths.h"
#include "settings/plist/PlistXml.h"

namespace klinterprocessbase
{
namespace
{

using klhelper::PlistValue;

constexpr unsigned kJobFileMode = 0755;

std::mutex g_layoutMutex;
std::optional<InstallLayout> g_layout;

struct JobDescription
{
    const char* propertyListPath;
    const char* label;
    const char* method;  // named in the log line of a missing program
    const char* missing;
};

const JobDescription& Describe(LaunchJob job)
{
    static const JobDescription kJobs[] = {
        {kServiceDaemonPath, kServiceDaemonLabel,
         "-[NSBundle(LaunchDaemon) daemonLaunchdPropertyList:isHost:]", "daemonPath"},
        {kDesktopLaunchAgentPath, kDesktopLaunchAgentLabel,
         "-[NSBundle(LaunchDaemon) desktopLaunchdPropertyList:isHost:]", "desktopPath"},
        {kGuiLaunchAgentPath, kGuiLaunchAgentLabel,
         "-[NSBundle(LaunchDaemon) guiLaunchdPropertyList:isHost:]", "mainAppPath"},
    };
    return kJobs[static_cast<int>(job)];
}

const char* ProgramOf(LaunchJob job, bool isHost)
{
    switch (job)
    {
        case LaunchJob::ServiceDaemon:
            return kServiceProgram;
        case LaunchJob::DesktopAgent:
            return kDesktopProgram;
        case LaunchJob::GuiAgent:
            return isHost ? kHostGuiProgram : kGuiProgram;
    }
    return kGuiProgram;
}

PlistValue Strings(std::initializer_list<std::string> texts)
{
    PlistValue::ArrayType elements;
    for (const std::string& text : texts)
    {
        elements.push_back(PlistValue::String(text));
    }
    return PlistValue::Array(std::move(elements));
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

InstallLayout GetInstallLayout()
{
    {
        std::lock_guard<std::mutex> lock(g_layoutMutex);
        if (g_layout)
        {
            return *g_layout;
        }
    }
    return InstallLayout{klplatform::KlHome(), klplatform::ExecutableDirectory()};
}

void SetInstallLayout(std::optional<InstallLayout> layout)
{
    std::lock_guard<std::mutex> lock(g_layoutMutex);
    g_layout = std::move(layout);
}

std::string InstalledPath(const std::string& systemPath)
{
    return GetInstallLayout().root + systemPath;
}

std::string ProgramPath(const std::string& program)
{
    const std::string path = GetInstallLayout().programFolder + "/" + program;
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? path : std::string();
}

const char* LaunchJobPropertyListPath(LaunchJob job)
{
    return Describe(job).propertyListPath;
}

PlistValue CommonLaunchdPropertyList(bool disabled)
{
    PlistValue list = PlistValue::Dictionary();
    list.MutableDictionary()["KeepAlive"] = PlistValue::Boolean(true);
    list.MutableDictionary()["RunAtLoad"] = PlistValue::Boolean(true);
    list.MutableDictionary()["Disabled"] = PlistValue::Boolean(disabled);
    return list;
}

std::optional<PlistValue> LaunchdPropertyList(LaunchJob job, bool disabled, bool isHost)
{
    const JobDescription& description = Describe(job);
    const std::string program = ProgramPath(ProgramOf(job, isHost));
    if (program.empty())
    {
        klhelper::Log(
            klhelper::LogFormat(L"%1%: %2% not found") % description.method % description.missing,
            klhelper::LogLevelError);
        return std::nullopt;
    }
    const std::string module = isHost ? "Host" : "Full";
    PlistValue list = CommonLaunchdPropertyList(disabled);
    auto& entries = list.MutableDictionary();
    entries["Label"] = PlistValue::String(description.label);
    entries["WorkingDirectory"] = PlistValue::String(FolderOf(program));
    switch (job)
    {
        case LaunchJob::ServiceDaemon:
            entries["ProgramArguments"] = Strings({program, "-Module", module});
            break;
        case LaunchJob::DesktopAgent:
            entries["LimitLoadToSessionType"] = Strings({"LoginWindow", "Aqua"});
            entries["ProgramArguments"] =
                Strings({program, "-RunAsAgent", "YES", "-Module", module});
            break;
        case LaunchJob::GuiAgent:
            entries["LimitLoadToSessionType"] = Strings({"Aqua"});
            entries["ProgramArguments"] = Strings({program, "-RunAsAgent", "YES"});
            break;
    }
    return list;
}

bool SetLaunchPlistRightsForFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
    {
        return false;
    }
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    const bool changed =
        locked && ::fchown(descriptor, 0, 0) == 0 && ::fchmod(descriptor, kJobFileMode) == 0;
    ::close(descriptor);
    return changed;
}

bool WriteLaunchDaemonPropertyLists(bool disabled, bool isHost)
{
    bool allDone = true;
    for (const LaunchJob job :
         {LaunchJob::ServiceDaemon, LaunchJob::DesktopAgent, LaunchJob::GuiAgent})
    {
        const std::string path = InstalledPath(LaunchJobPropertyListPath(job));
        const std::optional<PlistValue> list = LaunchdPropertyList(job, disabled, isHost);
        if (list)
        {
            const int error = klplatform::ReplaceFileAtomically(
                path, klhelper::WritePlistXml(*list), kJobFileMode);
            if (error != 0)
            {
                klhelper::Log(klhelper::LogFormat(L"WriteLaunchDaemonPropertyLists(): %1% not "
                                                  L"written (error %2%)") %
                                  klhelper::Utf8ToWString(path) % error,
                              klhelper::LogLevelError);
                allDone = false;
            }
        }
        else
        {
            allDone = false;
        }
        if (!SetLaunchPlistRightsForFile(path))
        {
            allDone = false;
        }
    }
    return allDone;
}

}  // namespace klinterprocessbase
