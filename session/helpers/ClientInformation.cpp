#include "session/helpers/ClientInformation.h"

#include "core/identity/ProductEdition.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "session/helpers/SettingsHelpers.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "settings/store/ISettings.h"

namespace klshared
{
void AddCommonCapabilities(klhelper::BCommand& command)
{
    klhelper::AddParamUInt8(command, 15, true);
    klhelper::AddParamUInt8(command, 20, true);
    klhelper::AddParamUInt8(command, 29, true);
    const bool module23 = klhelper::IsEditionModule23();
    klhelper::AddParamUInt8(command, 30, !module23);
    klhelper::AddParamUInt8(command, 31, !module23);
    klhelper::AddParamUInt8(command, 47, true);
    command.AddParamUInt(58, 0);
    command.AddParamUInt(71, 1);
    klhelper::AddParamUInt8(command, 73,
                            klhelper::IsEditionFullClient() || klhelper::IsEditionUnattended());
}

void AddClientCapabilities(klhelper::BCommand& command)
{
    AddCommonCapabilities(command);
    klhelper::AddParamUInt8(command, 14, false);
}

void AddClientIdentityInfo(klhelper::BCommand& command, const ClientIdentityRecord& record,
                           klhelper::ISettings& settings)
{
    command.AddParamUInt(0, static_cast<std::uint32_t>(settings.GetInt(L"ClientIdOfSession")));
    command.AddParamUInt(45, static_cast<std::uint32_t>(settings.GetInt(L"ClientIDOfServer")));
    klhelper::AddParamUInt8(command, 46, settings.GetBool(L"MultiUserSupportActivated"));
    command.AddParam(
        5, settings.GetString(klhelper::IsEditionPocketmeet() ? L"Meeting_UserName" : L"Username"));
    command.AddParam(13, settings.GetString(L"Version"));
    const std::vector<std::wstring> updateVersions =
        GetStringListSetting(settings, L"UpdateVersion");
    if (!updateVersions.empty())
    {
        command.AddParam(72, updateVersions.front());
    }
    command.AddParamUInt(19, static_cast<std::uint32_t>(klhelper::GetPlatformID()));
    command.AddParam(38, record.secondText);
    command.AddParam(39, record.firstText);
    command.AddParam(34, &record.byte, 1);
    WindowsSessionStateManager& state = WindowsSessionStateManager::Instance();
    command.AddParamUInt(41, static_cast<std::uint32_t>(state.GetLocalLogonState()));
    command.AddParamUInt(42, static_cast<std::uint32_t>(state.getWindowsSessionLocked()));
    command.AddParamUInt(43, record.number);
    command.AddParamUInt(74, 1);
}

}  // namespace klshared
