#include "app/environment/ApplicationSupportPath.h"

#include <filesystem>
#include <vector>

#include "core/system/PlatformUtilities.h"
#include "platform/files/Paths.h"
#include "platform/process/ProcessArguments.h"
#include "platform/user/ConsoleUser.h"
#include "platform/user/UserHome.h"

namespace
{

constexpr const char* ApplicationDisplayName = "Kolmarinth";

// The application-support folder a process works in, and whether that
// folder is already the product's own (then the application's files lie in
// it directly, not in a "Kolmarinth" folder inside it).
struct SupportFolder
{
    std::string path;
    bool isProductFolder;
};

std::string ProcessName()
{
    const std::vector<std::string> arguments = klplatform::GetProcessArguments();
    return arguments.empty() ? std::string()
                             : std::filesystem::path(arguments.front()).filename().string();
}

std::string TemporaryDirectory()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

std::string OwnSupportFolder()
{
    return klplatform::ProductFolder(klplatform::FolderKind::ApplicationSupport,
                                     klplatform::FolderDomain::User);
}

// The folder of the user at the screen, for a root process (under KL_HOME,
// when it is set, whoever the user is).
std::string ConsoleUserFolder()
{
    const int consoleUser = klplatform::ConsoleUserId();
    if (consoleUser <= 0)
    {
        return OwnSupportFolder();
    }
    const std::string folder = klplatform::ProductFolderUnderHome(
        klplatform::FolderKind::ApplicationSupport,
        klplatform::HomeDirectoryOfUser(static_cast<unsigned>(consoleUser)));
    return folder.empty() ? OwnSupportFolder() : folder;
}

SupportFolder SupportFolderOfProcess()
{
    if (klhelper::GetUID() != 0)
    {
        return {OwnSupportFolder(), true};
    }
    if (ProcessName() == "Kolmarinth_Desktop")
    {
        return {TemporaryDirectory(), false};
    }
    return {ConsoleUserFolder(), true};
}

}  // namespace

std::string ApplicationSupportPath::UserApplicationSupportFolder()
{
    return SupportFolderOfProcess().path;
}

std::string ApplicationSupportPath::ApplicationSupportPathWithBundle(
    const std::string& bundlePath, const std::optional<std::string>& displayName)
{
    const std::string name = displayName && !displayName->empty()
                                 ? *displayName
                                 : std::filesystem::path(bundlePath).stem().string();
    const SupportFolder folder = SupportFolderOfProcess();
    if (folder.isProductFolder && name == ApplicationDisplayName)
    {
        return folder.path;
    }
    return (std::filesystem::path(folder.path) / name).string();
}

std::string ApplicationSupportPath::ApplicationSupportPathForApp()
{
    return ApplicationSupportPathWithBundle(std::string(), std::string(ApplicationDisplayName));
}
