#include "settings/classes/ClientSettings.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/system/SystemInformation.h"
#include "settings/policy/ClientSettingsConverter.h"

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

PropertyValue PlainDefault(std::uint32_t valueType)
{
    using namespace klhelper;
    switch (valueType & ~(ValueTypeBuiltInKeyEncrypted | ValueTypePerKeyEncrypted))
    {
        case ValueTypeDouble:
            return 0.0;
        case ValueTypeInt:
            return 0;
        case ValueTypeInt64:
            return std::int64_t{0};
        case ValueTypeString:
            return std::wstring();
        case ValueTypeBool:
            return false;
        case ValueTypeByteArray:
            return ByteArrayTuple();
        case ValueTypeIntVector:
            return std::vector<int>();
        case ValueTypeStringVector:
            return std::vector<std::wstring>();
        case ValueTypeByteArrayVector:
            return std::vector<ByteArrayTuple>();
        default:
            return PropertyValue();
    }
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

void ClientSettings::RegisterGroup(std::uint32_t attributes, std::uint32_t valueType,
                                   std::initializer_list<KeyDefault> keys)
{
    for (const KeyDefault& key : keys)
    {
        const bool plain = key.defaultValue.Kind() == klhelper::PropertyKindUndefined;
        RegisterProperty(key.key, plain ? PlainDefault(valueType) : key.defaultValue, attributes,
                         valueType);
    }
}

void ClientSettings::RegisterClientKeys()
{
    const bool unattended = klhelper::IsEditionUnattended();
    const bool fullFeatured = klhelper::IsEditionFullFeatured();
    const bool terminalServer = klhelper::IsTerminalServerMode();
    const std::vector<std::wstring> updateVersion{klhelper::GetVersionString()};

    RegisterGroup(0x4000190D, 0x88, {L"ProxyPasswordAES"});
    RegisterGroup(0x40000009, 0x88, {L"OptionsPasswordAES", L"ServerPasswordAES"});
    RegisterGroup(0x40000609, 0x120, {L"PermanentPassword"});
    RegisterGroup(0x40000609, 0x48,
                  {L"MultiPwdMgmtIDs", {L"UpdateVersion", updateVersion}, L"NetworkInfos"});
    RegisterGroup(0x40000609, 0x60, {L"MultiPwdMgmtPwdData"});
    RegisterGroup(0x20000009, 0x10,
                  {{L"useUDP", true},
                   L"ACFullAccessOnLoginScreen",
                   L"General_DirectLAN",
                   L"Security_Adminrights",
                   L"AccessControl\\AC_Server_Custom_DisableRemoteInputAtStart",
                   L"UseWhitelist",
                   {L"Apply_Blacklist_Or_Whitelist_On_Meeting", unattended},
                   L"LanOnly",
                   {L"LogIncomingConnections", true},
                   {L"LogOutgoingConnections", true},
                   {L"RemoteMonitoring_Activated", true}});
    RegisterGroup(0x40000009, 0x10,
                  {{L"UDPToRouter", true},
                   L"RemoteAutoQDisableAero",
                   L"UseUDPForLegacyClientsWithSessionReporting",
                   L"Security\\Security_DoNotMinimize_ServerControl",
                   L"ProMonitoringActive",
                   L"PendingReportAgentInstalled",
                   L"PendingReportAgentUninstalled",
                   L"PendingActivateBasicMonitoring",
                   L"SendAlwaysCrashLogReport",
                   L"Update_Available"});
    RegisterGroup(0x40000109, 0x8, {L"CustomRouter"});
    RegisterGroup(0x40000028, 0x8, {L"CPHPasswordId"});
    RegisterGroup(0x40000028, 0x120, {L"CPHPasswordData"});
    RegisterGroup(0x40000028, 0x88, {L"CPMPassword"});
    RegisterGroup(0x60000009, 0x10, {{L"Security_AcceptIncoming", true}});
    RegisterGroup(0x80000068, 0x8, {L"CustomID"});
    RegisterGroup(0x8000066D, 0x8, {{L"VersionInfo", L"2.0"}});
    RegisterGroup(0x20000009, 0x2,
                  {L"AccessControl\\AC_Server_AccessControlType",
                   L"AccessControl\\AC_Server_Custom_FileTransferAccess",
                   L"AccessControl\\AC_Server_Custom_RemoteControlAccess",
                   L"AccessControl\\AC_Server_Custom_DisableRemoteImput",
                   L"AccessControl\\AC_Server_Custom_ControlRemoteKL",
                   L"AccessControl\\AC_Server_Custom_AllowVPN",
                   L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop",
                   L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox",
                   L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox",
                   L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters",
                   L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters",
                   {L"UpdateCheckInterval", 604800},
                   {L"AutoUpdateMode", 1},
                   L"Security_PasswordStrength"});
    RegisterGroup(0x20000002, 0x2, {L"AccessControl\\AC_Client_Custom_ChangeDirAllowed"});
    RegisterGroup(0x20000009, 0x48,
                  {L"Blacklist", L"Whitelist", L"BlacklistBuddy", L"WhitelistBuddy",
                   L"BlacklistCompany", L"WhitelistCompany"});
    RegisterGroup(0x20000009, 0xC2, {L"BlacklistBuddyAccountID", L"WhitelistBuddyAccountID"});
    RegisterGroup(0x20000009, 0x142, {L"BlacklistCompanyID", L"WhitelistCompanyID"});
    // A clear password: kept through the per-key encryption of stored values.
    RegisterGroup(0x40000009, 0x108, {L"Demo_Password"});
    RegisterGroup(0x40000009, 0x8, {L"OwningManagerAccountName", L"OwningManagerCompanyName"});
    RegisterGroup(0x10001129, 0x10, {L"ForceManualProxy"});
    RegisterGroup(0x4000060C, 0x10, {L"Is_Logged_In", {L"NetworkAvail", true}});
    RegisterGroup(0x40000204, 0x2, {L"ClientIdOfSession", L"ClientIDOfServer"});
    RegisterGroup(0x40000604, 0x8, {L"UsernameOfSession"});
    RegisterGroup(0x40000206, 0x2, {L"ClientIDOfTSUser"});
    RegisterGroup(0x80000009, 0x8, {{L"Build_Time", L"Apr 16 2015 09:34:27"}});
    RegisterGroup(0x40000709, 0x120, {L"Predefined_Session_Password_Data"});
    RegisterGroup(0x40000709, 0x108,
                  {L"Predefined_Session_Password_Text", L"SRPPasswordMachineIdentifier"});
    RegisterGroup(0x40001109, 0x2,
                  {L"Reboot_Autostart_Set",
                   L"Restore_Session_Do_Notify",
                   L"Restore_Session_Notify_ID",
                   L"Restore_Session_Token",
                   L"Restore_Session_Own_TS_ID",
                   {L"Restore_Session_WinSession_Id", -1}});
    RegisterGroup(0x40001109, 0x8, {L"Restore_Session_Token_Time"});
    RegisterGroup(0x40000109, 0x2, {L"Restore_Session_InstantSupport_Id"});
    RegisterGroup(0x20001109, 0x10, {{L"ChatToThisMachine", true}});
    RegisterGroup(0x40000209, 0xC2, {L"ConnectionHistory"});
    RegisterGroup(0x40000009, 0x2, {{L"Security\\Security_Limit_Authentication_Level", 5}});
    RegisterGroup(0x40000029, 0x8,
                  {L"Security\\Security_CustomText_PermitViewScreen",
                   L"AutoRecord_IncomingRemoteControl_StoragePath"});
    RegisterGroup(0x10000029, 0x10,
                  {L"DisableRemoteSessionRecord", L"DeactivateSessionRecorderAndPlayer"});
    RegisterGroup(0x40000008, 0x10, {L"Can_Update", L"AutoLockOnSessionEnd", L"IsManagedDevice"});
    RegisterGroup(0x20000409, 0x10, {L"Always_Online"});
    RegisterGroup(0x80000008, 0x2, {L"ActiveSessionCount"});
    // On a multi-session server the online state stays with the user and
    // several users are supported by default.
    RegisterGroup(terminalServer ? 0x20000002 : 0x20000009, 0x10, {L"HideOnlineStateOfKL"});
    RegisterGroup(0x40000109, 0x10, {{L"MultiUserSupport", terminalServer}});
    RegisterGroup(0x4000020C, 0x10, {L"MultiUserSupportActivated"});
    RegisterGroup(0x4000000D, 0x2, {L"CommunityKeepAlivePortsEnabled"});
    RegisterGroup(0x10000629, 0x2, {{L"Tile_Size2", 64}});
    RegisterGroup(0x40000669, 0x10, {L"ExtCommunicationEnabled"});
    RegisterGroup(0x40000002, 0x2, {L"IntroShown"});
    RegisterGroup(0x50000029, 0x10, {L"DefaultSettings\\IntroShown"});
    RegisterGroup(0x10000629, 0x10, {{L"MoveDetection", true}, {L"ServerScaling", true}});
    RegisterGroup(0x20000609, 0x2, {L"Wol_Mode", L"Wol_Port"});
    RegisterGroup(0x20000609, 0x8, {L"Wol_IP"});
    RegisterGroup(0x20000609, 0x42, {L"Wol_Neighbors"});
    RegisterGroup(
        0x40000609, 0x10,
        {L"Wol_AutomaticDetection", L"Wol_ForceUpdate", L"Device_Auto_Assigned_To_Account"});
    RegisterGroup(0x40000068, 0x2, {L"OwningManagerAccountRights"});
    RegisterGroup(0x40000008, 0x2, {L"OwningManagerAccountID"});
    RegisterGroup(0x80001129, 0x2, {{L"MsgBoxDefaultTimeout", 30}});
    RegisterGroup(
        0x40000029, 0x10,
        {L"AutoRecord_IncomingRemoteControl_Enabled", L"AutoRecord_IncomingRemoteControl_Confirm"});
    RegisterGroup(0x10001109, 0x10, {L"DumpClipboardFormats"});
    RegisterGroup(0x10000609, 0x10, {L"CurlVerboseLogging"});
    RegisterGroup(0x40000009, 0x1,
                  {L"LastGUICrashLogReported", L"LastDesktopCrashLogReported",
                   L"LastServiceCrashLogReported"});
    RegisterGroup(0x10000009, 0x2, {{L"AutoUpdateIdleTimer", 300}});
    RegisterGroup(0x40003109, 0x8, {L"AutoUpdateServerURL"});
    RegisterGroup(0x4000000D, 0x10, {L"AntimalwareActive", {L"EnableDiscovery", fullFeatured}});

    // The function stays connected for the object's lifetime; the signal
    // belongs to this object.
    ConnectModifySetFunction(L"MsgBoxDefaultTimeout",
                             [this](const std::wstring& key, const PropertyValue& value,
                                    const klhelper::SetContinuation& setter)
                             { return ModifySetFun_MsgBoxDefaultTimeout(key, value, setter); });

    RegisterGroup(0x40000005, 0x108,
                  {L"Remote_Settings_KLClientSetting_Policy", L"Remote_Settings_Antivirus_Policy"});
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
