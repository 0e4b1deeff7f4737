#include "app/environment/ApplicationSupportPath.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/system/PlatformUtilities.h"
#include "platform/user/ConsoleUser.h"
#include "platform/files/Paths.h"
#include "platform/process/ProcessArguments.h"
#include "platform/user/UserHome.h"

namespace
{

constexpr const char* ApplicationDisplayName = "Kolmarinth";
constexpr const char* SupportFolder = "/Library/Application Support";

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

// The folder of the user at the screen, for a root process. With KL_HOME set
// the program's folders are under it, whoever the user is.
std::string ConsoleUserFolder()
{
    const int consoleUser = klplatform::ConsoleUserId();
    if (consoleUser <= 0 || std::getenv("KL_HOME") != nullptr)
    {
        return klplatform::HomeRoot() + SupportFolder;
    }
    const std::string home = klplatform::HomeDirectoryOfUser(static_cast<unsigned>(consoleUser));
    return (home.empty() ? klplatform::HomeRoot() : home) + SupportFolder;
}

}  // namespace

std::string ApplicationSupportPath::UserApplicationSupportFolder()
{
    if (klhelper::GetUID() != 0)
    {
        return klplatform::HomeRoot() + SupportFolder;
    }
    if (ProcessName() == "Kolmarinth_Desktop")
    {
        return TemporaryDirectory();
    }
    return ConsoleUserFolder();
}

std::string ApplicationSupportPath::ApplicationSupportPathWithBundle(
    const std::string& bundlePath, const std::optional<std::string>& displayName)
{
    const std::string name = displayName && !displayName->empty()
                                 ? *displayName
                                 : std::filesystem::path(bundlePath).stem().string();
    return (std::filesystem::path(UserApplicationSupportFolder()) / name).string();
}

std::string ApplicationSupportPath::ApplicationSupportPathForApp()
{
    return ApplicationSupportPathWithBundle(std::string(), std::string(ApplicationDisplayName));
}
