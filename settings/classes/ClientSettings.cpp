#include "settings/classes/ClientSettings.h"

#include <algorithm>

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "settings/policy/ClientSettingsConverter.h"
#include "settings/store/SettingsKeyTable.h"

namespace klclientbase
{
namespace
{
using klhelper::PropertyValue;

constexpr int kMinMessageBoxTimeout = 10;
constexpr int kMaxMessageBoxTimeout = 300;

std::vector<std::shared_ptr<klhelper::ISettingsConverter>> WithClientConverter(
    const std::vector<std::shared_ptr<klhelper::ISettingsConverter>>& converters)
{
    std::vector<std::shared_ptr<klhelper::ISettingsConverter>> list;
    list.push_back(std::make_shared<ClientSettingsConverter>());
    list.insert(list.end(), converters.begin(), converters.end());
    return list;
}

}  // namespace

ClientSettings::ClientSettings(
    const klhelper::PropertyFlags& settingsKind,
    const std::vector<std::shared_ptr<klhelper::ISettingsConverter>>& converters)
    : Settings(settingsKind, WithClientConverter(converters))
{
    RegisterClientKeys();
}

ClientSettings::~ClientSettings() = default;

void ClientSettings::RegisterClientKeys()
{
    using namespace klhelper;
    const bool unattended = IsEditionUnattended();
    const bool fullFeatured = IsEditionFullFeatured();
    const bool terminalServer = IsTerminalServerMode();
    const std::vector<std::wstring> updateVersion{GetVersionString()};
    // On a multi-session server the online state stays with the user and
    // several users are supported by default.
    const std::uint32_t hideOnlineStateAttributes = terminalServer
                                                        ? AttributeKeyClass2 | AttributeUserSettings
                                                        : AttributeKeyClass2 | kExchangedMachineKey;

    RegisterKeyTable(
        *this,
        {{L"ProxyPasswordAES",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver |
              AttributeStoredInCustomizedEdition | AttributeStoredInModule21 |
              AttributeStoredInMeetingEdition,
          ValueTypeString | ValueTypeBuiltInKeyEncrypted},
         {L"OptionsPasswordAES", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeString | ValueTypeBuiltInKeyEncrypted},
         {L"ServerPasswordAES", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeString | ValueTypeBuiltInKeyEncrypted},
         {L"PermanentPassword",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeByteArray | ValueTypePerKeyEncrypted},
         {L"MultiPwdMgmtIDs",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeStringVector},
         {L"UpdateVersion", updateVersion,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeStringVector},
         {L"NetworkInfos",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeStringVector},
         {L"MultiPwdMgmtPwdData",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeByteArrayVector},
         {L"useUDP", true, AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"ACFullAccessOnLoginScreen", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"General_DirectLAN", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"Security_Adminrights", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"AccessControl\\AC_Server_Custom_DisableRemoteInputAtStart",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"UseWhitelist", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"Apply_Blacklist_Or_Whitelist_On_Meeting", unattended,
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"LanOnly", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeBool},
         {L"LogIncomingConnections", true, AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeBool},
         {L"LogOutgoingConnections", true, AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeBool},
         {L"RemoteMonitoring_Activated", true, AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeBool},
         {L"UDPToRouter", true, AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"RemoteAutoQDisableAero", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"UseUDPForLegacyClientsWithSessionReporting", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeBool},
         {L"Security\\Security_DoNotMinimize_ServerControl",
          AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"ProMonitoringActive", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"PendingReportAgentInstalled", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"PendingReportAgentUninstalled", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeBool},
         {L"PendingActivateBasicMonitoring", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeBool},
         {L"SendAlwaysCrashLogReport", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"Update_Available", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"CustomRouter",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition,
          ValueTypeString},
         {L"CPHPasswordId", AttributeKeyClass3 | AttributeExchanged | AttributeNeverWritten,
          ValueTypeString},
         {L"CPHPasswordData", AttributeKeyClass3 | AttributeExchanged | AttributeNeverWritten,
          ValueTypeByteArray | ValueTypePerKeyEncrypted},
         {L"CPMPassword", AttributeKeyClass3 | AttributeExchanged | AttributeNeverWritten,
          ValueTypeString | ValueTypeBuiltInKeyEncrypted},
         {L"Security_AcceptIncoming", true,
          AttributeKeyClass2 | AttributeKeyClass3 | kExchangedMachineKey, ValueTypeBool},
         {L"CustomID",
          AttributeKeyClass4 | AttributeExchanged | AttributeNeverWritten | AttributeNeverLoaded,
          ValueTypeString},
         {L"VersionInfo", L"2.0",
          AttributeKeyClass4 | kExchangedMachineKey | AttributeNotTakenOver |
              AttributeNeverWritten | AttributeNeverLoaded | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeString},
         {L"AccessControl\\AC_Server_AccessControlType", AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_FileTransferAccess",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_RemoteControlAccess",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_DisableRemoteImput",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_ControlRemoteKL",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_AllowVPN", AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters",
          AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"UpdateCheckInterval", 604800, AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AutoUpdateMode", 1, AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"Security_PasswordStrength", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeInt},
         {L"AccessControl\\AC_Client_Custom_ChangeDirAllowed",
          AttributeKeyClass2 | AttributeUserSettings, ValueTypeInt},
         {L"Blacklist", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeStringVector},
         {L"Whitelist", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeStringVector},
         {L"BlacklistBuddy", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeStringVector},
         {L"WhitelistBuddy", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeStringVector},
         {L"BlacklistCompany", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeStringVector},
         {L"WhitelistCompany", AttributeKeyClass2 | kExchangedMachineKey, ValueTypeStringVector},
         {L"BlacklistBuddyAccountID", AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeIntVector | ValueTypeBuiltInKeyEncrypted},
         {L"WhitelistBuddyAccountID", AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeIntVector | ValueTypeBuiltInKeyEncrypted},
         {L"BlacklistCompanyID", AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeIntVector | ValueTypePerKeyEncrypted},
         {L"WhitelistCompanyID", AttributeKeyClass2 | kExchangedMachineKey,
          ValueTypeIntVector | ValueTypePerKeyEncrypted},
         // A clear password: kept through the per-key encryption of stored values.
         {L"Demo_Password", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeString | ValueTypePerKeyEncrypted},
         {L"OwningManagerAccountName", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeString},
         {L"OwningManagerCompanyName", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeString},
         {L"ForceManualProxy",
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeStoredInMeetingEdition,
          ValueTypeBool},
         {L"Is_Logged_In",
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeExchanged |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeBool},
         {L"NetworkAvail", true,
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeExchanged |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeBool},
         {kLanPortInUseKey,
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeExchanged |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeInt},
         {L"ClientIdOfSession",
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeEditionFilter200, ValueTypeInt},
         {L"ClientIDOfServer",
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeEditionFilter200, ValueTypeInt},
         {L"UsernameOfSession",
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeString},
         {L"ClientIDOfTSUser",
          AttributeKeyClass3 | AttributeUserSettings | AttributeNotTakenOver |
              AttributeEditionFilter200,
          ValueTypeInt},
         {L"Build_Time", L"Apr 16 2015 09:34:27", AttributeKeyClass4 | kExchangedMachineKey,
          ValueTypeString},
         {L"Predefined_Session_Password_Data",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeByteArray | ValueTypePerKeyEncrypted},
         {L"Predefined_Session_Password_Text",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString | ValueTypePerKeyEncrypted},
         {L"SRPPasswordMachineIdentifier",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeString | ValueTypePerKeyEncrypted},
         {L"Reboot_Autostart_Set",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"Restore_Session_Do_Notify",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"Restore_Session_Notify_ID",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"Restore_Session_Token",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"Restore_Session_Own_TS_ID",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"Restore_Session_WinSession_Id", -1,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"Restore_Session_Token_Time",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeString},
         {L"Restore_Session_InstantSupport_Id",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition,
          ValueTypeInt},
         {L"ChatToThisMachine", true,
          AttributeKeyClass2 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeBool},
         {L"ConnectionHistory",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200,
          ValueTypeIntVector | ValueTypeBuiltInKeyEncrypted},
         {L"Security\\Security_Limit_Authentication_Level", 5,
          AttributeKeyClass3 | kExchangedMachineKey, ValueTypeInt},
         {L"Security\\Security_CustomText_PermitViewScreen",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeString},
         {L"AutoRecord_IncomingRemoteControl_StoragePath",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeString},
         {L"DisableRemoteSessionRecord",
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeBool},
         {L"DeactivateSessionRecorderAndPlayer",
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeBool},
         {L"Can_Update", AttributeKeyClass3 | AttributeExchanged, ValueTypeBool},
         {L"AutoLockOnSessionEnd", AttributeKeyClass3 | AttributeExchanged, ValueTypeBool},
         {L"IsManagedDevice", AttributeKeyClass3 | AttributeExchanged, ValueTypeBool},
         {L"Always_Online", AttributeKeyClass2 | kExchangedMachineKey | AttributeEditionFilter400,
          ValueTypeBool},
         {L"ActiveSessionCount", AttributeKeyClass4 | AttributeExchanged, ValueTypeInt},
         {L"HideOnlineStateOfKL", hideOnlineStateAttributes, ValueTypeBool},
         {L"MultiUserSupport", terminalServer,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition,
          ValueTypeBool},
         {L"MultiUserSupportActivated",
          AttributeKeyClass3 | AttributeNotTakenOver | AttributeExchanged |
              AttributeEditionFilter200,
          ValueTypeBool},
         {L"CommunityKeepAlivePortsEnabled",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver, ValueTypeInt},
         {L"Tile_Size2", 64,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeInt},
         {L"ExtCommunicationEnabled",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten | AttributeNeverLoaded |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeBool},
         {L"IntroShown", AttributeKeyClass3 | AttributeUserSettings, ValueTypeInt},
         {L"DefaultSettings\\IntroShown",
          AttributeKeyClass1 | AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten,
          ValueTypeBool},
         {L"MoveDetection", true,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeBool},
         {L"ServerScaling", true,
          AttributeKeyClass1 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeEditionFilter200 | AttributeEditionFilter400,
          ValueTypeBool},
         {L"Wol_Mode",
          AttributeKeyClass2 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeInt},
         {L"Wol_Port",
          AttributeKeyClass2 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeInt},
         {L"Wol_IP",
          AttributeKeyClass2 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeString},
         {L"Wol_Neighbors",
          AttributeKeyClass2 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeIntVector},
         {L"Wol_AutomaticDetection",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeBool},
         {L"Wol_ForceUpdate",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeBool},
         {L"Device_Auto_Assigned_To_Account",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeBool},
         {L"OwningManagerAccountRights",
          AttributeKeyClass3 | AttributeExchanged | AttributeNeverWritten | AttributeNeverLoaded,
          ValueTypeInt},
         {L"OwningManagerAccountID", AttributeKeyClass3 | AttributeExchanged, ValueTypeInt},
         {L"MsgBoxDefaultTimeout", 30,
          AttributeKeyClass4 | kExchangedMachineKey | AttributeNeverWritten |
              AttributeStoredInCustomizedEdition | AttributeStoredInMeetingEdition,
          ValueTypeInt},
         {L"AutoRecord_IncomingRemoteControl_Enabled",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeBool},
         {L"AutoRecord_IncomingRemoteControl_Confirm",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNeverWritten, ValueTypeBool},
         {L"DumpClipboardFormats",
          AttributeKeyClass1 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition,
          ValueTypeBool},
         {L"CurlVerboseLogging",
          AttributeKeyClass1 | kExchangedMachineKey | AttributeEditionFilter200 |
              AttributeEditionFilter400,
          ValueTypeBool},
         {L"LastGUICrashLogReported", AttributeKeyClass3 | kExchangedMachineKey, ValueTypeDouble},
         {L"LastDesktopCrashLogReported", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeDouble},
         {L"LastServiceCrashLogReported", AttributeKeyClass3 | kExchangedMachineKey,
          ValueTypeDouble},
         {L"AutoUpdateIdleTimer", 300, AttributeKeyClass1 | kExchangedMachineKey, ValueTypeInt},
         {L"AutoUpdateServerURL",
          AttributeKeyClass3 | kExchangedMachineKey | AttributeStoredInCustomizedEdition |
              AttributeStoredInMeetingEdition | AttributeStoredWhenPresent,
          ValueTypeString},
         {L"AntimalwareActive", AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver,
          ValueTypeBool},
         {L"EnableDiscovery", fullFeatured,
          AttributeKeyClass3 | kExchangedMachineKey | AttributeNotTakenOver, ValueTypeBool},
         {L"Remote_Settings_KLClientSetting_Policy",
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver,
          ValueTypeString | ValueTypePerKeyEncrypted},
         {L"Remote_Settings_Antivirus_Policy",
          AttributeKeyClass3 | AttributeMachineSettings | AttributeNotTakenOver,
          ValueTypeString | ValueTypePerKeyEncrypted}});

    // The function stays connected for the object's lifetime; the signal
    // belongs to this object.
    ConnectModifySetFunction(
        L"MsgBoxDefaultTimeout",
        [this](const std::wstring& key, const PropertyValue& value, const SetContinuation& setter)
        { return ModifySetFun_MsgBoxDefaultTimeout(key, value, setter); });
}

bool ClientSettings::ModifySetFun_MsgBoxDefaultTimeout(const std::wstring& key,
                                                       const PropertyValue& value,
                                                       const klhelper::SetContinuation& setter)
{
    try
    {
        const int timeout =
            std::clamp(boost::get<int>(value), kMinMessageBoxTimeout, kMaxMessageBoxTimeout);
        setter(key, timeout);
    }
    catch (const boost::bad_get& error)
    {
        klhelper::LogException(L"ClientSettings::ModifySetFun_MsgBoxDefaultTimeout", error);
    }
    return false;
}

}  // namespace klclientbase
