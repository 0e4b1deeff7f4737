#include "app/utilities/system/PlatformFunctions.h"

#include "app/utilities/FileCategories.h"
#include "app/utilities/system/WorkspaceLockScreen.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/files/PrivateFolders.h"

namespace
{

// 2,050 MiB.
constexpr std::uint64_t kSystemMemorySize = 2149580800ULL;

}  // namespace

std::string GetDownloadPathUTF8()
{
    return DownloadPath();
}

std::wstring GetTemporaryDirectory()
{
    int error = 0;
    const std::string folder = klplatform::PerUserTemporaryFolder(error);
    if (folder.empty())
    {
        klhelper::Log(
            klhelper::LogFormat(L"GetTemporaryDirectory: no private temporary folder (error %1%)") %
                error,
            klhelper::LogLevelError);
        return std::wstring();
    }
    return klhelper::Utf8ToWString(folder) + L"/";
}

std::uint64_t GetSystemMemorySize()
{
    return kSystemMemorySize;
}

bool LockWorkstation()
{
    return WorkspaceLockScreen::LockScreen();
}

void RemoveAuthorizationPluginMechanism()
{
    klhelper::Log(L"RemoveAuthorizationPluginMechanism: this platform has no login-window plug-in",
                  klhelper::LogLevelWarning);
}
