#include "ipc/launch/PrivilegedHelper.h"

#include <utility>
#include <vector>

#include "app/environment/AppBundle.h"
#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "ipc/launch/LaunchAgents.h"
#include "ipc/launch/LaunchJobFiles.h"
#include "platform/application/services/PrivilegedHelperChannel.h"
#include "platform/process/ChildProcess.h"

namespace klinterprocessbase
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::Utf8ToWString;

bool LaunchHelperWithArguments(const HelperArguments& arguments)
{
    const std::string path = ProgramPath(kHelperProgram);
    if (path.empty())
    {
        Log(LogFormat(L"Helper not found on Path: %1%") %
                Utf8ToWString(GetInstallLayout().programFolder + "/" + kHelperProgram),
            klhelper::LogLevelError);
        return false;
    }
    std::vector<std::string> argv = arguments.ArgumentsAsArray();
    argv.insert(argv.begin(), path);
    int error = 0;
    if (!klplatform::LaunchWithoutWaiting(argv, error))
    {
        Log(LogFormat(L"Helper could not be started: %1% (error %2%)") % Utf8ToWString(path) %
                error,
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

void LaunchHelper(const HelperArguments& arguments)
{
    LaunchHelperWithArguments(arguments);
}

OwnBundle OwnBundle::OfThisProcess()
{
    const std::wstring version = std::wstring(klhelper::kMajorVersionText) + L"." +
                                 klhelper::kMinorVersionText + L"." + klhelper::kBuildNumberText;
    return OwnBundle{AppBundle::AppBundlePath(), klhelper::WStringToUtf8(version)};
}

BlessedHelper::BlessedHelper(std::shared_ptr<klplatform::PrivilegedHelperChannel> channel,
                             OwnBundle bundle)
    : m_channel(std::move(channel)), m_bundle(std::move(bundle))
{
}

std::shared_ptr<klplatform::PrivilegedHelperConnection> BlessedHelper::Helper()
{
    const auto installed = m_channel->Connect(kHelperLabel);
    const std::string installedVersion = installed ? installed->Version() : "(null)";
    Log(LogFormat(L"Installed helper version: %1%; own bundle version: %2%") %
            Utf8ToWString(installedVersion) % Utf8ToWString(m_bundle.shortVersion),
        klhelper::LogLevelInfo);
    if (installed && installedVersion == m_bundle.shortVersion &&
        !installed->NeedsUpdate(ArchiveBundleUrl(m_bundle.path)))
    {
        return installed;
    }

    const int status = m_channel->AcquireInstallRight();
    if (status != 0)
    {
        Log(LogFormat(L"BlessedHelper: unable to create authorization %1%") % status,
            klhelper::LogLevelError);
        return nullptr;
    }
    // Either failure leaves the final look-up to decide.
    std::string error;
    if (!m_channel->RemoveJob(kHelperLabel, error))
    {
        Log(LogFormat(L"BlessedHelper: unable to remove old helper: %1%") % Utf8ToWString(error),
            klhelper::LogLevelError);
    }
    error.clear();
    if (!m_channel->InstallJob(kHelperLabel, error))
    {
        Log(LogFormat(L"BlessedHelper: unable to bless helper: %1%") % Utf8ToWString(error),
            klhelper::LogLevelError);
    }
    m_channel->ReleaseInstallRight();
    return m_channel->Connect(kHelperLabel);
}

bool BlessedHelper::RunBlessedHelperWithArguments(HelperArguments arguments,
                                                  const std::function<void()>& successHandler)
{
    const auto helper = Helper();
    if (!helper)
    {
        return false;
    }
    arguments.SetBundlePath(m_bundle.path);
    const bool succeeded = helper->RunWithArguments(arguments.EncodeWithCoder());
    helper->Terminate();
    if (succeeded && successHandler)
    {
        successHandler();
    }
    return succeeded;
}

bool LaunchPrivilegedHelperWithArguments(const HelperArguments& arguments,
                                         const std::function<void()>& successHandler)
{
    BlessedHelper helper(klplatform::GetPrivilegedHelperChannel());
    return helper.RunBlessedHelperWithArguments(arguments, successHandler);
}

bool LaunchPrivilegedHelper(const HelperArguments& arguments, bool loadLaunchAgents)
{
    return LaunchPrivilegedHelperWithArguments(arguments,
                                               [loadLaunchAgents]
                                               {
                                                   if (loadLaunchAgents)
                                                   {
                                                       LoadLaunchAgents();
                                                   }
                                               });
}

}  // namespace klinterprocessbase
