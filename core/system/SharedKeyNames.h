#pragma once

#include <string>
#include <vector>

// Texts that several modules must spell identically. They are constructed
// during static initialisation; read them only after main() has started.

namespace klhelper
{

// Member names of the JSON objects in which structured setting values are
// kept, one namespace per object. A text may appear in several objects.
namespace JsonKeys
{

// Display quality.
namespace DisplayQuality
{
extern const std::string Mode;
extern const std::string Colors;
extern const std::string TrueColorQuality;
extern const std::string UseHooks;
extern const std::string UseAero;
extern const std::string DisableGUIAnimations;
extern const std::string UseVideoCodec;
}  // namespace DisplayQuality

// Remote-control access profile.
namespace RemoteControlAccess
{
extern const std::string AccessType;
extern const std::string AllowViewDesktop;
extern const std::string AllowRemoteControl;
extern const std::string AllowTransferFiles;
extern const std::string AllowVPNConnections;
extern const std::string DisableRemoteInput;
extern const std::string AllowControlKolmarinth;
extern const std::string AllowTransferFilesWithFilebox;
extern const std::string AllowPrintOnMyPrinter;
extern const std::string AllowPrintOnRemotePrinter;
extern const std::string AllowDirectionChange;
}  // namespace RemoteControlAccess

// Meeting access control.
namespace MeetingAccessControl
{
extern const std::string AccessType;
extern const std::string HostMeeting;
extern const std::string JoinMeeting;
extern const std::string ControlRemoteComputers;
extern const std::string ControlThisComputer;
extern const std::string RecordMeeting;
extern const std::string ShareFilesWithFilebox;
extern const std::string ReceiveFilesFromFilebox;
}  // namespace MeetingAccessControl

// Meeting participant interaction defaults.
namespace InteractionDefaults
{
extern const std::string AccessType;
extern const std::string Audio;
extern const std::string Video;
extern const std::string Chat;
extern const std::string FileTransfer;
extern const std::string Pointing;
extern const std::string Drawing;
extern const std::string SeeOtherParticipants;
}  // namespace InteractionDefaults

// Invitation text.
namespace Invitation
{
extern const std::string Subject;
extern const std::string Message;
}  // namespace Invitation

// Conference-call selection; TypeNone, TypeKolmarinth and TypeCustom are the values of Type.
namespace ConferenceCall
{
extern const std::string CustomData;
extern const std::string Type;
extern const std::string TypeNone;
extern const std::string TypeKolmarinth;
extern const std::string TypeCustom;
}  // namespace ConferenceCall

// Wake-on-LAN.
namespace WakeOnLan
{
extern const std::string Mode;
extern const std::string IP;
extern const std::string Port;
extern const std::string Neighbors;
}  // namespace WakeOnLan

// Black and white lists.
namespace AccessLists
{
extern const std::string BlackListBuddyAccountIds;
extern const std::string BlackListBuddyAccountNames;
extern const std::string BlackListBuddyCompanyIds;
extern const std::string BlackListBuddyCompanyNames;
extern const std::string BlackListQuorlixIds;
extern const std::string WhiteListBuddyAccountIds;
extern const std::string WhiteListBuddyAccountNames;
extern const std::string WhiteListBuddyCompanyIds;
extern const std::string WhiteListBuddyCompanyNames;
extern const std::string WhiteListQuorlixIds;
extern const std::string UseWhiteList;
extern const std::string ApplyOnMeetings;
}  // namespace AccessLists

}  // namespace JsonKeys

// How a meeting connection attempt ended: the result text of the network
// side's answer to a request to start or join a meeting.
namespace MeetingConnectionResult
{
extern const std::wstring Success;
extern const std::wstring StartDesktopFailed;
extern const std::wstring ConnectFailed;
extern const std::wstring ConnectForbidden;
extern const std::wstring ConnectAlreadyJoined;
extern const std::wstring VideoChatAlreadyRunning;
}  // namespace MeetingConnectionResult

// The meeting identifier that stands for a meeting still to be created.
extern const std::wstring SpecialIdNewMeeting;

// The names of the settings that many parts of the program read, write and
// exchange over the IPC link, spelt once. A backslash separates a group from
// the name. Case matters: "useUDP" begins with a small u, "ClientIdOfSession"
// and "ClientIDOfTSUser" differ in case.
namespace SharedSettingKeys
{

// Passwords and identities.
extern const std::wstring ProxyPasswordAES;
extern const std::wstring OptionsPasswordAES;
extern const std::wstring PermanentPassword;
extern const std::wstring MultiPwdMgmtIDs;
extern const std::wstring MultiPwdMgmtPwdData;

// Connection.
extern const std::wstring useUDP;
extern const std::wstring UDPToRouter;
extern const std::wstring CustomRouter;
extern const std::wstring ServerPasswordAES;
extern const std::wstring CPHPasswordId;
extern const std::wstring CPHPasswordData;
extern const std::wstring CPMPassword;
extern const std::wstring ACFullAccessOnLoginScreen;
extern const std::wstring RemoteAutoQDisableAero;
extern const std::wstring General_DirectLAN;
extern const std::wstring Security_AcceptIncoming;
extern const std::wstring Security_Adminrights;
extern const std::wstring CustomID;
extern const std::wstring VersionInfo;
extern const std::wstring UseUDPForLegacyClientsWithSessionReporting;

// Access control.
extern const std::wstring AccessControl_AC_Server_AccessControlType;
extern const std::wstring AccessControl_AC_Server_Custom_FileTransferAccess;
extern const std::wstring AccessControl_AC_Server_Custom_RemoteControlAccess;
extern const std::wstring AccessControl_AC_Server_Custom_DisableRemoteImput;
extern const std::wstring AccessControl_AC_Server_Custom_DisableRemoteInputAtStart;
extern const std::wstring AccessControl_AC_Client_Custom_ChangeDirAllowed;
extern const std::wstring AccessControl_AC_Server_Custom_ControlRemoteKL;
extern const std::wstring AccessControl_AC_Server_Custom_AllowVPN;
extern const std::wstring AccessControl_AC_Server_Custom_AllowPartnerViewDesktop;
extern const std::wstring AccessControl_AC_Server_Custom_AllowMeToUploadToFileBox;
extern const std::wstring AccessControl_AC_Server_Custom_AllowMeToDownloadFromFileBox;
extern const std::wstring AccessControl_AC_Server_Custom_AllowToPrintOnMyPrinters;
extern const std::wstring AccessControl_AC_Server_Custom_AllowToPrintOnRemotePrinters;

// Black and white lists.
extern const std::wstring UseWhitelist;
extern const std::wstring Blacklist;
extern const std::wstring Whitelist;
extern const std::wstring BlacklistBuddy;
extern const std::wstring BlacklistCompany;
extern const std::wstring WhitelistBuddy;
extern const std::wstring WhitelistCompany;
extern const std::wstring BlacklistBuddyAccountID;
extern const std::wstring WhitelistBuddyAccountID;
extern const std::wstring BlacklistCompanyID;
extern const std::wstring WhitelistCompanyID;
extern const std::wstring Apply_Blacklist_Or_Whitelist_On_Meeting;

// Network and session state.
extern const std::wstring LanOnly;
extern const std::wstring ForceManualProxy;
extern const std::wstring Is_Logged_In;
extern const std::wstring NetworkAvail;
extern const std::wstring ClientIdOfSession;
extern const std::wstring UsernameOfSession;
extern const std::wstring ClientIDOfTSUser;
extern const std::wstring ClientIDOfServer;

// Updates and build.
extern const std::wstring UpdateCheckInterval;
extern const std::wstring AutoUpdateMode;
extern const std::wstring UpdateVersion;
extern const std::wstring Build_Time;

// Predefined password and session restore.
extern const std::wstring Predefined_Session_Password_Data;
extern const std::wstring Predefined_Session_Password_Text;
extern const std::wstring Reboot_Autostart_Set;
extern const std::wstring Restore_Session_Do_Notify;
extern const std::wstring Restore_Session_Notify_ID;
extern const std::wstring Restore_Session_Token;
extern const std::wstring Restore_Session_Token_Time;
extern const std::wstring Restore_Session_Own_TS_ID;
extern const std::wstring Restore_Session_WinSession_Id;
extern const std::wstring Restore_Session_InstantSupport_Id;

// Security and behaviour.
extern const std::wstring ChatToThisMachine;
extern const std::wstring ConnectionHistory;
extern const std::wstring Security_PasswordStrength;
extern const std::wstring Security_Security_Limit_Authentication_Level;
extern const std::wstring Security_Security_DoNotMinimize_ServerControl;
extern const std::wstring Security_Security_CustomText_PermitViewScreen;
extern const std::wstring DisableRemoteSessionRecord;
extern const std::wstring Can_Update;
extern const std::wstring Always_Online;
extern const std::wstring ActiveSessionCount;
extern const std::wstring HideOnlineStateOfKL;
extern const std::wstring LogIncomingConnections;
extern const std::wstring LogOutgoingConnections;
extern const std::wstring MultiUserSupport;
extern const std::wstring MultiUserSupportActivated;
extern const std::wstring CommunityKeepAlivePortsEnabled;
extern const std::wstring Tile_Size2;
extern const std::wstring ExtCommunicationEnabled;
extern const std::wstring AutoLockOnSessionEnd;
extern const std::wstring IntroShown;
extern const std::wstring DefaultSettings_IntroShown;
extern const std::wstring MoveDetection;
extern const std::wstring ServerScaling;

// Wake-on-LAN.
extern const std::wstring Wol_Mode;
extern const std::wstring Wol_IP;
extern const std::wstring Wol_Port;
extern const std::wstring Wol_Neighbors;
extern const std::wstring Wol_AutomaticDetection;
extern const std::wstring Wol_ForceUpdate;
extern const std::wstring NetworkInfos;

// Managed device and monitoring.
extern const std::wstring IsManagedDevice;
extern const std::wstring OwningManagerAccountRights;
extern const std::wstring OwningManagerAccountID;
extern const std::wstring OwningManagerAccountName;
extern const std::wstring OwningManagerCompanyName;
extern const std::wstring RemoteMonitoring_Activated;
extern const std::wstring ProMonitoringActive;
extern const std::wstring PendingReportAgentInstalled;
extern const std::wstring PendingReportAgentUninstalled;
extern const std::wstring PendingActivateBasicMonitoring;
extern const std::wstring DeactivateSessionRecorderAndPlayer;

// Message boxes and recording.
extern const std::wstring MsgBoxDefaultTimeout;
extern const std::wstring AutoRecord_IncomingRemoteControl_Enabled;
extern const std::wstring AutoRecord_IncomingRemoteControl_StoragePath;
extern const std::wstring AutoRecord_IncomingRemoteControl_Confirm;

// Miscellaneous.
extern const std::wstring SRPPasswordMachineIdentifier;
extern const std::wstring Device_Auto_Assigned_To_Account;
extern const std::wstring DumpClipboardFormats;
extern const std::wstring CurlVerboseLogging;
extern const std::wstring LastGUICrashLogReported;
extern const std::wstring LastDesktopCrashLogReported;
extern const std::wstring LastServiceCrashLogReported;
extern const std::wstring SendAlwaysCrashLogReport;
extern const std::wstring AutoUpdateIdleTimer;
extern const std::wstring AutoUpdateServerURL;
extern const std::wstring Update_Available;
extern const std::wstring Remote_Settings_KLClientSetting_Policy;
extern const std::wstring Remote_Settings_Antivirus_Policy;
extern const std::wstring AntimalwareActive;
extern const std::wstring EnableDiscovery;

// Every name above, in that order.
const std::vector<const std::wstring*>& AllSharedSettingKeys();

}  // namespace SharedSettingKeys

}  // namespace klhelper
