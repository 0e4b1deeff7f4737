#include "app/environment/Workspace.h"

#include <filesystem>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/services/UrlOpener.h"

namespace
{

bool OpenPath(const std::string& path)
{
    // An absolute path starts with "/", so the opener never takes it for an
    // option or an address.
    std::error_code error;
    const std::string absolute =
        std::filesystem::absolute(path.empty() ? "." : path, error).lexically_normal().string();
    const bool opened = !error && klplatform::OpenWithDefaultApplication(absolute);
    if (!opened)
    {
        klhelper::Log(klhelper::LogFormat(L"OpenWithWorkspace: could not open %1%") % absolute,
                      klhelper::LogLevelWarning);
    }
    return opened;
}

}  // namespace

bool OpenFileWithWorkspace(const std::wstring& path)
{
    return OpenPath(klhelper::WStringToUtf8(path));
}

bool OpenParentFolderWithWorkspace(const std::wstring& path)
{
    return OpenPath(std::filesystem::path(klhelper::WStringToUtf8(path)).parent_path().string());
}
