#include "codec/recording/AutoRecordingSettings.h"

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "settings/storage/StorageInterface.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/store/SettingsExceptions.h"

namespace klshared
{
namespace AutoRecordingSettings
{
namespace
{
const std::wstring kIncomingPrefix =
    L"AutoRecordingSettings::RemoteControl::IsEnabledForIncoming: ";

void LogIncoming(const std::wstring& text, int level)
{
    klhelper::Log(kIncomingPrefix + text, level);
}
}  // namespace

bool RemoteControl::IsEnabledForIncoming(bool& confirmationRequired, std::wstring& storagePath,
                                         const StorageFactory& createStorage)
{
    confirmationRequired = false;
    storagePath.clear();
    if (klhelper::IsEditionWithoutInstallation())
    {
        LogIncoming(L"Kolmarinth not installed, auto recording is disabled",
                    klhelper::LogLevelVerbose);
        return false;
    }
    const std::shared_ptr<klhelper::StorageInterface> storage =
        createStorage ? createStorage() : nullptr;
    if (!storage)
    {
        LogIncoming(L"CreateSystemWideStorageInterface returned no StorageInterface",
                    klhelper::LogLevelError);
        return false;
    }
    bool enabled = false;
    try
    {
        storage->Load();
        enabled = storage->GetInt(L"AutoRecord_IncomingRemoteControl_Enabled") != 0;
        storagePath = storage->GetString(L"AutoRecord_IncomingRemoteControl_StoragePath");
        confirmationRequired = storage->GetInt(L"AutoRecord_IncomingRemoteControl_Confirm") != 0;
    }
    catch (const klhelper::CEntryNotFoundException& exception)
    {
        klhelper::Log(klhelper::LogFormat(kIncomingPrefix +
                                          L"Storage-Key for auto recording is not set (%1%)") %
                          exception.what(),
                      klhelper::LogLevelVerbose);
    }
    catch (const std::exception& exception)
    {
        klhelper::LogException(kIncomingPrefix + L"Error while accessing storage", exception);
    }
    if (!enabled)
    {
        return false;
    }
    LogIncoming(L"Auto recording is enabled", klhelper::LogLevelInfo);
    if (confirmationRequired)
    {
        LogIncoming(L"... and confirmation is required", klhelper::LogLevelInfo);
    }
    return true;
}

bool RemoteControl::IsEnabledForIncoming(bool& confirmationRequired, std::wstring& storagePath)
{
    return IsEnabledForIncoming(confirmationRequired, storagePath,
                                klhelper::CreateSystemWideStorageInterface);
}

bool Presentation::IsEnabled(std::wstring& directory, const Settings& settings)
{
    if (settings.autorecordPresentation && settings.autorecordPresentation())
    {
        directory = settings.sessionRecorderDirectory ? settings.sessionRecorderDirectory()
                                                      : std::wstring();
        return true;
    }
    directory.clear();
    return false;
}

}  // namespace AutoRecordingSettings
}  // namespace klshared
