#include "settings/classes/UserSettingsKeys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"
#include "tests/settings/PropertyValuePrinter.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using klhelper::ByteArrayTuple;
using klhelper::PropertyValue;
using klhelper::PropertyValueKind;
using namespace klhelper;

struct KeyRow
{
    const wchar_t* key;
    PropertyValueKind kind;
    PropertyValue defaultValue;
    std::uint32_t attributes;
    std::uint32_t valueType;
};

// Every per-user key in registration order, as a fresh object in the support
// edition answers it.
// "MsgBoxDontShow\ML1" to "MsgBoxDontShow\ML44": the don't-show-again
// choices of the server messages.
const std::vector<std::wstring>& ServerMessageKeys()
{
    static const std::vector<std::wstring> keys = []
    {
        std::vector<std::wstring> names;
        for (int id = 1; id <= 44; ++id)
        {
            names.push_back(L"MsgBoxDontShow\\ML" + std::to_wstring(id));
        }
        return names;
    }();
    return keys;
}

const std::vector<KeyRow>& KeyTable()
{
    static const std::vector<KeyRow> rows = []
    {
        std::vector<KeyRow> table = {
            {L"SessionPasswordData", PropertyKindByteArray, PropertyValue(ByteArrayTuple()),
             0x40000000, 0x120},
            {L"SessionPasswordText", PropertyKindString, PropertyValue(L""), 0x40000000, 0x108},
            {L"LastSelectedTab", PropertyKindInt, PropertyValue(1), 0x40000002, 0x2},
            {L"PreferredMode", PropertyKindInt, PropertyValue(1), 0x40000002, 0x2},
            {L"ClientWindow_Mode", PropertyKindInt, PropertyValue(-1), 0x40000002, 0x2},
            {L"ClientScaling_Mode", PropertyKindInt, PropertyValue(-1), 0x40000002, 0x2},
            {L"ClientScaling_Percent", PropertyKindInt, PropertyValue(0), 0x40000002, 0x2},
            {L"ClientDpiScaling_Mode", PropertyKindInt, PropertyValue(0), 0x40000002, 0x2},
            {L"MeetingMode", PropertyKindInt, PropertyValue(0), 0x40000002, 0x2},
            {L"Buddy_QuickPresExclusions_Version", PropertyKindInt, PropertyValue(0), 0x40000002,
             0x2},
            {L"Buddy_QuickPresPosition", PropertyKindInt, PropertyValue(10), 0x40000002, 0x2},
            {L"BuddyLoginFlags", PropertyKindInt, PropertyValue(0), 0x40000002, 0x2},
            {L"ClientControlDontShowAgainButton", PropertyKindInt, PropertyValue(-1), 0x40000002,
             0x2},
            {L"Last_Tel_Conf_Country", PropertyKindInt, PropertyValue(0), 0x40000002, 0x2},
            {L"MultiMedia\\AudioAGCTarget", PropertyKindInt, PropertyValue(12000), 0x40000002, 0x2},
            {L"MultiMedia\\RemoteVideoQuality", PropertyKindInt, PropertyValue(0), 0x40000002, 0x2},
            {L"MultiMedia\\RecordingVolumeV3", PropertyKindInt, PropertyValue(9), 0x40000002, 0x2},
            {L"MultiMedia\\PlaybackVolumeV3", PropertyKindInt, PropertyValue(9), 0x40000002, 0x2},
            {L"MultiMedia\\NoiseGateThresholdV3", PropertyKindInt, PropertyValue(12), 0x40000002,
             0x2},
            {L"MultiMedia\\MinNoiseGateThreshold", PropertyKindInt, PropertyValue(6), 0x40000002,
             0x2},
            {L"MRU", PropertyKindStringVector, PropertyValue(std::vector<std::wstring>()),
             0x40000082, 0x48},
            {L"MRU_Meeting", PropertyKindStringVector, PropertyValue(std::vector<std::wstring>()),
             0x40000082, 0x48},
            {L"MRU_Complete", PropertyKindStringVector, PropertyValue(std::vector<std::wstring>()),
             0x40000000, 0x48},
            {L"HostInfoDialog", PropertyKindBool, PropertyValue(true), 0x40000002, 0x10},
            {L"WallpapersReplaced", PropertyKindBool, PropertyValue(false), 0x40000002, 0x10},
            {L"KeyboardSendKeyCombinations", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"ClipboardSyncExtended", PropertyKindBool, PropertyValue(true), 0x40000002, 0x10},
            {L"ClipboardSyncPrefill", PropertyKindBool, PropertyValue(true), 0x40000002, 0x10},
            {L"Pres_PresentNewApps", PropertyKindBool, PropertyValue(true), 0x40000002, 0x10},
            {L"VideoConfOnly", PropertyKindBool, PropertyValue(false), 0x40000002, 0x10},
            {L"VC_ShareVideo", PropertyKindBool, PropertyValue(true), 0x40000002, 0x10},
            {L"Buddy_ShowPartnerListOnStartup", PropertyKindBool, PropertyValue(true), 0x40000002,
             0x10},
            {L"Buddy_HideOnlineStateOfKL", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"BuddyCommentSessionEmbedded", PropertyKindBool, PropertyValue(true), 0x40000002,
             0x10},
            {L"Buddy_QuickPresGrantAccess", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"ShowInfo", PropertyKindBool, PropertyValue(true), 0x40000002, 0x10},
            {L"MsgBoxDontShow\\BuddyAddSystem", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"MsgBoxDontShow\\BuddyAddRemotebuddy", PropertyKindBool, PropertyValue(false),
             0x40000002, 0x10},
            {L"MsgBoxDontShow\\BuddyAddToBlacklist", PropertyKindBool, PropertyValue(false),
             0x40000002, 0x10},
            {L"MsgBoxDontShow\\BuddyRegisterAccount", PropertyKindBool, PropertyValue(false),
             0x40000002, 0x10},
            {L"MsgBoxDontShow\\WantToReconnect", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"MsgBoxDontShow\\CloseClientControl", PropertyKindBool, PropertyValue(false),
             0x40000002, 0x10},
            {L"MsgBoxDontShow\\KeyInfoDialog", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"MsgBoxDontShow\\MonitorSwitch", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"Is_Not_First_Run_Without_Connection", PropertyKindBool, PropertyValue(false),
             0x40000002, 0x10},
            {L"Is_Not_Running_Test_Connection", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            {L"MultiMedia\\AudioAutoNoisegate", PropertyKindBool, PropertyValue(true), 0x40000002,
             0x10},
            {L"ForceMailTo", PropertyKindBool, PropertyValue(false), 0x40000002, 0x10},
            {L"Wallpapers", PropertyKindString, PropertyValue(L""), 0x40000002, 0x8},
            {L"SessionRecorderDirectory", PropertyKindString, PropertyValue(L""), 0x40000002, 0x8},
            {L"FB_Download_Directory", PropertyKindString, PropertyValue(L""), 0x40000002, 0x8},
            {L"MultiMedia\\VideoSrc\\Mac", PropertyKindString, PropertyValue(L""), 0x40000002, 0x8},
            {L"MultiMedia\\RecordingDeviceMac", PropertyKindString, PropertyValue(L""), 0x40000002,
             0x8},
            {L"MultiMedia\\PlayDeviceMac", PropertyKindString, PropertyValue(L""), 0x40000002, 0x8},
            {L"MultiMedia\\RecordingDeviceGUID", PropertyKindString, PropertyValue(L""), 0x40000002,
             0x8},
            {L"MultiMedia\\PlayDeviceGUID", PropertyKindString, PropertyValue(L""), 0x40000002,
             0x8},
            // Ours: the stand-in audio devices in place of the sound server's.
            {L"MultiMedia\\StandInAudioDevices", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            // Ours: the stand-in camera in place of the machine's.
            {L"MultiMedia\\StandInCamera", PropertyKindBool, PropertyValue(false), 0x40000002,
             0x10},
            // Ours: what the stand-in microphone plays.
            {L"MultiMedia\\StandInMicrophone", PropertyKindString, PropertyValue(L"tone:440"),
             0x40000002, 0x8},
            // Ours: what the stand-in computer sound plays.
            {L"MultiMedia\\StandInComputerSound", PropertyKindString, PropertyValue(L"tone:523"),
             0x40000002, 0x8},
            // Ours: where the stand-in speaker writes what it plays.
            {L"MultiMedia\\StandInSpeakerRecording", PropertyKindString, PropertyValue(L""),
             0x40000002, 0x8},
            // Ours: where the stand-in output queues write what they play.
            {L"MultiMedia\\StandInOutputRecording", PropertyKindString, PropertyValue(L""),
             0x40000002, 0x8},
            {L"ScreenSaverActive", PropertyKindBool, PropertyValue(false), 0x40000062, 0x10},
            {L"GrabExcludeWindowNrList", PropertyKindIntVector, PropertyValue(std::vector<int>()),
             0x80000000, 0x42},
            {L"ApplicationSelectionPID", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"ApplicationSelectionOriginX", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"ApplicationSelectionOriginY", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"Current_Monitor", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"CGSIDLabelContent", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"CGSBuddyOnlineState", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"CGSTrayState", PropertyKindInt, PropertyValue(0), 0x80000000, 0x2},
            {L"Username", PropertyKindString, PropertyValue(L""), 0x40000102, 0x8},
            {L"CM_LastConfigurationId", PropertyKindString, PropertyValue(L""), 0x40000102, 0x8},
            {L"CPH_DisplayName", PropertyKindString, PropertyValue(L""), 0x40000102, 0x8},
            {L"PreventRemovingAccountAssignment", PropertyKindBool, PropertyValue(false),
             0x20000002, 0x10},
            {L"Remote_RemoveWallpaper", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Remote_DisableGuiAnimations", PropertyKindBool, PropertyValue(true), 0x20000002,
             0x10},
            {L"Remote_RemoteCursor", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"ClipboardSync", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Remote_UseHooks", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Remote_UseAeroGlass", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Remote_BlackScreen", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"Remote_PopOutMonitors", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"AutorecordRemoteControl", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"ConfirmRecordingRemoteControl", PropertyKindBool, PropertyValue(true), 0x20000002,
             0x10},
            {L"Remote_UseVideoCodec", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"SendWindowsKeys", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"ClientTabs", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Pres_RemoveWallpaper", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Pres_DisableGuiAnimations", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Pres_UseHooks", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Pres_UseAeroGlass", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"AutorecordPresentation", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"ConfirmRecordingMeeting", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Pres_UseVideoCodec", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"Buddy_QuickPresEnabled", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"CachePasswords", PropertyKindBool, PropertyValue(true), 0x20000002, 0x10},
            {L"AccessControl\\AC_Client_Custom_DisableRemoteInputAtStart", PropertyKindBool,
             PropertyValue(false), 0x20000002, 0x10},
            {L"AccessControl\\AC_AllowOutgoingConnections", PropertyKindBool, PropertyValue(true),
             0x20000002, 0x10},
            {L"AccessControl\\AC_Pres_ChangeDir", PropertyKindBool, PropertyValue(true), 0x20000002,
             0x10},
            {L"AccessControl\\AC_Pres_Autostart", PropertyKindBool, PropertyValue(true), 0x20000002,
             0x10},
            {L"MsgBoxDontShow\\PasswordOnSessionEnd", PropertyKindBool, PropertyValue(true),
             0x20000002, 0x10},
            {L"MultiMedia\\RemoteAudioSendEnabled", PropertyKindBool, PropertyValue(false),
             0x20000002, 0x10},
            {L"MultiMedia\\RemoteAudioReceiveEnabled", PropertyKindBool, PropertyValue(true),
             0x20000002, 0x10},
            {L"ChangeDynamicPassword", PropertyKindBool, PropertyValue(false), 0x20000002, 0x10},
            {L"DeactivatedDynamicPassword", PropertyKindBool, PropertyValue(false), 0x20000002,
             0x10},
            {L"Remote_QualityMode", PropertyKindInt, PropertyValue(0), 0x20000002, 0x2},
            {L"Remote_Colors", PropertyKindInt, PropertyValue(8), 0x20000002, 0x2},
            {L"Remote_Compression", PropertyKindInt, PropertyValue(100), 0x20000002, 0x2},
            {L"Pres_QualityMode", PropertyKindInt, PropertyValue(1), 0x20000002, 0x2},
            {L"Pres_Colors", PropertyKindInt, PropertyValue(32), 0x20000002, 0x2},
            {L"Pres_Compression", PropertyKindInt, PropertyValue(90), 0x20000002, 0x2},
            {L"Pres_Monitor", PropertyKindInt, PropertyValue(0), 0x20000002, 0x2},
            {L"InactiveTime", PropertyKindInt, PropertyValue(0), 0x20000002, 0x2},
            {L"AudioConference_MainMode", PropertyKindInt, PropertyValue(2), 0x20000002, 0x2},
            {L"ConferenceSelection", PropertyKindInt, PropertyValue(1), 0x20000002, 0x2},
            {L"AccessControl\\AC_Client_AccessControlType", PropertyKindInt, PropertyValue(0),
             0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_FileTransferAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_RemoteControlAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_DisableRemoteImput", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_ControlRemoteKL", PropertyKindInt, PropertyValue(0),
             0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_AllowVPN", PropertyKindInt, PropertyValue(0),
             0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_AllowPartnerViewDesktop", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_ShareMyFiles", PropertyKindInt, PropertyValue(0),
             0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_ShareFilesWithMe", PropertyKindInt, PropertyValue(0),
             0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_AllowToPrintOnMyPrinters", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\AC_Client_Custom_AllowToPrintOnRemotePrinters", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_AccessControlType", PropertyKindInt, PropertyValue(0),
             0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_JoinAMeetingAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_ControlRemoteComputersAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_ControlThisComputersAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_RecordMeetingAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_ShareMyFilesAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"AccessControl\\Meeting_AC_Custom_ShareFilesWithMeAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_InteractionDefaultsType", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_ChatAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_VideoAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_AudioAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_WhiteboardAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_MarkerAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_SeeAllParticipantsAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"InteractionDefaults\\Meeting_ID_Custom_ShareFilesAccess", PropertyKindInt,
             PropertyValue(0), 0x20000002, 0x2},
            {L"Pres_PointerTimeout", PropertyKindInt, PropertyValue(4000), 0x10000022, 0x2},
            {L"BuddyNotificationTimeout", PropertyKindInt, PropertyValue(7000), 0x10000022, 0x2},
            {L"BuddyNotificationThreshold", PropertyKindInt, PropertyValue(15000), 0x10000022, 0x2},
            {L"BuddyTimeUntilIdle", PropertyKindInt, PropertyValue(300), 0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioSilenceThreshold", PropertyKindInt, PropertyValue(10000),
             0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioCloseThreshold", PropertyKindInt, PropertyValue(50),
             0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioOpenThreshold", PropertyKindInt, PropertyValue(40),
             0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioAttack", PropertyKindInt, PropertyValue(60), 0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioReleaseTime", PropertyKindInt, PropertyValue(1000),
             0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioGateSeDistance", PropertyKindInt, PropertyValue(7),
             0x10000022, 0x2},
            {L"MultiMedia\\RemoteAudioAttenuation", PropertyKindInt, PropertyValue(90), 0x10000022,
             0x2},
            {L"ConsoleUrlPrefix", PropertyKindInt, PropertyValue(0), 0x10000022, 0x2},
            {L"MaxCacheSize", PropertyKindInt, PropertyValue(536870912), 0x10000022, 0x2},
            {L"PresentationPassword", PropertyKindString, PropertyValue(L""), 0x20000002,
             0x108},  // a clear-text password: kept encrypted
            {L"CustomInvitationSubject", PropertyKindString, PropertyValue(L""), 0x20000002, 0x8},
            {L"CustomInvitationSubjectP", PropertyKindString, PropertyValue(L""), 0x20000002, 0x8},
            {L"CustomInvitationText", PropertyKindString, PropertyValue(L""), 0x20000002, 0x8},
            {L"CustomInvitationTextP", PropertyKindString, PropertyValue(L""), 0x20000002, 0x8},
            {L"CustomConferenceText", PropertyKindString, PropertyValue(L""), 0x20000002, 0x8},
            {L"Buddy_OnlyPartnersSeeMeAndSendMessages", PropertyKindBool, PropertyValue(false),
             0x40000000, 0x10},
            {L"Custom_UseHooks", PropertyKindBool, PropertyValue(true), 0x40000000, 0x10},
            {L"Custom_UseAeroGlass", PropertyKindBool, PropertyValue(false), 0x40000000, 0x10},
            {L"Custom_DisableGuiAnimations", PropertyKindBool, PropertyValue(true), 0x40000000,
             0x10},
            {L"Buddy_QuickPresExclusions", PropertyKindStringVector,
             PropertyValue(std::vector<std::wstring>()), 0x40000002, 0x48},
            {L"FT_Start_Directories", PropertyKindStringVector,
             PropertyValue(std::vector<std::wstring>()), 0x40000002, 0x48},
            {L"Last_Account_Connections", PropertyKindStringVector,
             PropertyValue(std::vector<std::wstring>()), 0x40000002, 0x48},
            {L"BuddyLoginName", PropertyKindString, PropertyValue(L""), 0x40000602, 0x8},
            {L"BuddyLoginPWAES", PropertyKindString, PropertyValue(L""), 0x40000602, 0x88},
            {L"BuddyLoginTokenAES", PropertyKindString, PropertyValue(L""), 0x40000602, 0x88},
            {L"BuddyLoginTokenSecretAES", PropertyKindString, PropertyValue(L""), 0x40000602, 0x88},
            {L"BuddyLoginTokenID", PropertyKindInt, PropertyValue(0), 0x40000602, 0x2},
            {L"BuddyDisplayName", PropertyKindString, PropertyValue(L""), 0x40000660, 0x8},
            {L"BuddyGrantQuickAccessByDefault", PropertyKindBool, PropertyValue(true), 0x10000002,
             0x10},
            {L"Permissions\\Partner\\Deny_Video", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"Permissions\\Partner\\Deny_Audio", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"Permissions\\Partner\\Deny_Chat", PropertyKindBool, PropertyValue(false), 0x10000002,
             0x10},
            {L"Permissions\\Partner\\Deny_Conference", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"Permissions\\Partner\\Deny_Arrow", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"MultiMedia\\AudioAEC", PropertyKindBool, PropertyValue(true), 0x10000002, 0x10},
            {L"MultiMedia\\AudioNS", PropertyKindBool, PropertyValue(true), 0x10000002, 0x10},
            {L"MultiMedia\\AudioAGC", PropertyKindBool, PropertyValue(true), 0x10000002, 0x10},
            {L"MultiMedia\\AudioGainBounder", PropertyKindBool, PropertyValue(true), 0x10000002,
             0x10},
            {L"MultiMedia\\AudioDisableDMO", PropertyKindBool, PropertyValue(false), 0x10000002,
             0x10},
            {L"MultiMedia\\AudioNoisegateActive", PropertyKindBool, PropertyValue(true), 0x10000002,
             0x10},
            {L"MultiMedia\\AudioJBBehaviourLogging", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"MultiMedia\\AudioJBModeFewDrops", PropertyKindBool, PropertyValue(false), 0x10000002,
             0x10},
            {L"MultiMedia\\AudioGainObserverEnabled", PropertyKindBool, PropertyValue(true),
             0x10000002, 0x10},
            {L"MultiMedia\\AudioVoiceReceiverEnabled", PropertyKindBool, PropertyValue(true),
             0x10000002, 0x10},
            {L"MultiMedia\\AudioVoiceSenderEnabled", PropertyKindBool, PropertyValue(true),
             0x10000002, 0x10},
            {L"MultiMedia\\AudioPlaybackSenderAudio", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"MultiMedia\\AudioCaptureReceiverAudio", PropertyKindBool, PropertyValue(false),
             0x10000002, 0x10},
            {L"BuddyLoginState", PropertyKindBool, PropertyValue(false), 0x80000000, 0x10},
            {L"SessionStateChangedOnPresenterChange", PropertyKindBool, PropertyValue(false),
             0x80000000, 0x10},
            {L"CGSHideRemoteControlConnectionButton", PropertyKindBool, PropertyValue(false),
             0x80000000, 0x10},
            {L"CGSHideMeetingConnectionButton", PropertyKindBool, PropertyValue(false), 0x80000000,
             0x10},
            {L"CGSIsConnecting", PropertyKindBool, PropertyValue(false), 0x80000000, 0x10},
            {L"CGSSpontMeetingButtonShown", PropertyKindBool, PropertyValue(true), 0x80000000,
             0x10},
            {L"CGSSpontMeetingButtonEnabled", PropertyKindBool, PropertyValue(true), 0x80000000,
             0x10},
            {L"FileShare_LastAlwaysDoSelection", PropertyKindBool, PropertyValue(false), 0x40000660,
             0x10},
            {L"MultiMedia\\AudioCodec", PropertyKindInt, PropertyValue(1), 0x10000002, 0x2},
            {L"MultiMedia\\AudioPlaybackBuffers", PropertyKindInt, PropertyValue(6), 0x10000002,
             0x2},
            {L"MultiMedia\\AudioJitterBufferPackets", PropertyKindInt, PropertyValue(1), 0x10000002,
             0x2},
            {L"MultiMedia\\AudioJitterBufferMaxBuffering", PropertyKindInt, PropertyValue(4),
             0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxBitrate", PropertyKindInt, PropertyValue(2048), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxVbr", PropertyKindInt, PropertyValue(1), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxCmplx", PropertyKindInt, PropertyValue(4), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxQual", PropertyKindInt, PropertyValue(5), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxVad", PropertyKindInt, PropertyValue(1), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxDtx", PropertyKindInt, PropertyValue(1), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxFpp", PropertyKindInt, PropertyValue(4), 0x10000002, 0x2},
            {L"MultiMedia\\AudioSpxAECTailLength", PropertyKindInt, PropertyValue(10), 0x10000002,
             0x2},
            {L"MultiMedia\\AudioAGCMaxGain", PropertyKindInt, PropertyValue(15), 0x10000002, 0x2},
            {L"MultiMedia\\AudioAGCMicOffset", PropertyKindInt, PropertyValue(-2), 0x10000002, 0x2},
            {L"MultiMedia\\AudioAESIterations", PropertyKindInt, PropertyValue(0), 0x10000002, 0x2},
            {L"MultiMedia\\AudioOpusPacketSize", PropertyKindInt, PropertyValue(20), 0x10000002,
             0x2},
            {L"MultiMedia\\AudioCodecMaxBitrate", PropertyKindInt, PropertyValue(30000), 0x10000002,
             0x2},
            {L"MultiMedia\\AudioNoisegateLogging", PropertyKindInt, PropertyValue(0), 0x10000002,
             0x2},
            {L"MultiMedia\\AudioJitterLoggingMode", PropertyKindInt, PropertyValue(0), 0x10000002,
             0x2},
            {L"MultiMedia\\VideoCodec", PropertyKindInt, PropertyValue(4), 0x10000002, 0x2},
            {L"MultiMedia\\VideoFramesAhead", PropertyKindInt, PropertyValue(6), 0x10000002, 0x2},
            {L"MultiMedia\\VideoTheoraQuality", PropertyKindInt, PropertyValue(32), 0x10000002,
             0x2},
            {L"MultiMedia\\VideoEncodeCPU_MAX", PropertyKindInt, PropertyValue(500), 0x10000002,
             0x2},
            {L"MultiMedia\\VideoEncodeCPU_MIN", PropertyKindInt, PropertyValue(300), 0x10000002,
             0x2},
            {L"MultiMedia\\LQVideoEncodeFPS_MAX", PropertyKindInt, PropertyValue(12), 0x10000002,
             0x2},
            {L"LockRemoteComputer", PropertyKindInt, PropertyValue(2), 0x10000002, 0x2},
            {L"MultiMedia\\RemoteAudioMuteSystemSound", PropertyKindBool, PropertyValue(true),
             0x10000022, 0x10},
            {L"MultiMedia\\RemoteAudioAutoThreshold", PropertyKindBool, PropertyValue(true),
             0x10000022, 0x10},
            {L"MultiMedia\\RemoteAudioBypassGate", PropertyKindBool, PropertyValue(false),
             0x10000022, 0x10},
            {L"CloudStorageTestWebservice", PropertyKindBool, PropertyValue(false), 0x10000022,
             0x10},
            {L"UseLocalCursor", PropertyKindBool, PropertyValue(false), 0x10000022, 0x10},
            {L"MultiMedia\\RemoteAudioHoldTime", PropertyKindInt, PropertyValue(1500), 0x80000022,
             0x2},
            {L"Current_Session_State", PropertyKindInt, PropertyValue(3), 0x40000000, 0x2},
            {L"Tile_Size", PropertyKindInt, PropertyValue(128), 0x10000600, 0x2},
            {L"Server_Frames_Ahead", PropertyKindInt, PropertyValue(5), 0x10000600, 0x2},
            {L"Use_Interlacing", PropertyKindBool, PropertyValue(true), 0x10000600, 0x10},
            {L"LimitSendAheadByBandwidth", PropertyKindInt, PropertyValue(1000), 0x10000222, 0x2},
            {L"DelayedUpdateBandwidthLimit", PropertyKindInt, PropertyValue(500), 0x10000222, 0x2},
            {L"DelayedUpdateBigUpdate", PropertyKindInt, PropertyValue(33), 0x10000222, 0x2},
            {L"DelayedUpdateVerySmallUpdate", PropertyKindInt, PropertyValue(10), 0x10000222, 0x2},
            {L"VP8_Threads", PropertyKindInt, PropertyValue(0), 0x10000222, 0x2},
            {L"VP8_MaxBitRate", PropertyKindInt, PropertyValue(4000), 0x10000222, 0x2},
            {L"VP8_MinBitRate", PropertyKindInt, PropertyValue(1000), 0x10000222, 0x2},
            {L"CM_PartnerAccountID", PropertyKindInt, PropertyValue(0), 0x80000660, 0x2},
            {L"CM_PartnerTokenId", PropertyKindInt, PropertyValue(0), 0x80000660, 0x2},
            {L"CM_PartnerToken", PropertyKindString, PropertyValue(L""), 0x80000660, 0x8},
            {L"CM_PartnerGroupName", PropertyKindString, PropertyValue(L""), 0x80000660, 0x8},
            {L"CM_PartnerInstantSupportGroupName", PropertyKindString, PropertyValue(L""),
             0x80000660, 0x8},
            {L"CPH_LastInstantSupportSessionId", PropertyKindInt, PropertyValue(0), 0x40000102,
             0x2},
            {L"CM_SupportcaseLastDeleted", PropertyKindIntVector, PropertyValue(std::vector<int>()),
             0x40000602, 0x42},
            {L"CPH_ChatInitAllowed", PropertyKindBool, PropertyValue(false), 0x80000660, 0x10},
            {L"PresentationRunning", PropertyKindBool, PropertyValue(false), 0x80000062, 0x10},
            {L"Meeting_UserName", PropertyKindString, PropertyValue(L""), 0x40001102, 0x8},
            {L"ParticipantNominatedAsPresenter", PropertyKindInt64, PropertyValue(std::int64_t{0}),
             0x80000000, 0x4},
            {L"ParticipantStartedDirectionChange", PropertyKindInt64,
             PropertyValue(std::int64_t{0}), 0x80000000, 0x4},
            {L"CGSComplexStatus", PropertyKindStringVector,
             PropertyValue(std::vector<std::wstring>()), 0x80000000, 0x48},
            {L"PolicyDisableLockWorkstation", PropertyKindBool, PropertyValue(false), 0x80000060,
             0x10},
        };
        for (const std::wstring& key : ServerMessageKeys())
        {
            table.push_back(
                {key.c_str(), PropertyKindBool, PropertyValue(false), 0x40000002, 0x10});
        }
        return table;
    }();
    return rows;
}

class UserSettingsKeysTest : public ::testing::Test
{
protected:
    kltest::SettingsTestHome m_home;
};

TEST_F(UserSettingsKeysTest, EveryKeyHasItsKindDefaultAndFlags)
{
    kltest::TestUserSettings settings;
    // + the choices of the stand-in audio devices and camera, and the
    // stand-in microphone, speaker, computer sound and output
    ASSERT_EQ(KeyTable().size(), 253u + 44u + 6u);
    for (const KeyRow& row : KeyTable())
    {
        SCOPED_TRACE(WStringToUtf8(row.key));
        ASSERT_TRUE(settings.IsPropertyRegistered(row.key));
        EXPECT_EQ(settings.GetPropertyFlags(row.key), PropertyFlags(row.attributes, row.valueType))
            << std::hex << settings.GetPropertyFlags(row.key).attributes << " "
            << settings.GetPropertyFlags(row.key).valueType;
        EXPECT_EQ(row.defaultValue.Kind(), row.kind);
        EXPECT_EQ(settings.GetDefaultValue(row.key), row.defaultValue);
        EXPECT_EQ(settings.GetPropertyValue(row.key), row.defaultValue);
    }
}

TEST_F(UserSettingsKeysTest, NoKeyIsRegisteredBeyondTheTableAndTheBase)
{
    kltest::TestUserSettings settings;
    UserSettingsBase base(kUserSettingsKind, {});
    std::set<std::wstring> expected;
    for (const KeyRow& row : KeyTable())
    {
        EXPECT_TRUE(expected.insert(row.key).second) << "twice: " << WStringToUtf8(row.key);
    }
    base.ForEachProperty([&](const std::wstring& key, const std::shared_ptr<PropertyEntry>&,
                             const PropertyValue&) { expected.insert(key); },
                         false);
    std::set<std::wstring> registered;
    settings.ForEachProperty([&](const std::wstring& key, const std::shared_ptr<PropertyEntry>&,
                                 const PropertyValue&) { registered.insert(key); },
                             false);
    for (const std::wstring& key : registered)
    {
        EXPECT_EQ(expected.count(key), 1u) << "not in the table: " << WStringToUtf8(key);
    }
    EXPECT_EQ(registered.size(), expected.size());
    for (const wchar_t* unregistered :
         {UserSettingsKeys::DeactivateSessionRecorderAndPlayer,
          UserSettingsKeys::AccessControl_AC_Pres_Allow_Presentations,
          UserSettingsKeys::AccessControl_AC_Pres_Allow_Partner_Input})
    {
        // The user settings add none of these; the client settings base may hold one.
        EXPECT_EQ(settings.IsPropertyRegistered(unregistered),
                  base.IsPropertyRegistered(unregistered))
            << WStringToUtf8(unregistered);
    }
}

TEST_F(UserSettingsKeysTest, ComputedDefaultsFollowTheEditionAndThePresentationKeys)
{
    SetEdition(4);
    {
        kltest::TestUserSettings unattended;
        EXPECT_FALSE(unattended.GetBool(UserSettingsKeys::MsgBoxDontShow_PasswordOnSessionEnd));
    }
    SetEdition(2);
    kltest::TestUserSettings settings;
    EXPECT_TRUE(settings.GetBool(UserSettingsKeys::MsgBoxDontShow_PasswordOnSessionEnd));
    EXPECT_EQ(settings.GetDefaultValue(UserSettingsKeys::Custom_UseAeroGlass),
              settings.GetDefaultValue(UserSettingsKeys::Pres_UseAeroGlass));
    EXPECT_EQ(settings.GetDefaultValue(UserSettingsKeys::Custom_DisableGuiAnimations),
              settings.GetDefaultValue(UserSettingsKeys::Pres_DisableGuiAnimations));
}

}  // namespace
}  // namespace klshared
