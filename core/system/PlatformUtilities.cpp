#include "core/system/PlatformUtilities.h"

#include <cerrno>
#include <filesystem>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Paths.h"
#include "platform/machine/CpuInfo.h"
#include "platform/user/ConsoleUser.h"
#include "platform/user/UserInfo.h"

namespace klhelper
{
namespace
{

std::string ExpandTilde(const std::string& path)
{
    if (path == "~" || path.compare(0, 2, "~/") == 0)
    {
        return klplatform::HomeRoot() + path.substr(1);
    }
    return path;
}

// Moves across file systems: a copy of a regular file, then removal of the
// source.
bool CopyAndRemove(const std::string& source, const std::string& target)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error))
    {
        return false;
    }
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error);
    if (error)
    {
        return false;
    }
    std::filesystem::remove(source, error);
    return !error;
}

}  // namespace

const std::wstring& GetUserAgentString()
{
    static const std::wstring userAgent = L"Mozilla/4.0 (compatible; MSIE 6.0; Quorlix)";
    return userAgent;
}

int GetUID()
{
    return static_cast<int>(klplatform::UserInfo::Create()->RealUserId());
}

int GetConsoleUserID()
{
    return klplatform::ConsoleUserId();
}

bool IsConsoleUser(int uid)
{
    return uid == GetConsoleUserID();
}

std::wstring GetUserName(int uid)
{
    std::string name;
    if (uid < 0 || !klplatform::UserInfo::Create()->NameOfUser(static_cast<unsigned>(uid), name))
    {
        Log(L"uid unknown", LogLevelWarning);
        return L"unknown";
    }
    return Utf8ToWString(name);
}

std::wstring GetHomeDirectory()
{
    if (klplatform::UserInfo::Create()->UserName() == "root")
    {
        return L"/";
    }
    std::string home = klplatform::HomeRoot();
    if (home.empty() || home.back() != '/')
    {
        home.push_back('/');
    }
    return Utf8ToWString(home);
}

std::wstring GetBundlePath()
{
    const std::string folder = klplatform::ExecutableDirectory();
    if (folder.empty())
    {
        return std::wstring();
    }
    return Utf8ToWString(folder == "/" ? folder : folder + "/");
}

bool MoveFile(const std::wstring& sourcePath, const std::wstring& targetPath)
{
    const std::string source = ExpandTilde(WStringToUtf8(sourcePath));
    const std::string target = ExpandTilde(WStringToUtf8(targetPath));
    if (source.empty() || target.empty())
    {
        return false;
    }
    const int error = klplatform::RenameNoReplace(source, target);
    if (error == EXDEV)
    {
        return CopyAndRemove(source, target);
    }
    return error == 0;
}

std::wstring GetCPUBrandString()
{
    return Utf8ToWString(klplatform::CpuBrand());
}

}  // namespace klhelper
