#include "session/helpers/ClientInformation.h"

#include "core/identity/ProductEdition.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "session/helpers/SettingsHelpers.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "settings/store/ISettings.h"

namespace klshared
{
void AddCommonCapabilities(klhelper::BCommand& command)
{
    klhelper::AddParamUInt8(command, connectioninfo::kParamAccessControlSupported, true);
    klhelper::AddParamUInt8(command, connectioninfo::kParamAccessControl2Supported, true);
    klhelper::AddParamUInt8(command, connectioninfo::kParamCapability29, true);
    const bool module23 = klhelper::IsEditionModule23();
    klhelper::AddParamUInt8(command, connectioninfo::kParamCapability30, !module23);
    klhelper::AddParamUInt8(command, connectioninfo::kParamCapability31, !module23);
    klhelper::AddParamUInt8(command, connectioninfo::kParamCapability47, true);
    command.AddParamUInt(connectioninfo::kParamCapability58, 0);
    command.AddParamUInt(connectioninfo::kParamCapability71, 1);
    klhelper::AddParamUInt8(command, connectioninfo::kParamWhiteboardRemoteControlSupported,
                            klhelper::IsEditionFullClient() || klhelper::IsEditionUnattended());
}

void AddClientCapabilities(klhelper::BCommand& command)
{
    AddCommonCapabilities(command);
    klhelper::AddParamUInt8(command, connectioninfo::kParamCapability14, false);
}

void AddClientIdentityInfo(klhelper::BCommand& command, const ClientIdentityRecord& record,
                           klhelper::ISettings& settings)
{
    command.AddParamUInt(connectioninfo::kParamClientId,
                         static_cast<std::uint32_t>(settings.GetInt(L"ClientIdOfSession")));
    command.AddParamUInt(connectioninfo::kParamServerClientId,
                         static_cast<std::uint32_t>(settings.GetInt(L"ClientIDOfServer")));
    klhelper::AddParamUInt8(command, connectioninfo::kParamMultiUserSupport,
                            settings.GetBool(L"MultiUserSupportActivated"));
    command.AddParam(
        connectioninfo::kParamUserName,
        settings.GetString(klhelper::IsEditionPocketmeet() ? L"Meeting_UserName" : L"Username"));
    command.AddParam(connectioninfo::kParamVersion, settings.GetString(L"Version"));
    const std::vector<std::wstring> updateVersions =
        GetStringListSetting(settings, L"UpdateVersion");
    if (!updateVersions.empty())
    {
        command.AddParam(connectioninfo::kParamUpdateVersion, updateVersions.front());
    }
    command.AddParamUInt(connectioninfo::kParamPlatform,
                         static_cast<std::uint32_t>(klhelper::GetPlatformID()));
    command.AddParam(connectioninfo::kParamSecondText, record.secondText);
    command.AddParam(connectioninfo::kParamFirstText, record.firstText);
    command.AddParam(connectioninfo::kParamSocketFlag, &record.byte, 1);
    WindowsSessionStateManager& state = WindowsSessionStateManager::Instance();
    command.AddParamUInt(connectioninfo::kParamConsoleLogonState,
                         static_cast<std::uint32_t>(state.GetLocalLogonState()));
    command.AddParamUInt(connectioninfo::kParamSessionLockState,
                         static_cast<std::uint32_t>(state.getWindowsSessionLocked()));
    command.AddParamUInt(connectioninfo::kParamRecordNumber, record.number);
    command.AddParamUInt(connectioninfo::kParamCapability74, 1);
}

}  // namespace klshared
