#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klhelper
{
class Settings;
}

namespace klshared
{

class UserSettings;

// The names of the per-user settings: storage keys, keys of the settings
// command and names of the user-defaults layer. A backslash groups keys into
// nested dictionaries of the preference file.
namespace UserSettingsKeys
{
constexpr const wchar_t* SessionPasswordData = L"SessionPasswordData";
constexpr const wchar_t* SessionPasswordText = L"SessionPasswordText";
constexpr const wchar_t* LastSelectedTab = L"LastSelectedTab";
constexpr const wchar_t* PreferredMode = L"PreferredMode";
constexpr const wchar_t* ClientWindow_Mode = L"ClientWindow_Mode";
constexpr const wchar_t* ClientScaling_Mode = L"ClientScaling_Mode";
constexpr const wchar_t* ClientScaling_Percent = L"ClientScaling_Percent";
constexpr const wchar_t* ClientDpiScaling_Mode = L"ClientDpiScaling_Mode";
constexpr const wchar_t* MeetingMode = L"MeetingMode";
constexpr const wchar_t* Buddy_QuickPresExclusions_Version = L"Buddy_QuickPresExclusions_Version";
constexpr const wchar_t* Buddy_QuickPresPosition = L"Buddy_QuickPresPosition";
constexpr const wchar_t* BuddyLoginFlags = L"BuddyLoginFlags";
constexpr const wchar_t* ClientControlDontShowAgainButton = L"ClientControlDontShowAgainButton";
constexpr const wchar_t* Last_Tel_Conf_Country = L"Last_Tel_Conf_Country";
constexpr const wchar_t* MultiMedia_AudioAGCTarget = L"MultiMedia\\AudioAGCTarget";
constexpr const wchar_t* MultiMedia_RemoteVideoQuality = L"MultiMedia\\RemoteVideoQuality";
constexpr const wchar_t* MultiMedia_RecordingVolumeV3 = L"MultiMedia\\RecordingVolumeV3";
constexpr const wchar_t* MultiMedia_PlaybackVolumeV3 = L"MultiMedia\\PlaybackVolumeV3";
constexpr const wchar_t* MultiMedia_NoiseGateThresholdV3 = L"MultiMedia\\NoiseGateThresholdV3";
constexpr const wchar_t* MultiMedia_MinNoiseGateThreshold = L"MultiMedia\\MinNoiseGateThreshold";
constexpr const wchar_t* MRU = L"MRU";
constexpr const wchar_t* MRU_Meeting = L"MRU_Meeting";
constexpr const wchar_t* MRU_Complete = L"MRU_Complete";
constexpr const wchar_t* HostInfoDialog = L"HostInfoDialog";
constexpr const wchar_t* WallpapersReplaced = L"WallpapersReplaced";
constexpr const wchar_t* KeyboardSendKeyCombinations = L"KeyboardSendKeyCombinations";
constexpr const wchar_t* ClipboardSyncExtended = L"ClipboardSyncExtended";
constexpr const wchar_t* ClipboardSyncPrefill = L"ClipboardSyncPrefill";
constexpr const wchar_t* Pres_PresentNewApps = L"Pres_PresentNewApps";
constexpr const wchar_t* VideoConfOnly = L"VideoConfOnly";
constexpr const wchar_t* VC_ShareVideo = L"VC_ShareVideo";
constexpr const wchar_t* Buddy_ShowPartnerListOnStartup = L"Buddy_ShowPartnerListOnStartup";
constexpr const wchar_t* Buddy_HideOnlineStateOfKL = L"Buddy_HideOnlineStateOfKL";
constexpr const wchar_t* BuddyCommentSessionEmbedded = L"BuddyCommentSessionEmbedded";
constexpr const wchar_t* Buddy_QuickPresGrantAccess = L"Buddy_QuickPresGrantAccess";
constexpr const wchar_t* ShowInfo = L"ShowInfo";
constexpr const wchar_t* MsgBoxDontShow_BuddyAddSystem = L"MsgBoxDontShow\\BuddyAddSystem";
// Followed by the decimal ID of a server message (1 to 44).
constexpr const wchar_t* MsgBoxDontShow_ServerMessagePrefix = L"MsgBoxDontShow\\ML";
constexpr int kFirstServerMessageID = 1;
constexpr int kLastServerMessageID = 44;
constexpr const wchar_t* MsgBoxDontShow_BuddyAddRemotebuddy =
    L"MsgBoxDontShow\\BuddyAddRemotebuddy";
constexpr const wchar_t* MsgBoxDontShow_BuddyAddToBlacklist =
    L"MsgBoxDontShow\\BuddyAddToBlacklist";
constexpr const wchar_t* MsgBoxDontShow_BuddyRegisterAccount =
    L"MsgBoxDontShow\\BuddyRegisterAccount";
constexpr const wchar_t* MsgBoxDontShow_WantToReconnect = L"MsgBoxDontShow\\WantToReconnect";
constexpr const wchar_t* MsgBoxDontShow_CloseClientControl = L"MsgBoxDontShow\\CloseClientControl";
constexpr const wchar_t* MsgBoxDontShow_KeyInfoDialog = L"MsgBoxDontShow\\KeyInfoDialog";
constexpr const wchar_t* MsgBoxDontShow_MonitorSwitch = L"MsgBoxDontShow\\MonitorSwitch";
constexpr const wchar_t* Is_Not_First_Run_Without_Connection =
    L"Is_Not_First_Run_Without_Connection";
constexpr const wchar_t* Is_Not_Running_Test_Connection = L"Is_Not_Running_Test_Connection";
constexpr const wchar_t* MultiMedia_AudioAutoNoisegate = L"MultiMedia\\AudioAutoNoisegate";
constexpr const wchar_t* ForceMailTo = L"ForceMailTo";
constexpr const wchar_t* Wallpapers = L"Wallpapers";
constexpr const wchar_t* SessionRecorderDirectory = L"SessionRecorderDirectory";
constexpr const wchar_t* FB_Download_Directory = L"FB_Download_Directory";
constexpr const wchar_t* MultiMedia_VideoSrc_Mac = L"MultiMedia\\VideoSrc\\Mac";
constexpr const wchar_t* MultiMedia_RecordingDeviceMac = L"MultiMedia\\RecordingDeviceMac";
constexpr const wchar_t* MultiMedia_PlayDeviceMac = L"MultiMedia\\PlayDeviceMac";
constexpr const wchar_t* MultiMedia_RecordingDeviceGUID = L"MultiMedia\\RecordingDeviceGUID";
constexpr const wchar_t* MultiMedia_PlayDeviceGUID = L"MultiMedia\\PlayDeviceGUID";
// Ours: the stand-in microphone, speaker and computer sound in place of the
// sound server's devices, from the next start (a machine without a sound
// server uses them anyway).
constexpr const wchar_t* MultiMedia_StandInAudioDevices = L"MultiMedia\\StandInAudioDevices";
// Ours: the stand-in camera in place of the machine's cameras, from the
// next start (a machine without a camera uses it anyway).
constexpr const wchar_t* MultiMedia_StandInCamera = L"MultiMedia\\StandInCamera";
// What the stand-in microphone plays: "tone:<Hz>" or a 16-kHz WAV file's path.
constexpr const wchar_t* MultiMedia_StandInMicrophone = L"MultiMedia\\StandInMicrophone";
// Ours: what the stand-in computer sound plays ("tone:<Hz>", "paused" or a
// 48000-Hz WAV file).
constexpr const wchar_t* MultiMedia_StandInComputerSound = L"MultiMedia\\StandInComputerSound";
// Where the stand-in speaker writes what it plays as a WAV file while it
// plays; empty (the default) writes nothing.
constexpr const wchar_t* MultiMedia_StandInSpeakerRecording =
    L"MultiMedia\\StandInSpeakerRecording";
// Ours: where the stand-in output queues (the computer sound's and the
// other players') write what they play as a WAV file; empty (the default)
// writes nothing.
constexpr const wchar_t* MultiMedia_StandInOutputRecording = L"MultiMedia\\StandInOutputRecording";
constexpr const wchar_t* ScreenSaverActive = L"ScreenSaverActive";
constexpr const wchar_t* GrabExcludeWindowNrList = L"GrabExcludeWindowNrList";
constexpr const wchar_t* ApplicationSelectionPID = L"ApplicationSelectionPID";
constexpr const wchar_t* ApplicationSelectionOriginX = L"ApplicationSelectionOriginX";
constexpr const wchar_t* ApplicationSelectionOriginY = L"ApplicationSelectionOriginY";
constexpr const wchar_t* Current_Monitor = L"Current_Monitor";
constexpr const wchar_t* CGSIDLabelContent = L"CGSIDLabelContent";
constexpr const wchar_t* CGSBuddyOnlineState = L"CGSBuddyOnlineState";
constexpr const wchar_t* CGSTrayState = L"CGSTrayState";
constexpr const wchar_t* Username = L"Username";
constexpr const wchar_t* CM_LastConfigurationId = L"CM_LastConfigurationId";
constexpr const wchar_t* CPH_DisplayName = L"CPH_DisplayName";
constexpr const wchar_t* PreventRemovingAccountAssignment = L"PreventRemovingAccountAssignment";
constexpr const wchar_t* Remote_RemoveWallpaper = L"Remote_RemoveWallpaper";
constexpr const wchar_t* Remote_DisableGuiAnimations = L"Remote_DisableGuiAnimations";
constexpr const wchar_t* Remote_RemoteCursor = L"Remote_RemoteCursor";
constexpr const wchar_t* ClipboardSync = L"ClipboardSync";
constexpr const wchar_t* Remote_UseHooks = L"Remote_UseHooks";
constexpr const wchar_t* Remote_UseAeroGlass = L"Remote_UseAeroGlass";
constexpr const wchar_t* Remote_BlackScreen = L"Remote_BlackScreen";
constexpr const wchar_t* Remote_PopOutMonitors = L"Remote_PopOutMonitors";
constexpr const wchar_t* AutorecordRemoteControl = L"AutorecordRemoteControl";
constexpr const wchar_t* ConfirmRecordingRemoteControl = L"ConfirmRecordingRemoteControl";
constexpr const wchar_t* Remote_UseVideoCodec = L"Remote_UseVideoCodec";
constexpr const wchar_t* SendWindowsKeys = L"SendWindowsKeys";
constexpr const wchar_t* ClientTabs = L"ClientTabs";
constexpr const wchar_t* Pres_RemoveWallpaper = L"Pres_RemoveWallpaper";
constexpr const wchar_t* Pres_DisableGuiAnimations = L"Pres_DisableGuiAnimations";
constexpr const wchar_t* Pres_UseHooks = L"Pres_UseHooks";
constexpr const wchar_t* Pres_UseAeroGlass = L"Pres_UseAeroGlass";
constexpr const wchar_t* AutorecordPresentation = L"AutorecordPresentation";
constexpr const wchar_t* ConfirmRecordingMeeting = L"ConfirmRecordingMeeting";
constexpr const wchar_t* Pres_UseVideoCodec = L"Pres_UseVideoCodec";
constexpr const wchar_t* Buddy_QuickPresEnabled = L"Buddy_QuickPresEnabled";
constexpr const wchar_t* CachePasswords = L"CachePasswords";
constexpr const wchar_t* AccessControl_AC_Client_Custom_DisableRemoteInputAtStart =
    L"AccessControl\\AC_Client_Custom_DisableRemoteInputAtStart";
constexpr const wchar_t* AccessControl_AC_AllowOutgoingConnections =
    L"AccessControl\\AC_AllowOutgoingConnections";
constexpr const wchar_t* AccessControl_AC_Pres_ChangeDir = L"AccessControl\\AC_Pres_ChangeDir";
constexpr const wchar_t* AccessControl_AC_Pres_Autostart = L"AccessControl\\AC_Pres_Autostart";
constexpr const wchar_t* MsgBoxDontShow_PasswordOnSessionEnd =
    L"MsgBoxDontShow\\PasswordOnSessionEnd";
constexpr const wchar_t* MultiMedia_RemoteAudioSendEnabled = L"MultiMedia\\RemoteAudioSendEnabled";
constexpr const wchar_t* MultiMedia_RemoteAudioReceiveEnabled =
    L"MultiMedia\\RemoteAudioReceiveEnabled";
constexpr const wchar_t* ChangeDynamicPassword = L"ChangeDynamicPassword";
constexpr const wchar_t* DeactivatedDynamicPassword = L"DeactivatedDynamicPassword";
constexpr const wchar_t* Remote_QualityMode = L"Remote_QualityMode";
constexpr const wchar_t* Remote_Colors = L"Remote_Colors";
constexpr const wchar_t* Remote_Compression = L"Remote_Compression";
constexpr const wchar_t* Pres_QualityMode = L"Pres_QualityMode";
constexpr const wchar_t* Pres_Colors = L"Pres_Colors";
constexpr const wchar_t* Pres_Compression = L"Pres_Compression";
constexpr const wchar_t* Pres_Monitor = L"Pres_Monitor";
constexpr const wchar_t* InactiveTime = L"InactiveTime";
constexpr const wchar_t* AudioConference_MainMode = L"AudioConference_MainMode";
constexpr const wchar_t* ConferenceSelection = L"ConferenceSelection";
constexpr const wchar_t* AccessControl_AC_Client_AccessControlType =
    L"AccessControl\\AC_Client_AccessControlType";
constexpr const wchar_t* AccessControl_AC_Client_Custom_FileTransferAccess =
    L"AccessControl\\AC_Client_Custom_FileTransferAccess";
constexpr const wchar_t* AccessControl_AC_Client_Custom_RemoteControlAccess =
    L"AccessControl\\AC_Client_Custom_RemoteControlAccess";
constexpr const wchar_t* AccessControl_AC_Client_Custom_DisableRemoteImput =
    L"AccessControl\\AC_Client_Custom_DisableRemoteImput";
constexpr const wchar_t* AccessControl_AC_Client_Custom_ControlRemoteKL =
    L"AccessControl\\AC_Client_Custom_ControlRemoteKL";
constexpr const wchar_t* AccessControl_AC_Client_Custom_AllowVPN =
    L"AccessControl\\AC_Client_Custom_AllowVPN";
constexpr const wchar_t* AccessControl_AC_Client_Custom_AllowPartnerViewDesktop =
    L"AccessControl\\AC_Client_Custom_AllowPartnerViewDesktop";
constexpr const wchar_t* AccessControl_AC_Client_Custom_ShareMyFiles =
    L"AccessControl\\AC_Client_Custom_ShareMyFiles";
constexpr const wchar_t* AccessControl_AC_Client_Custom_ShareFilesWithMe =
    L"AccessControl\\AC_Client_Custom_ShareFilesWithMe";
constexpr const wchar_t* AccessControl_AC_Client_Custom_AllowToPrintOnMyPrinters =
    L"AccessControl\\AC_Client_Custom_AllowToPrintOnMyPrinters";
constexpr const wchar_t* AccessControl_AC_Client_Custom_AllowToPrintOnRemotePrinters =
    L"AccessControl\\AC_Client_Custom_AllowToPrintOnRemotePrinters";
constexpr const wchar_t* AccessControl_Meeting_AC_AccessControlType =
    L"AccessControl\\Meeting_AC_AccessControlType";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_HostAMeetingAccess =
    L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_JoinAMeetingAccess =
    L"AccessControl\\Meeting_AC_Custom_JoinAMeetingAccess";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_ControlRemoteComputersAccess =
    L"AccessControl\\Meeting_AC_Custom_ControlRemoteComputersAccess";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_ControlThisComputersAccess =
    L"AccessControl\\Meeting_AC_Custom_ControlThisComputersAccess";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_RecordMeetingAccess =
    L"AccessControl\\Meeting_AC_Custom_RecordMeetingAccess";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_ShareMyFilesAccess =
    L"AccessControl\\Meeting_AC_Custom_ShareMyFilesAccess";
constexpr const wchar_t* AccessControl_Meeting_AC_Custom_ShareFilesWithMeAccess =
    L"AccessControl\\Meeting_AC_Custom_ShareFilesWithMeAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_InteractionDefaultsType =
    L"InteractionDefaults\\Meeting_ID_InteractionDefaultsType";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_ChatAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_ChatAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_VideoAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_VideoAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_AudioAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_AudioAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_WhiteboardAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_WhiteboardAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_MarkerAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_MarkerAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_SeeAllParticipantsAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_SeeAllParticipantsAccess";
constexpr const wchar_t* InteractionDefaults_Meeting_ID_Custom_ShareFilesAccess =
    L"InteractionDefaults\\Meeting_ID_Custom_ShareFilesAccess";
constexpr const wchar_t* Pres_PointerTimeout = L"Pres_PointerTimeout";
constexpr const wchar_t* BuddyNotificationTimeout = L"BuddyNotificationTimeout";
constexpr const wchar_t* BuddyNotificationThreshold = L"BuddyNotificationThreshold";
constexpr const wchar_t* BuddyTimeUntilIdle = L"BuddyTimeUntilIdle";
constexpr const wchar_t* MultiMedia_RemoteAudioSilenceThreshold =
    L"MultiMedia\\RemoteAudioSilenceThreshold";
constexpr const wchar_t* MultiMedia_RemoteAudioCloseThreshold =
    L"MultiMedia\\RemoteAudioCloseThreshold";
constexpr const wchar_t* MultiMedia_RemoteAudioOpenThreshold =
    L"MultiMedia\\RemoteAudioOpenThreshold";
constexpr const wchar_t* MultiMedia_RemoteAudioAttack = L"MultiMedia\\RemoteAudioAttack";
constexpr const wchar_t* MultiMedia_RemoteAudioReleaseTime = L"MultiMedia\\RemoteAudioReleaseTime";
constexpr const wchar_t* MultiMedia_RemoteAudioGateSeDistance =
    L"MultiMedia\\RemoteAudioGateSeDistance";
constexpr const wchar_t* MultiMedia_RemoteAudioAttenuation = L"MultiMedia\\RemoteAudioAttenuation";
constexpr const wchar_t* ConsoleUrlPrefix = L"ConsoleUrlPrefix";
constexpr const wchar_t* MaxCacheSize = L"MaxCacheSize";
constexpr const wchar_t* PresentationPassword = L"PresentationPassword";
constexpr const wchar_t* CustomInvitationSubject = L"CustomInvitationSubject";
constexpr const wchar_t* CustomInvitationSubjectP = L"CustomInvitationSubjectP";
constexpr const wchar_t* CustomInvitationText = L"CustomInvitationText";
constexpr const wchar_t* CustomInvitationTextP = L"CustomInvitationTextP";
constexpr const wchar_t* CustomConferenceText = L"CustomConferenceText";
constexpr const wchar_t* Buddy_OnlyPartnersSeeMeAndSendMessages =
    L"Buddy_OnlyPartnersSeeMeAndSendMessages";
constexpr const wchar_t* Custom_UseHooks = L"Custom_UseHooks";
constexpr const wchar_t* Custom_UseAeroGlass = L"Custom_UseAeroGlass";
constexpr const wchar_t* Custom_DisableGuiAnimations = L"Custom_DisableGuiAnimations";
constexpr const wchar_t* Buddy_QuickPresExclusions = L"Buddy_QuickPresExclusions";
constexpr const wchar_t* FT_Start_Directories = L"FT_Start_Directories";
constexpr const wchar_t* Last_Account_Connections = L"Last_Account_Connections";
constexpr const wchar_t* BuddyLoginName = L"BuddyLoginName";
constexpr const wchar_t* BuddyLoginPWAES = L"BuddyLoginPWAES";
constexpr const wchar_t* BuddyLoginTokenAES = L"BuddyLoginTokenAES";
constexpr const wchar_t* BuddyLoginTokenSecretAES = L"BuddyLoginTokenSecretAES";
constexpr const wchar_t* BuddyLoginTokenID = L"BuddyLoginTokenID";
constexpr const wchar_t* BuddyDisplayName = L"BuddyDisplayName";
constexpr const wchar_t* BuddyGrantQuickAccessByDefault = L"BuddyGrantQuickAccessByDefault";
constexpr const wchar_t* Permissions_Partner_Deny_Video = L"Permissions\\Partner\\Deny_Video";
constexpr const wchar_t* Permissions_Partner_Deny_Audio = L"Permissions\\Partner\\Deny_Audio";
constexpr const wchar_t* Permissions_Partner_Deny_Chat = L"Permissions\\Partner\\Deny_Chat";
constexpr const wchar_t* Permissions_Partner_Deny_Conference =
    L"Permissions\\Partner\\Deny_Conference";
constexpr const wchar_t* Permissions_Partner_Deny_Arrow = L"Permissions\\Partner\\Deny_Arrow";
constexpr const wchar_t* MultiMedia_AudioAEC = L"MultiMedia\\AudioAEC";
constexpr const wchar_t* MultiMedia_AudioNS = L"MultiMedia\\AudioNS";
constexpr const wchar_t* MultiMedia_AudioAGC = L"MultiMedia\\AudioAGC";
constexpr const wchar_t* MultiMedia_AudioGainBounder = L"MultiMedia\\AudioGainBounder";
constexpr const wchar_t* MultiMedia_AudioDisableDMO = L"MultiMedia\\AudioDisableDMO";
constexpr const wchar_t* MultiMedia_AudioNoisegateActive = L"MultiMedia\\AudioNoisegateActive";
constexpr const wchar_t* MultiMedia_AudioJBBehaviourLogging =
    L"MultiMedia\\AudioJBBehaviourLogging";
constexpr const wchar_t* MultiMedia_AudioJBModeFewDrops = L"MultiMedia\\AudioJBModeFewDrops";
constexpr const wchar_t* MultiMedia_AudioGainObserverEnabled =
    L"MultiMedia\\AudioGainObserverEnabled";
constexpr const wchar_t* MultiMedia_AudioVoiceReceiverEnabled =
    L"MultiMedia\\AudioVoiceReceiverEnabled";
constexpr const wchar_t* MultiMedia_AudioVoiceSenderEnabled =
    L"MultiMedia\\AudioVoiceSenderEnabled";
constexpr const wchar_t* MultiMedia_AudioPlaybackSenderAudio =
    L"MultiMedia\\AudioPlaybackSenderAudio";
constexpr const wchar_t* MultiMedia_AudioCaptureReceiverAudio =
    L"MultiMedia\\AudioCaptureReceiverAudio";
constexpr const wchar_t* BuddyLoginState = L"BuddyLoginState";
constexpr const wchar_t* SessionStateChangedOnPresenterChange =
    L"SessionStateChangedOnPresenterChange";
constexpr const wchar_t* CGSHideRemoteControlConnectionButton =
    L"CGSHideRemoteControlConnectionButton";
constexpr const wchar_t* CGSHideMeetingConnectionButton = L"CGSHideMeetingConnectionButton";
constexpr const wchar_t* CGSIsConnecting = L"CGSIsConnecting";
constexpr const wchar_t* CGSSpontMeetingButtonShown = L"CGSSpontMeetingButtonShown";
constexpr const wchar_t* CGSSpontMeetingButtonEnabled = L"CGSSpontMeetingButtonEnabled";
constexpr const wchar_t* FileShare_LastAlwaysDoSelection = L"FileShare_LastAlwaysDoSelection";
constexpr const wchar_t* MultiMedia_AudioCodec = L"MultiMedia\\AudioCodec";
constexpr const wchar_t* MultiMedia_AudioPlaybackBuffers = L"MultiMedia\\AudioPlaybackBuffers";
constexpr const wchar_t* MultiMedia_AudioJitterBufferPackets =
    L"MultiMedia\\AudioJitterBufferPackets";
constexpr const wchar_t* MultiMedia_AudioJitterBufferMaxBuffering =
    L"MultiMedia\\AudioJitterBufferMaxBuffering";
constexpr const wchar_t* MultiMedia_AudioSpxBitrate = L"MultiMedia\\AudioSpxBitrate";
constexpr const wchar_t* MultiMedia_AudioSpxVbr = L"MultiMedia\\AudioSpxVbr";
constexpr const wchar_t* MultiMedia_AudioSpxCmplx = L"MultiMedia\\AudioSpxCmplx";
constexpr const wchar_t* MultiMedia_AudioSpxQual = L"MultiMedia\\AudioSpxQual";
constexpr const wchar_t* MultiMedia_AudioSpxVad = L"MultiMedia\\AudioSpxVad";
constexpr const wchar_t* MultiMedia_AudioSpxDtx = L"MultiMedia\\AudioSpxDtx";
constexpr const wchar_t* MultiMedia_AudioSpxFpp = L"MultiMedia\\AudioSpxFpp";
constexpr const wchar_t* MultiMedia_AudioSpxAECTailLength = L"MultiMedia\\AudioSpxAECTailLength";
constexpr const wchar_t* MultiMedia_AudioAGCMaxGain = L"MultiMedia\\AudioAGCMaxGain";
constexpr const wchar_t* MultiMedia_AudioAGCMicOffset = L"MultiMedia\\AudioAGCMicOffset";
constexpr const wchar_t* MultiMedia_AudioAESIterations = L"MultiMedia\\AudioAESIterations";
constexpr const wchar_t* MultiMedia_AudioOpusPacketSize = L"MultiMedia\\AudioOpusPacketSize";
constexpr const wchar_t* MultiMedia_AudioCodecMaxBitrate = L"MultiMedia\\AudioCodecMaxBitrate";
constexpr const wchar_t* MultiMedia_AudioNoisegateLogging = L"MultiMedia\\AudioNoisegateLogging";
constexpr const wchar_t* MultiMedia_AudioJitterLoggingMode = L"MultiMedia\\AudioJitterLoggingMode";
constexpr const wchar_t* MultiMedia_VideoCodec = L"MultiMedia\\VideoCodec";
constexpr const wchar_t* MultiMedia_VideoFramesAhead = L"MultiMedia\\VideoFramesAhead";
constexpr const wchar_t* MultiMedia_VideoTheoraQuality = L"MultiMedia\\VideoTheoraQuality";
constexpr const wchar_t* MultiMedia_VideoEncodeCPU_MAX = L"MultiMedia\\VideoEncodeCPU_MAX";
constexpr const wchar_t* MultiMedia_VideoEncodeCPU_MIN = L"MultiMedia\\VideoEncodeCPU_MIN";
constexpr const wchar_t* MultiMedia_LQVideoEncodeFPS_MAX = L"MultiMedia\\LQVideoEncodeFPS_MAX";
constexpr const wchar_t* LockRemoteComputer = L"LockRemoteComputer";
constexpr const wchar_t* MultiMedia_RemoteAudioMuteSystemSound =
    L"MultiMedia\\RemoteAudioMuteSystemSound";
constexpr const wchar_t* MultiMedia_RemoteAudioAutoThreshold =
    L"MultiMedia\\RemoteAudioAutoThreshold";
constexpr const wchar_t* MultiMedia_RemoteAudioBypassGate = L"MultiMedia\\RemoteAudioBypassGate";
constexpr const wchar_t* CloudStorageTestWebservice = L"CloudStorageTestWebservice";
constexpr const wchar_t* UseLocalCursor = L"UseLocalCursor";
constexpr const wchar_t* MultiMedia_RemoteAudioHoldTime = L"MultiMedia\\RemoteAudioHoldTime";
constexpr const wchar_t* Current_Session_State = L"Current_Session_State";
constexpr const wchar_t* Tile_Size = L"Tile_Size";
constexpr const wchar_t* Server_Frames_Ahead = L"Server_Frames_Ahead";
constexpr const wchar_t* Use_Interlacing = L"Use_Interlacing";
constexpr const wchar_t* LimitSendAheadByBandwidth = L"LimitSendAheadByBandwidth";
constexpr const wchar_t* DelayedUpdateBandwidthLimit = L"DelayedUpdateBandwidthLimit";
constexpr const wchar_t* DelayedUpdateBigUpdate = L"DelayedUpdateBigUpdate";
constexpr const wchar_t* DelayedUpdateVerySmallUpdate = L"DelayedUpdateVerySmallUpdate";
constexpr const wchar_t* VP8_Threads = L"VP8_Threads";
constexpr const wchar_t* VP8_MaxBitRate = L"VP8_MaxBitRate";
constexpr const wchar_t* VP8_MinBitRate = L"VP8_MinBitRate";
constexpr const wchar_t* CM_PartnerAccountID = L"CM_PartnerAccountID";
constexpr const wchar_t* CM_PartnerTokenId = L"CM_PartnerTokenId";
constexpr const wchar_t* CM_PartnerToken = L"CM_PartnerToken";
constexpr const wchar_t* CM_PartnerGroupName = L"CM_PartnerGroupName";
constexpr const wchar_t* CM_PartnerInstantSupportGroupName = L"CM_PartnerInstantSupportGroupName";
constexpr const wchar_t* CPH_LastInstantSupportSessionId = L"CPH_LastInstantSupportSessionId";
constexpr const wchar_t* CM_SupportcaseLastDeleted = L"CM_SupportcaseLastDeleted";
constexpr const wchar_t* CPH_ChatInitAllowed = L"CPH_ChatInitAllowed";
constexpr const wchar_t* PresentationRunning = L"PresentationRunning";
constexpr const wchar_t* Meeting_UserName = L"Meeting_UserName";
constexpr const wchar_t* ParticipantNominatedAsPresenter = L"ParticipantNominatedAsPresenter";
constexpr const wchar_t* ParticipantStartedDirectionChange = L"ParticipantStartedDirectionChange";
constexpr const wchar_t* CGSComplexStatus = L"CGSComplexStatus";
constexpr const wchar_t* PolicyDisableLockWorkstation = L"PolicyDisableLockWorkstation";
// Names that the user settings do not register.
constexpr const wchar_t* DeactivateSessionRecorderAndPlayer = L"DeactivateSessionRecorderAndPlayer";
constexpr const wchar_t* AccessControl_AC_Pres_Allow_Presentations =
    L"AccessControl\\AC_Pres_Allow_Presentations";
constexpr const wchar_t* AccessControl_AC_Pres_Allow_Partner_Input =
    L"AccessControl\\AC_Pres_Allow_Partner_Input";
}  // namespace UserSettingsKeys

// Registers every per-user key with its default and its two flag words, in
// registration order; `afterClientTabs` runs right after "ClientTabs" is
// registered. The computed defaults are evaluated now: the edition decides
// "MsgBoxDontShow\PasswordOnSessionEnd", and the three "Custom_" display keys
// copy the current values of their "Pres_" counterparts.
void RegisterUserSettingsKeys(klhelper::Settings& settings,
                              const std::function<void()>& afterClientTabs);

// The process-wide user settings: empty until the interface creates them.
// Readers get a counted copy; both operations may run on any thread.
std::shared_ptr<UserSettings> GetUserSettings();
void SetUserSettings(std::shared_ptr<UserSettings> settings);
// The integer of a per-user key; `fallback` while there are no user settings.
std::int32_t GetUserSettingInt(const wchar_t* key, std::int32_t fallback);

}  // namespace klshared
