#include "gui/edition/customization/CustomConfigurationUpdaterImplOSX.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/identity/Guid.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "platform/files/PrivateFolders.h"
#include "platform/process/ChildProcess.h"

namespace klcustomizable
{
namespace fs = std::filesystem;

namespace
{

// Longest path the folder lookup hands out, as the system's own limit.
constexpr std::size_t kMaximumFolderPath = 1024;

std::string NewUniqueName()
{
    return klhelper::CreateGuidStringUtf8(klhelper::GuidFormatDashes);
}

}  // namespace

CustomConfigurationUpdaterImplOSX::CustomConfigurationUpdaterImplOSX(std::string bundlePath)
    : m_bundlePath(std::move(bundlePath))
{
}

bool CustomConfigurationUpdaterImplOSX::GetTemporaryArchivePath(std::wstring& path)
{
    int error = 0;
    const std::string parent = klplatform::PerUserTemporaryFolder(error);
    const std::string folder = parent.empty()
                                   ? std::string()
                                   : klplatform::PrivateSubfolder(parent, "TemporaryItems", error);
    if (folder.empty() || folder.size() >= kMaximumFolderPath)
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdaterImplOSX: no temporary "
                                          L"folder (error %1%)") %
                          error,
                      klhelper::LogLevelError);
        return false;
    }
    path = klhelper::Utf8ToWString(folder + "/" + NewUniqueName() + ".zip");
    return true;
}

bool CustomConfigurationUpdaterImplOSX::UnzipArchive(const std::wstring& archivePath,
                                                     std::wstring& folder,
                                                     std::vector<std::wstring>& entries)
{
    entries.clear();
    const fs::path archive(klhelper::WStringToUtf8(archivePath));
    const fs::path target = archive.parent_path() / NewUniqueName();
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
    {
        return false;
    }
    folder = klhelper::Utf8ToWString(target.string());
    std::vector<std::string> argv{kUnzipProgram, "-q", archive.string()};
    // Naming the members keeps everything else in the archive (names with
    // "../", absolute names, extras) out of the folder.
    for (const auto& name : CustomConfigurationJson(L"").GetFileNames())
    {
        argv.push_back(klhelper::WStringToUtf8(name));
    }
    argv.push_back("-d");
    argv.push_back(target.string());
    std::string output;
    int exitStatus = 0;
    int startError = 0;
    // Its exit status says nothing useful here: a member missing from the
    // archive is reported like a failure, and a broken archive shows as an
    // invalid configuration later.
    if (!klplatform::RunAndCaptureOutput(argv, output, exitStatus, startError,
                                         klplatform::ChildErrorOutput::Capture, true))
    {
        klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdaterImplOSX: %1% could not be "
                                          L"started (error %2%)") %
                          kUnzipProgram % startError,
                      klhelper::LogLevelError);
    }
    std::vector<fs::path> listing;
    fs::directory_iterator entry(target, error);
    if (error)
    {
        return false;
    }
    for (fs::directory_iterator end; !error && entry != end; entry.increment(error))
    {
        listing.push_back(entry->path());
    }
    for (const auto& path : listing)
    {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        {
            entries.push_back(klhelper::Utf8ToWString(path.filename().string()));
        }
        else
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
    return true;
}

std::vector<std::wstring> CustomConfigurationUpdaterImplOSX::GetConfigurationFolders(
    const std::wstring& id, bool writeSafeOnly)
{
    std::vector<std::wstring> folders;
    for (const auto& folder :
         CustomConfigurationPaths(klhelper::WStringToUtf8(id), m_bundlePath, writeSafeOnly))
    {
        folders.push_back(klhelper::Utf8ToWString(folder));
    }
    return folders;
}

}  // namespace klcustomizable
