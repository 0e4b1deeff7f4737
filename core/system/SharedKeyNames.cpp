#include "core/system/SharedKeyNames.h"

namespace klhelper
{
namespace JsonKeys
{

namespace DisplayQuality
{
const std::string Mode = "Mode";
const std::string Colors = "Colors";
const std::string TrueColorQuality = "TrueColorQuality";
const std::string UseHooks = "UseHooks";
const std::string UseAero = "UseAero";
const std::string DisableGUIAnimations = "DisableGUIAnimations";
const std::string UseVideoCodec = "UseVideoCodec";
}  // namespace DisplayQuality

namespace RemoteControlAccess
{
const std::string AccessType = "AccessType";
const std::string AllowViewDesktop = "AllowViewDesktop";
const std::string AllowRemoteControl = "AllowRemoteControl";
const std::string AllowTransferFiles = "AllowTransferFiles";
const std::string AllowVPNConnections = "AllowVPNConnections";
const std::string DisableRemoteInput = "DisableRemoteInput";
const std::string AllowControlKolmarinth = "AllowControlKolmarinth";
const std::string AllowTransferFilesWithFilebox = "AllowTransferFilesWithFilebox";
const std::string AllowPrintOnMyPrinter = "AllowPrintOnMyPrinter";
const std::string AllowPrintOnRemotePrinter = "AllowPrintOnRemotePrinter";
const std::string AllowDirectionChange = "AllowDirectionChange";
}  // namespace RemoteControlAccess

namespace MeetingAccessControl
{
const std::string AccessType = "AccessType";
const std::string HostMeeting = "HostMeeting";
const std::string JoinMeeting = "JoinMeeting";
const std::string ControlRemoteComputers = "ControlRemoteComputers";
const std::string ControlThisComputer = "ControlThisComputer";
const std::string RecordMeeting = "RecordMeeting";
const std::string ShareFilesWithFilebox = "ShareFilesWithFilebox";
const std::string ReceiveFilesFromFilebox = "ReceiveFilesFromFilebox";
}  // namespace MeetingAccessControl

namespace InteractionDefaults
{
const std::string AccessType = "AccessType";
const std::string Audio = "Audio";
const std::string Video = "Video";
const std::string Chat = "Chat";
const std::string FileTransfer = "FileTransfer";
const std::string Pointing = "Pointing";
const std::string Drawing = "Drawing";
const std::string SeeOtherParticipants = "SeeOtherParticipants";
}  // namespace InteractionDefaults

namespace Invitation
{
const std::string Subject = "Subject";
const std::string Message = "Message";
}  // namespace Invitation

namespace ConferenceCall
{
const std::string CustomData = "custom_data";
const std::string Type = "type";
const std::string TypeNone = "None";
const std::string TypeKolmarinth = "Kolmarinth";
const std::string TypeCustom = "Custom";
}  // namespace ConferenceCall

namespace WakeOnLan
{
const std::string Mode = "Mode";
const std::string IP = "IP";
const std::string Port = "Port";
const std::string Neighbors = "Neighbors";
}  // namespace WakeOnLan

namespace AccessLists
{
const std::string BlackListBuddyAccountIds = "BlackListBuddyAccountIds";
const std::string BlackListBuddyAccountNames = "BlackListBuddyAccountNames";
const std::string BlackListBuddyCompanyIds = "BlackListBuddyCompanyIds";
const std::string BlackListBuddyCompanyNames = "BlackListBuddyCompanyNames";
const std::string BlackListQuorlixIds = "BlackListQuorlixIds";
const std::string WhiteListBuddyAccountIds = "WhiteListBuddyAccountIds";
const std::string WhiteListBuddyAccountNames = "WhiteListBuddyAccountNames";
const std::string WhiteListBuddyCompanyIds = "WhiteListBuddyCompanyIds";
const std::string WhiteListBuddyCompanyNames = "WhiteListBuddyCompanyNames";
const std::string WhiteListQuorlixIds = "WhiteListQuorlixIds";
const std::string UseWhiteList = "UseWhiteList";
const std::string ApplyOnMeetings = "ApplyOnMeetings";
}  // namespace AccessLists

}  // namespace JsonKeys

namespace MeetingConnectionResult
{
const std::wstring Success = L"Success";
const std::wstring StartDesktopFailed = L"StartDesktopFailed";
const std::wstring ConnectFailed = L"ConnectFailed";
const std::wstring ConnectForbidden = L"ConnectForbidden";
const std::wstring ConnectAlreadyJoined = L"ConnectAlreadyJoined";
const std::wstring VideoChatAlreadyRunning = L"VideoChatAlreadyRunning";
}  // namespace MeetingConnectionResult

const std::wstring SpecialIdNewMeeting = L"SPECIAL_ID_NEW_MEETING";

namespace SharedSettingKeys
{

// Passwords and identities.
const std::wstring ProxyPasswordAES = L"ProxyPasswordAES";
const std::wstring OptionsPasswordAES = L"OptionsPasswordAES";
const std::wstring PermanentPassword = L"PermanentPassword";
const std::wstring MultiPwdMgmtIDs = L"MultiPwdMgmtIDs";
const std::wstring MultiPwdMgmtPwdData = L"MultiPwdMgmtPwdData";

// Connection.
const std::wstring useUDP = L"useUDP";
const std::wstring UDPToRouter = L"UDPToRouter";
const std::wstring CustomRouter = L"CustomRouter";
const std::wstring ServerPasswordAES = L"ServerPasswordAES";
const std::wstring CPHPasswordId = L"CPHPasswordId";
const std::wstring CPHPasswordData = L"CPHPasswordData";
const std::wstring CPMPassword = L"CPMPassword";
const std::wstring ACFullAccessOnLoginScreen = L"ACFullAccessOnLoginScreen";
const std::wstring RemoteAutoQDisableAero = L"RemoteAutoQDisableAero";
const std::wstring General_DirectLAN = L"General_DirectLAN";
const std::wstring Security_AcceptIncoming = L"Security_AcceptIncoming";
const std::wstring Security_Adminrights = L"Security_Adminrights";
const std::wstring CustomID = L"CustomID";
const std::wstring VersionInfo = L"VersionInfo";
const std::wstring UseUDPForLegacyClientsWithSessionReporting =
    L"UseUDPForLegacyClientsWithSessionReporting";

// Access control.
const std::wstring AccessControl_AC_Server_AccessControlType =
    L"AccessControl\\AC_Server_AccessControlType";
const std::wstring AccessControl_AC_Server_Custom_FileTransferAccess =
    L"AccessControl\\AC_Server_Custom_FileTransferAccess";
const std::wstring AccessControl_AC_Server_Custom_RemoteControlAccess =
    L"AccessControl\\AC_Server_Custom_RemoteControlAccess";
const std::wstring AccessControl_AC_Server_Custom_DisableRemoteImput =
    L"AccessControl\\AC_Server_Custom_DisableRemoteImput";
const std::wstring AccessControl_AC_Server_Custom_DisableRemoteInputAtStart =
    L"AccessControl\\AC_Server_Custom_DisableRemoteInputAtStart";
const std::wstring AccessControl_AC_Client_Custom_ChangeDirAllowed =
    L"AccessControl\\AC_Client_Custom_ChangeDirAllowed";
const std::wstring AccessControl_AC_Server_Custom_ControlRemoteKL =
    L"AccessControl\\AC_Server_Custom_ControlRemoteKL";
const std::wstring AccessControl_AC_Server_Custom_AllowVPN =
    L"AccessControl\\AC_Server_Custom_AllowVPN";
const std::wstring AccessControl_AC_Server_Custom_AllowPartnerViewDesktop =
    L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop";
const std::wstring AccessControl_AC_Server_Custom_AllowMeToUploadToFileBox =
    L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox";
const std::wstring AccessControl_AC_Server_Custom_AllowMeToDownloadFromFileBox =
    L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox";
const std::wstring AccessControl_AC_Server_Custom_AllowToPrintOnMyPrinters =
    L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters";
const std::wstring AccessControl_AC_Server_Custom_AllowToPrintOnRemotePrinters =
    L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters";

// Black and white lists.
const std::wstring UseWhitelist = L"UseWhitelist";
const std::wstring Blacklist = L"Blacklist";
const std::wstring Whitelist = L"Whitelist";
const std::wstring BlacklistBuddy = L"BlacklistBuddy";
const std::wstring BlacklistCompany = L"BlacklistCompany";
const std::wstring WhitelistBuddy = L"WhitelistBuddy";
const std::wstring WhitelistCompany = L"WhitelistCompany";
const std::wstring BlacklistBuddyAccountID = L"BlacklistBuddyAccountID";
const std::wstring WhitelistBuddyAccountID = L"WhitelistBuddyAccountID";
const std::wstring BlacklistCompanyID = L"BlacklistCompanyID";
const std::wstring WhitelistCompanyID = L"WhitelistCompanyID";
const std::wstring Apply_Blacklist_Or_Whitelist_On_Meeting =
    L"Apply_Blacklist_Or_Whitelist_On_Meeting";

// Network and session state.
const std::wstring LanOnly = L"LanOnly";
const std::wstring ForceManualProxy = L"ForceManualProxy";
const std::wstring Is_Logged_In = L"Is_Logged_In";
const std::wstring NetworkAvail = L"NetworkAvail";
const std::wstring ClientIdOfSession = L"ClientIdOfSession";
const std::wstring UsernameOfSession = L"UsernameOfSession";
const std::wstring ClientIDOfTSUser = L"ClientIDOfTSUser";
const std::wstring ClientIDOfServer = L"ClientIDOfServer";

// Updates and build.
const std::wstring UpdateCheckInterval = L"UpdateCheckInterval";
const std::wstring AutoUpdateMode = L"AutoUpdateMode";
const std::wstring UpdateVersion = L"UpdateVersion";
const std::wstring Build_Time = L"Build_Time";

// Predefined password and session restore.
const std::wstring Predefined_Session_Password_Data = L"Predefined_Session_Password_Data";
const std::wstring Predefined_Session_Password_Text = L"Predefined_Session_Password_Text";
const std::wstring Reboot_Autostart_Set = L"Reboot_Autostart_Set";
const std::wstring Restore_Session_Do_Notify = L"Restore_Session_Do_Notify";
const std::wstring Restore_Session_Notify_ID = L"Restore_Session_Notify_ID";
const std::wstring Restore_Session_Token = L"Restore_Session_Token";
const std::wstring Restore_Session_Token_Time = L"Restore_Session_Token_Time";
const std::wstring Restore_Session_Own_TS_ID = L"Restore_Session_Own_TS_ID";
const std::wstring Restore_Session_WinSession_Id = L"Restore_Session_WinSession_Id";
const std::wstring Restore_Session_InstantSupport_Id = L"Restore_Session_InstantSupport_Id";

// Security and behaviour.
const std::wstring ChatToThisMachine = L"ChatToThisMachine";
const std::wstring ConnectionHistory = L"ConnectionHistory";
const std::wstring Security_PasswordStrength = L"Security_PasswordStrength";
const std::wstring Security_Security_Limit_Authentication_Level =
    L"Security\\Security_Limit_Authentication_Level";
const std::wstring Security_Security_DoNotMinimize_ServerControl =
    L"Security\\Security_DoNotMinimize_ServerControl";
const std::wstring Security_Security_CustomText_PermitViewScreen =
    L"Security\\Security_CustomText_PermitViewScreen";
const std::wstring DisableRemoteSessionRecord = L"DisableRemoteSessionRecord";
const std::wstring Can_Update = L"Can_Update";
const std::wstring Always_Online = L"Always_Online";
const std::wstring ActiveSessionCount = L"ActiveSessionCount";
const std::wstring HideOnlineStateOfKL = L"HideOnlineStateOfKL";
const std::wstring LogIncomingConnections = L"LogIncomingConnections";
const std::wstring LogOutgoingConnections = L"LogOutgoingConnections";
const std::wstring MultiUserSupport = L"MultiUserSupport";
const std::wstring MultiUserSupportActivated = L"MultiUserSupportActivated";
const std::wstring CommunityKeepAlivePortsEnabled = L"CommunityKeepAlivePortsEnabled";
const std::wstring Tile_Size2 = L"Tile_Size2";
const std::wstring ExtCommunicationEnabled = L"ExtCommunicationEnabled";
const std::wstring AutoLockOnSessionEnd = L"AutoLockOnSessionEnd";
const std::wstring IntroShown = L"IntroShown";
const std::wstring DefaultSettings_IntroShown = L"DefaultSettings\\IntroShown";
const std::wstring MoveDetection = L"MoveDetection";
const std::wstring ServerScaling = L"ServerScaling";

// Wake-on-LAN.
const std::wstring Wol_Mode = L"Wol_Mode";
const std::wstring Wol_IP = L"Wol_IP";
const std::wstring Wol_Port = L"Wol_Port";
const std::wstring Wol_Neighbors = L"Wol_Neighbors";
const std::wstring Wol_AutomaticDetection = L"Wol_AutomaticDetection";
const std::wstring Wol_ForceUpdate = L"Wol_ForceUpdate";
const std::wstring NetworkInfos = L"NetworkInfos";

// Managed device and monitoring.
const std::wstring IsManagedDevice = L"IsManagedDevice";
const std::wstring OwningManagerAccountRights = L"OwningManagerAccountRights";
const std::wstring OwningManagerAccountID = L"OwningManagerAccountID";
const std::wstring OwningManagerAccountName = L"OwningManagerAccountName";
const std::wstring OwningManagerCompanyName = L"OwningManagerCompanyName";
const std::wstring RemoteMonitoring_Activated = L"RemoteMonitoring_Activated";
const std::wstring ProMonitoringActive = L"ProMonitoringActive";
const std::wstring PendingReportAgentInstalled = L"PendingReportAgentInstalled";
const std::wstring PendingReportAgentUninstalled = L"PendingReportAgentUninstalled";
const std::wstring PendingActivateBasicMonitoring = L"PendingActivateBasicMonitoring";
const std::wstring DeactivateSessionRecorderAndPlayer = L"DeactivateSessionRecorderAndPlayer";

// Message boxes and recording.
const std::wstring MsgBoxDefaultTimeout = L"MsgBoxDefaultTimeout";
const std::wstring AutoRecord_IncomingRemoteControl_Enabled =
    L"AutoRecord_IncomingRemoteControl_Enabled";
const std::wstring AutoRecord_IncomingRemoteControl_StoragePath =
    L"AutoRecord_IncomingRemoteControl_StoragePath";
const std::wstring AutoRecord_IncomingRemoteControl_Confirm =
    L"AutoRecord_IncomingRemoteControl_Confirm";

// Miscellaneous.
const std::wstring SRPPasswordMachineIdentifier = L"SRPPasswordMachineIdentifier";
const std::wstring Device_Auto_Assigned_To_Account = L"Device_Auto_Assigned_To_Account";
const std::wstring DumpClipboardFormats = L"DumpClipboardFormats";
const std::wstring CurlVerboseLogging = L"CurlVerboseLogging";
const std::wstring LastGUICrashLogReported = L"LastGUICrashLogReported";
const std::wstring LastDesktopCrashLogReported = L"LastDesktopCrashLogReported";
const std::wstring LastServiceCrashLogReported = L"LastServiceCrashLogReported";
const std::wstring SendAlwaysCrashLogReport = L"SendAlwaysCrashLogReport";
const std::wstring AutoUpdateIdleTimer = L"AutoUpdateIdleTimer";
const std::wstring AutoUpdateServerURL = L"AutoUpdateServerURL";
const std::wstring Update_Available = L"Update_Available";
const std::wstring Remote_Settings_KLClientSetting_Policy =
    L"Remote_Settings_KLClientSetting_Policy";
const std::wstring Remote_Settings_Antivirus_Policy = L"Remote_Settings_Antivirus_Policy";
const std::wstring AntimalwareActive = L"AntimalwareActive";
const std::wstring EnableDiscovery = L"EnableDiscovery";

const std::vector<const std::wstring*>& AllSharedSettingKeys()
{
    static const std::vector<const std::wstring*> kAll = {
        &ProxyPasswordAES,
        &OptionsPasswordAES,
        &PermanentPassword,
        &MultiPwdMgmtIDs,
        &MultiPwdMgmtPwdData,
        &useUDP,
        &UDPToRouter,
        &CustomRouter,
        &ServerPasswordAES,
        &CPHPasswordId,
        &CPHPasswordData,
        &CPMPassword,
        &ACFullAccessOnLoginScreen,
        &RemoteAutoQDisableAero,
        &General_DirectLAN,
        &Security_AcceptIncoming,
        &Security_Adminrights,
        &CustomID,
        &VersionInfo,
        &UseUDPForLegacyClientsWithSessionReporting,
        &AccessControl_AC_Server_AccessControlType,
        &AccessControl_AC_Server_Custom_FileTransferAccess,
        &AccessControl_AC_Server_Custom_RemoteControlAccess,
        &AccessControl_AC_Server_Custom_DisableRemoteImput,
        &AccessControl_AC_Server_Custom_DisableRemoteInputAtStart,
        &AccessControl_AC_Client_Custom_ChangeDirAllowed,
        &AccessControl_AC_Server_Custom_ControlRemoteKL,
        &AccessControl_AC_Server_Custom_AllowVPN,
        &AccessControl_AC_Server_Custom_AllowPartnerViewDesktop,
        &AccessControl_AC_Server_Custom_AllowMeToUploadToFileBox,
        &AccessControl_AC_Server_Custom_AllowMeToDownloadFromFileBox,
        &AccessControl_AC_Server_Custom_AllowToPrintOnMyPrinters,
        &AccessControl_AC_Server_Custom_AllowToPrintOnRemotePrinters,
        &UseWhitelist,
        &Blacklist,
        &Whitelist,
        &BlacklistBuddy,
        &BlacklistCompany,
        &WhitelistBuddy,
        &WhitelistCompany,
        &BlacklistBuddyAccountID,
        &WhitelistBuddyAccountID,
        &BlacklistCompanyID,
        &WhitelistCompanyID,
        &Apply_Blacklist_Or_Whitelist_On_Meeting,
        &LanOnly,
        &ForceManualProxy,
        &Is_Logged_In,
        &NetworkAvail,
        &ClientIdOfSession,
        &UsernameOfSession,
        &ClientIDOfTSUser,
        &ClientIDOfServer,
        &UpdateCheckInterval,
        &AutoUpdateMode,
        &UpdateVersion,
        &Build_Time,
        &Predefined_Session_Password_Data,
        &Predefined_Session_Password_Text,
        &Reboot_Autostart_Set,
        &Restore_Session_Do_Notify,
        &Restore_Session_Notify_ID,
        &Restore_Session_Token,
        &Restore_Session_Token_Time,
        &Restore_Session_Own_TS_ID,
        &Restore_Session_WinSession_Id,
        &Restore_Session_InstantSupport_Id,
        &ChatToThisMachine,
        &ConnectionHistory,
        &Security_PasswordStrength,
        &Security_Security_Limit_Authentication_Level,
        &Security_Security_DoNotMinimize_ServerControl,
        &Security_Security_CustomText_PermitViewScreen,
        &DisableRemoteSessionRecord,
        &Can_Update,
        &Always_Online,
        &ActiveSessionCount,
        &HideOnlineStateOfKL,
        &LogIncomingConnections,
        &LogOutgoingConnections,
        &MultiUserSupport,
        &MultiUserSupportActivated,
        &CommunityKeepAlivePortsEnabled,
        &Tile_Size2,
        &ExtCommunicationEnabled,
        &AutoLockOnSessionEnd,
        &IntroShown,
        &DefaultSettings_IntroShown,
        &MoveDetection,
        &ServerScaling,
        &Wol_Mode,
        &Wol_IP,
        &Wol_Port,
        &Wol_Neighbors,
        &Wol_AutomaticDetection,
        &Wol_ForceUpdate,
        &NetworkInfos,
        &IsManagedDevice,
        &OwningManagerAccountRights,
        &OwningManagerAccountID,
        &OwningManagerAccountName,
        &OwningManagerCompanyName,
        &RemoteMonitoring_Activated,
        &ProMonitoringActive,
        &PendingReportAgentInstalled,
        &PendingReportAgentUninstalled,
        &PendingActivateBasicMonitoring,
        &DeactivateSessionRecorderAndPlayer,
        &MsgBoxDefaultTimeout,
        &AutoRecord_IncomingRemoteControl_Enabled,
        &AutoRecord_IncomingRemoteControl_StoragePath,
        &AutoRecord_IncomingRemoteControl_Confirm,
        &SRPPasswordMachineIdentifier,
        &Device_Auto_Assigned_To_Account,
        &DumpClipboardFormats,
        &CurlVerboseLogging,
        &LastGUICrashLogReported,
        &LastDesktopCrashLogReported,
        &LastServiceCrashLogReported,
        &SendAlwaysCrashLogReport,
        &AutoUpdateIdleTimer,
        &AutoUpdateServerURL,
        &Update_Available,
        &Remote_Settings_KLClientSetting_Policy,
        &Remote_Settings_Antivirus_Policy,
        &AntimalwareActive,
        &EnableDiscovery,
    };
    return kAll;
}

}  // namespace SharedSettingKeys

}  // namespace klhelper
