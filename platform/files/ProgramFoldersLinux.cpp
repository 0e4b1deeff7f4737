#include "platform/files/ProgramFolders.h"

#include <filesystem>
#include <system_error>

#include "platform/files/FileSystem.h"

namespace klplatform
{

namespace
{

constexpr const char* kInstalledName = "kolmarinth";

}  // namespace

ProgramFolders ProgramFoldersFor(const std::string& executableFolder)
{
    ProgramFolders folders;
    if (executableFolder.empty())
    {
        return folders;
    }
    const std::filesystem::path executable(executableFolder);
    const std::filesystem::path prefix = executable.parent_path();
    std::error_code error;
    if (executable.filename() == "bin" &&
        std::filesystem::is_directory(prefix / "share" / kInstalledName, error))
    {
        folders.installed = true;
        folders.resources = (prefix / "share" / kInstalledName).string();
        folders.helpers = (prefix / "libexec" / kInstalledName).string();
        folders.modules = (prefix / "lib" / kInstalledName).string();
        return folders;
    }
    folders.resources = executableFolder + "/Resources";
    folders.helpers = executableFolder + "/Helpers";
    folders.modules = executableFolder;
    return folders;
}

ProgramFolders RunningProgramFolders()
{
    return ProgramFoldersFor(ExecutableDirectory());
}

}  // namespace klplatform
