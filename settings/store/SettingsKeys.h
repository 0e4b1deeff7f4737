#pragma once

#include <array>

namespace klhelper
{

// The keys that the settings facade registers for every settings object.
namespace BaseSettingsKeys
{
constexpr const wchar_t* ClientIC = L"ClientIC";
constexpr const wchar_t* ClientID = L"ClientID";
constexpr const wchar_t* Gatewayname = L"Gatewayname";
constexpr const wchar_t* Logging = L"Logging";
constexpr const wchar_t* Log_Level = L"Log_Level";
constexpr const wchar_t* Log_Directory = L"Log_Directory";
constexpr const wchar_t* Logging_Is_Paused = L"Logging_Is_Paused";
constexpr const wchar_t* MaxLogFileSize = L"MaxLogFileSize";
constexpr const wchar_t* Version = L"Version";
constexpr const wchar_t* Uses_CustomServer = L"Uses_CustomServer";
constexpr const wchar_t* IPC_Port_Service = L"IPC_Port_Service";
constexpr const wchar_t* UseTestMasterKeys = L"UseTestMasterKeys";
constexpr const wchar_t* MIDVersion = L"MIDVersion";
constexpr const wchar_t* MIDBetaVersion = L"MIDBetaVersion";
constexpr const wchar_t* MIDAttractionGUID = L"MIDAttractionGUID";
constexpr const wchar_t* MIDAttractionGUIDBackup = L"MIDAttractionGUIDBackup";
constexpr const wchar_t* MIDInitiativeGUID = L"MIDInitiativeGUID";
constexpr const wchar_t* MIDForceUpdate = L"MIDForceUpdate";
constexpr const wchar_t* ProxyUsername = L"ProxyUsername";
constexpr const wchar_t* Proxy_Type = L"Proxy_Type";
constexpr const wchar_t* Proxy_IP = L"Proxy_IP";
constexpr const wchar_t* IsDemoMachine = L"IsDemoMachine";
constexpr const wchar_t* CommunityKeepAliveAllowed = L"CommunityKeepAliveAllowed";
constexpr const wchar_t* SharedMemoryIPC = L"SharedMemoryIPC";
constexpr const wchar_t* SharedMemoryIPCFallback = L"SharedMemoryIPCFallback";
// Registered with the base keys; read by the log header.
constexpr const wchar_t* AddOnChannels = L"AddOnChannels";
// Key material of the built-in-key encryption of stored values.
constexpr const wchar_t* BuiltInStorageKey = L"BuiltInStorageKey";
// The two 16-byte constants of the local IPC handshake (accepting end, then
// connecting end).
constexpr const wchar_t* IPCAuthenticationA = L"IPCAuthenticationA";
constexpr const wchar_t* IPCAuthenticationB = L"IPCAuthenticationB";
constexpr const wchar_t* LanSessionKey = L"LanSessionKey";
// The built-in master host name from which the sixteen numbered master hosts
// are derived, and the master host name of the product's earlier name.
constexpr const wchar_t* BuiltInMasterServer = L"BuiltInMasterServer";
constexpr const wchar_t* BuiltInMasterServerEarlier = L"BuiltInMasterServerEarlier";
// The one host of the picture service from which account pictures are
// fetched, over https, unless the servers send an address pattern of their
// own.
constexpr const wchar_t* AccountPictureHost = L"AccountPictureHost";
}  // namespace BaseSettingsKeys

// The vocabulary of settings policies (UTF-8): first the words of the policy
// document's structure, then the policy setting names, then names that no
// converter of this program maps.
namespace PolicyKeyTable
{
constexpr const char* ActiveDirectoryPolicy = "Active Directory Policy";
constexpr const char* Name = "Name";
constexpr const char* Settings = "Settings";
constexpr const char* Key = "Key";
constexpr const char* Value = "Value";
constexpr const char* Enforce = "Enforce";
constexpr const char* PolicyId = "PolicyId";
constexpr const char* PolicyPublicKey = "PolicyPublicKey";
constexpr const char* StaySignedIn = "StaySignedIn";
constexpr const char* StartWithSystem = "StartWithSystem";
constexpr const char* WakeOnLan = "WakeOnLan";
constexpr const char* IncomingLanConnections = "IncomingLanConnections";
constexpr const char* PreventRemovingAccountAssignment = "PreventRemovingAccountAssignment";
constexpr const char* PasswordStrength = "PasswordStrength";
constexpr const char* WindowsLogon = "WindowsLogon";
constexpr const char* BlackWhitelist = "BlackWhitelist";
constexpr const char* RemoteControlQuality = "RemoteControlQuality";
constexpr const char* RemoteControlRemoveWallpaper = "RemoteControlRemoveWallpaper";
constexpr const char* RemoteControlShowMouseCursor = "RemoteControlShowMouseCursor";
constexpr const char* RemoteControlPlaySounds = "RemoteControlPlaySounds";
constexpr const char* RemoteControlAutoRecordSessions = "RemoteControlAutoRecordSessions";
constexpr const char* RemoteControlRecordPartnerVideoAndVoip =
    "RemoteControlRecordPartnerVideoAndVoip";
constexpr const char* RemoteControlSendKeyCombinations = "RemoteControlSendKeyCombinations";
constexpr const char* RemoteControlUseTabs = "RemoteControlUseTabs";
constexpr const char* MeetingQuality = "MeetingQuality";
constexpr const char* MeetingRemoveWallpaper = "MeetingRemoveWallpaper";
constexpr const char* MeetingParticipantInteraction = "MeetingParticipantInteraction";
constexpr const char* MeetingPasswordForInstantMeeting = "MeetingPasswordForInstantMeeting";
constexpr const char* MeetingAutoStartScreenSharing = "MeetingAutoStartScreenSharing";
constexpr const char* MeetingShareSound = "MeetingShareSound";
constexpr const char* MeetingAutoRecord = "MeetingAutoRecord";
constexpr const char* MeetingRecordParticipantVideoAndVoip = "MeetingRecordParticipantVideoAndVoip";
constexpr const char* ConferenceCall = "ConferenceCall";
constexpr const char* RemoteControlInvitation = "RemoteControlInvitation";
constexpr const char* MeetingInvitation = "MeetingInvitation";
constexpr const char* CheckForNewVersion = "CheckForNewVersion";
constexpr const char* AutoInstallNewVersions = "AutoInstallNewVersions";
constexpr const char* CloseToTray = "CloseToTray";
constexpr const char* EnableHealthChecks = "EnableHealthChecks";
constexpr const char* AccessControlIncoming = "AccessControlIncoming";
constexpr const char* RandomPasswordAfterSession = "RandomPasswordAfterSession";
constexpr const char* AutoMinimizePanel = "AutoMinimizePanel";
constexpr const char* FullAccessThroughWindowsLogon = "FullAccessThroughWindowsLogon";
constexpr const char* EnableBlackScreenOnDisabledInput = "EnableBlackScreenOnDisabledInput";
constexpr const char* TempSaveConnectionPasswords = "TempSaveConnectionPasswords";
constexpr const char* ClipboardSync = "ClipboardSync";
constexpr const char* AccessControlOutgoing = "AccessControlOutgoing";
constexpr const char* InactiveSessionTimeout = "InactiveSessionTimeout";
constexpr const char* AccessControlMeetings = "AccessControlMeetings";
constexpr const char* TapbridgeButton = "TapbridgeButton";
constexpr const char* HideOnlineStatus = "HideOnlineStatus";
constexpr const char* AcceptMessagesFromTrustedAccounts = "AcceptMessagesFromTrustedAccounts";
constexpr const char* UseUDP = "UseUDP";
constexpr const char* EnableLogging = "EnableLogging";
constexpr const char* LogOutgoingConnections = "LogOutgoingConnections";
constexpr const char* LogIncomingConnections = "LogIncomingConnections";
constexpr const char* DisableDragAndDrop = "DisableDragAndDrop";
constexpr const char* DisableKolmarinthShutdown = "DisableKolmarinthShutdown";
constexpr const char* ChangesRequireAdmin = "ChangesRequireAdmin";
constexpr const char* Scans = "Scans";
constexpr const char* EMail = "EMail";
constexpr const char* EMailAccount = "EMailAccount";
constexpr const char* Language = "Language";
constexpr const char* DeactivateOnAccess = "DeactivateOnAccess";

// Every constant above, in table order.
extern const std::array<const char*, 64> kAll;
}  // namespace PolicyKeyTable

}  // namespace klhelper
