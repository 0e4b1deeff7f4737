#include "gui/edition/customization/CustomConfigurationBase.h"

#include <filesystem>
#include <thread>

#include "app/environment/ApplicationSupportPath.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/TextConversion.h"
#include "platform/files/PathComponents.h"

namespace klcustomizable
{
namespace fs = std::filesystem;

namespace
{

// The property id of the configuration's own id (see the configuration file).
constexpr int kIdPropertyOfBase = 2;

}  // namespace

CustomConfigurationBase::CustomConfigurationBase(std::wstring folder)
    : m_folder(std::move(folder)),
      m_pause([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); })
{
}

std::wstring CustomConfigurationBase::FilePath(const std::wstring& name) const
{
    return klhelper::Utf8ToWString(klplatform::AppendPathComponent(
        klhelper::WStringToUtf8(m_folder), klhelper::WStringToUtf8(name)));
}

std::wstring CustomConfigurationBase::GetLogoFilePath() const
{
    return FilePath(L"logo.png");
}

std::wstring CustomConfigurationBase::GetDisclaimerFilePath() const
{
    return FilePath(L"disclaimer.txt");
}

bool CustomConfigurationBase::Retry(const std::function<void()>& attempt,
                                    const wchar_t* failureText)
{
    for (int round = 0; round < kAttempts; ++round)
    {
        try
        {
            attempt();
            return true;
        }
        catch (const fs::filesystem_error& error)
        {
            klhelper::Log(klhelper::LogFormat(L"%1% %2%") % failureText % error.what(),
                          klhelper::LogLevelError);
        }
        // A file held open by another program is often free again a moment
        // later; the pause follows the last attempt too.
        m_pause(kPauseBetweenAttempts);
    }
    return false;
}

bool CustomConfigurationBase::Delete()
{
    const std::wstring id = GetStringProperty(kIdPropertyOfBase);
    klhelper::Log(
        klhelper::LogFormat(L"CustomConfigurationBase::Delete: delete configuration %1%") % id,
        klhelper::LogLevelInfo);
    const bool deleted = Retry(
        [this]
        {
            for (const auto& name : GetFileNames())
            {
                fs::remove(fs::path(klhelper::WStringToUtf8(FilePath(name))));
            }
        },
        L"CustomConfigurationBase::Delete. Couldn't delete files.");
    klhelper::Log(
        klhelper::LogFormat(L"CustomConfigurationBase::Delete: delete configuration %1% %2%") % id %
            (deleted ? L"ok" : L"failed"),
        klhelper::LogLevelInfo);
    return deleted;
}

bool CustomConfigurationBase::Update(const std::wstring& targetFolder)
{
    const std::wstring id = GetStringProperty(kIdPropertyOfBase);
    klhelper::Log(
        klhelper::LogFormat(L"CustomConfigurationBase::Update: copy configuration %1% to %2%") %
            id % targetFolder,
        klhelper::LogLevelInfo);
    const fs::path target(klhelper::WStringToUtf8(targetFolder));
    // Files in the user's data folder are the user's alone (mode 0600); a
    // copy in the bundle is for every user of the machine.
    const bool userOnly =
        klhelper::GetUID() != 0 &&
        target.string().rfind(ApplicationSupportPath::UserApplicationSupportFolder() + "/", 0) == 0;
    const bool copied = Retry(
        [this, &target, userOnly]
        {
            for (const auto& name : GetFileNames())
            {
                const fs::path source(klhelper::WStringToUtf8(FilePath(name)));
                const fs::path destination =
                    klplatform::AppendPathComponent(target.string(), klhelper::WStringToUtf8(name));
                if (!fs::exists(source))
                {
                    fs::remove(destination);
                }
                else
                {
                    fs::copy_file(source, destination, fs::copy_options::overwrite_existing);
                    if (userOnly)
                    {
                        fs::permissions(destination,
                                        fs::perms::owner_read | fs::perms::owner_write);
                    }
                }
            }
        },
        L"CustomConfigurationBase::Update. Couldn't replace files.");
    klhelper::Log(
        klhelper::LogFormat(L"CustomConfigurationBase::Update: copy configuration %1% to %2% %3%") %
            id % targetFolder % (copied ? L"ok" : L"failed"),
        klhelper::LogLevelInfo);
    return copied;
}

}  // namespace klcustomizable
