#include "settings/classes/UserSettingsKeys.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ProductEdition.h"
#include "core/threads/SharedSlot.h"
#include "settings/store/PropertyFlags.h"
#include "settings/store/Settings.h"

namespace klshared
{
namespace
{
klhelper::SharedSlot<UserSettings> g_userSettings;
}  // namespace

std::shared_ptr<UserSettings> GetUserSettings()
{
    return g_userSettings.Get();
}

void SetUserSettings(std::shared_ptr<UserSettings> settings)
{
    g_userSettings.Set(std::move(settings));
}

void RegisterUserSettingsKeys(klhelper::Settings& settings,
                              const std::function<void()>& afterClientTabs)
{
    namespace k = UserSettingsKeys;
    using namespace klhelper;

    settings.RegisterProperty(k::SessionPasswordData, klhelper::ByteArrayTuple(), 0x40000000,
                              ValueTypeByteArray | ValueTypePerKeyEncrypted);

    settings.RegisterProperty(k::SessionPasswordText, L"", 0x40000000,
                              ValueTypeString | ValueTypePerKeyEncrypted);

    settings.RegisterProperty(k::LastSelectedTab, 1, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::PreferredMode, 1, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::ClientWindow_Mode, -1, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::ClientScaling_Mode, -1, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::ClientScaling_Percent, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::ClientDpiScaling_Mode, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MeetingMode, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::Buddy_QuickPresExclusions_Version, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::Buddy_QuickPresPosition, 10, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::BuddyLoginFlags, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::ClientControlDontShowAgainButton, -1, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::Last_Tel_Conf_Country, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioAGCTarget, 12000, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteVideoQuality, 0, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RecordingVolumeV3, 9, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_PlaybackVolumeV3, 9, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_NoiseGateThresholdV3, 12, 0x40000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_MinNoiseGateThreshold, 6, 0x40000002, ValueTypeInt);

    settings.RegisterProperty(k::MRU, std::vector<std::wstring>(), 0x40000082,
                              ValueTypeStringVector);
    settings.RegisterProperty(k::MRU_Meeting, std::vector<std::wstring>(), 0x40000082,
                              ValueTypeStringVector);

    settings.RegisterProperty(k::MRU_Complete, std::vector<std::wstring>(), 0x40000000,
                              ValueTypeStringVector);

    settings.RegisterProperty(k::HostInfoDialog, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::WallpapersReplaced, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::KeyboardSendKeyCombinations, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::ClipboardSyncExtended, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::ClipboardSyncPrefill, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::Pres_PresentNewApps, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::VideoConfOnly, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::VC_ShareVideo, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::Buddy_ShowPartnerListOnStartup, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::Buddy_HideOnlineStateOfKL, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::BuddyCommentSessionEmbedded, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::Buddy_QuickPresGrantAccess, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::ShowInfo, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_BuddyAddSystem, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_BuddyAddRemotebuddy, false, 0x40000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_BuddyAddToBlacklist, false, 0x40000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_BuddyRegisterAccount, false, 0x40000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_WantToReconnect, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_CloseClientControl, false, 0x40000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_KeyInfoDialog, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_MonitorSwitch, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::Is_Not_First_Run_Without_Connection, false, 0x40000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::Is_Not_Running_Test_Connection, false, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioAutoNoisegate, true, 0x40000002, ValueTypeBool);
    settings.RegisterProperty(k::ForceMailTo, false, 0x40000002, ValueTypeBool);

    settings.RegisterProperty(k::Wallpapers, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::SessionRecorderDirectory, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::FB_Download_Directory, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::MultiMedia_VideoSrc_Mac, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::MultiMedia_RecordingDeviceMac, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::MultiMedia_PlayDeviceMac, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::MultiMedia_RecordingDeviceGUID, L"", 0x40000002, ValueTypeString);
    settings.RegisterProperty(k::MultiMedia_PlayDeviceGUID, L"", 0x40000002, ValueTypeString);

    settings.RegisterProperty(k::ScreenSaverActive, false, 0x40000062, ValueTypeBool);

    settings.RegisterProperty(k::GrabExcludeWindowNrList, std::vector<int>(), 0x80000000,
                              ValueTypeIntVector);

    settings.RegisterProperty(k::ApplicationSelectionPID, 0, 0x80000000, ValueTypeInt);
    settings.RegisterProperty(k::ApplicationSelectionOriginX, 0, 0x80000000, ValueTypeInt);
    settings.RegisterProperty(k::ApplicationSelectionOriginY, 0, 0x80000000, ValueTypeInt);
    settings.RegisterProperty(k::Current_Monitor, 0, 0x80000000, ValueTypeInt);
    settings.RegisterProperty(k::CGSIDLabelContent, 0, 0x80000000, ValueTypeInt);
    settings.RegisterProperty(k::CGSBuddyOnlineState, 0, 0x80000000, ValueTypeInt);
    settings.RegisterProperty(k::CGSTrayState, 0, 0x80000000, ValueTypeInt);

    settings.RegisterProperty(k::Username, L"", 0x40000102, ValueTypeString);
    settings.RegisterProperty(k::CM_LastConfigurationId, L"", 0x40000102, ValueTypeString);
    settings.RegisterProperty(k::CPH_DisplayName, L"", 0x40000102, ValueTypeString);

    settings.RegisterProperty(k::PreventRemovingAccountAssignment, false, 0x20000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::Remote_RemoveWallpaper, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_DisableGuiAnimations, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_RemoteCursor, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::ClipboardSync, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_UseHooks, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_UseAeroGlass, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_BlackScreen, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_PopOutMonitors, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::AutorecordRemoteControl, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::ConfirmRecordingRemoteControl, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Remote_UseVideoCodec, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::SendWindowsKeys, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::ClientTabs, true, 0x20000002, ValueTypeBool);
    afterClientTabs();
    settings.RegisterProperty(k::Pres_RemoveWallpaper, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Pres_DisableGuiAnimations, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Pres_UseHooks, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Pres_UseAeroGlass, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::AutorecordPresentation, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::ConfirmRecordingMeeting, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Pres_UseVideoCodec, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::Buddy_QuickPresEnabled, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::CachePasswords, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_DisableRemoteInputAtStart, false,
                              0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::AccessControl_AC_AllowOutgoingConnections, true, 0x20000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::AccessControl_AC_Pres_ChangeDir, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::AccessControl_AC_Pres_Autostart, true, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::MsgBoxDontShow_PasswordOnSessionEnd,
                              !klhelper::IsEditionUnattended(), 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioSendEnabled, false, 0x20000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioReceiveEnabled, true, 0x20000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::ChangeDynamicPassword, false, 0x20000002, ValueTypeBool);
    settings.RegisterProperty(k::DeactivatedDynamicPassword, false, 0x20000002, ValueTypeBool);

    settings.RegisterProperty(k::Remote_QualityMode, 0, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::Remote_Colors, 8, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::Remote_Compression, 100, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::Pres_QualityMode, 1, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::Pres_Colors, 32, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::Pres_Compression, 90, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::Pres_Monitor, 0, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::InactiveTime, 0, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AudioConference_MainMode, 2, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::ConferenceSelection, 1, 0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_AccessControlType, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_FileTransferAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_RemoteControlAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_DisableRemoteImput, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_ControlRemoteKL, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_AllowVPN, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_AllowPartnerViewDesktop, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_ShareMyFiles, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_ShareFilesWithMe, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_AllowToPrintOnMyPrinters, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_AC_Client_Custom_AllowToPrintOnRemotePrinters, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_AccessControlType, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_HostAMeetingAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_JoinAMeetingAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_ControlRemoteComputersAccess, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_ControlThisComputersAccess, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_RecordMeetingAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_ShareMyFilesAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::AccessControl_Meeting_AC_Custom_ShareFilesWithMeAccess, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_InteractionDefaultsType, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_ChatAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_VideoAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_AudioAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_WhiteboardAccess, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_MarkerAccess, 0, 0x20000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_SeeAllParticipantsAccess, 0,
                              0x20000002, ValueTypeInt);
    settings.RegisterProperty(k::InteractionDefaults_Meeting_ID_Custom_ShareFilesAccess, 0,
                              0x20000002, ValueTypeInt);

    settings.RegisterProperty(k::Pres_PointerTimeout, 4000, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::BuddyNotificationTimeout, 7000, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::BuddyNotificationThreshold, 15000, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::BuddyTimeUntilIdle, 300, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioSilenceThreshold, 10000, 0x10000022,
                              ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioCloseThreshold, 50, 0x10000022,
                              ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioOpenThreshold, 40, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioAttack, 60, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioReleaseTime, 1000, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioGateSeDistance, 7, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioAttenuation, 90, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::ConsoleUrlPrefix, 0, 0x10000022, ValueTypeInt);
    settings.RegisterProperty(k::MaxCacheSize, 536870912, 0x10000022, ValueTypeInt);

    settings.RegisterProperty(k::PresentationPassword, L"", 0x20000002,
                              ValueTypeString | ValueTypePerKeyEncrypted);
    settings.RegisterProperty(k::CustomInvitationSubject, L"", 0x20000002, ValueTypeString);
    settings.RegisterProperty(k::CustomInvitationSubjectP, L"", 0x20000002, ValueTypeString);
    settings.RegisterProperty(k::CustomInvitationText, L"", 0x20000002, ValueTypeString);
    settings.RegisterProperty(k::CustomInvitationTextP, L"", 0x20000002, ValueTypeString);
    settings.RegisterProperty(k::CustomConferenceText, L"", 0x20000002, ValueTypeString);

    settings.RegisterProperty(k::Buddy_OnlyPartnersSeeMeAndSendMessages, false, 0x40000000,
                              ValueTypeBool);
    settings.RegisterProperty(k::Custom_UseHooks, settings.GetBool(k::Pres_UseHooks), 0x40000000,
                              ValueTypeBool);
    settings.RegisterProperty(k::Custom_UseAeroGlass, settings.GetBool(k::Pres_UseAeroGlass),
                              0x40000000, ValueTypeBool);
    settings.RegisterProperty(k::Custom_DisableGuiAnimations,
                              settings.GetBool(k::Pres_DisableGuiAnimations), 0x40000000,
                              ValueTypeBool);

    settings.RegisterProperty(k::Buddy_QuickPresExclusions, std::vector<std::wstring>(), 0x40000002,
                              ValueTypeStringVector);
    settings.RegisterProperty(k::FT_Start_Directories, std::vector<std::wstring>(), 0x40000002,
                              ValueTypeStringVector);
    settings.RegisterProperty(k::Last_Account_Connections, std::vector<std::wstring>(), 0x40000002,
                              ValueTypeStringVector);

    settings.RegisterProperty(k::BuddyLoginName, L"", 0x40000602, ValueTypeString);

    settings.RegisterProperty(k::BuddyLoginPWAES, L"", 0x40000602,
                              ValueTypeString | ValueTypeBuiltInKeyEncrypted);
    settings.RegisterProperty(k::BuddyLoginTokenAES, L"", 0x40000602,
                              ValueTypeString | ValueTypeBuiltInKeyEncrypted);
    settings.RegisterProperty(k::BuddyLoginTokenSecretAES, L"", 0x40000602,
                              ValueTypeString | ValueTypeBuiltInKeyEncrypted);

    settings.RegisterProperty(k::BuddyLoginTokenID, 0, 0x40000602, ValueTypeInt);

    settings.RegisterProperty(k::BuddyDisplayName, L"", 0x40000660, ValueTypeString);

    settings.RegisterProperty(k::BuddyGrantQuickAccessByDefault, true, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::Permissions_Partner_Deny_Video, false, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::Permissions_Partner_Deny_Audio, false, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::Permissions_Partner_Deny_Chat, false, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::Permissions_Partner_Deny_Conference, false, 0x10000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::Permissions_Partner_Deny_Arrow, false, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioAEC, true, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioNS, true, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioAGC, true, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioGainBounder, true, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioDisableDMO, false, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioNoisegateActive, true, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioJBBehaviourLogging, false, 0x10000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioJBModeFewDrops, false, 0x10000002, ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioGainObserverEnabled, true, 0x10000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioVoiceReceiverEnabled, true, 0x10000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioVoiceSenderEnabled, true, 0x10000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioPlaybackSenderAudio, false, 0x10000002,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_AudioCaptureReceiverAudio, false, 0x10000002,
                              ValueTypeBool);

    settings.RegisterProperty(k::BuddyLoginState, false, 0x80000000, ValueTypeBool);
    settings.RegisterProperty(k::SessionStateChangedOnPresenterChange, false, 0x80000000,
                              ValueTypeBool);
    settings.RegisterProperty(k::CGSHideRemoteControlConnectionButton, false, 0x80000000,
                              ValueTypeBool);
    settings.RegisterProperty(k::CGSHideMeetingConnectionButton, false, 0x80000000, ValueTypeBool);
    settings.RegisterProperty(k::CGSIsConnecting, false, 0x80000000, ValueTypeBool);
    settings.RegisterProperty(k::CGSSpontMeetingButtonShown, true, 0x80000000, ValueTypeBool);
    settings.RegisterProperty(k::CGSSpontMeetingButtonEnabled, true, 0x80000000, ValueTypeBool);

    settings.RegisterProperty(k::FileShare_LastAlwaysDoSelection, false, 0x40000660, ValueTypeBool);

    settings.RegisterProperty(k::MultiMedia_AudioCodec, 1, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioPlaybackBuffers, 6, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioJitterBufferPackets, 1, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioJitterBufferMaxBuffering, 4, 0x10000002,
                              ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxBitrate, 2048, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxVbr, 1, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxCmplx, 4, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxQual, 5, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxVad, 1, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxDtx, 1, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxFpp, 4, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioSpxAECTailLength, 10, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioAGCMaxGain, 15, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioAGCMicOffset, -2, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioAESIterations, 0, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioOpusPacketSize, 20, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioCodecMaxBitrate, 30000, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioNoisegateLogging, 0, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_AudioJitterLoggingMode, 0, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_VideoCodec, 4, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_VideoFramesAhead, 6, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_VideoTheoraQuality, 32, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_VideoEncodeCPU_MAX, 500, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_VideoEncodeCPU_MIN, 300, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::MultiMedia_LQVideoEncodeFPS_MAX, 12, 0x10000002, ValueTypeInt);
    settings.RegisterProperty(k::LockRemoteComputer, 2, 0x10000002, ValueTypeInt);

    settings.RegisterProperty(k::MultiMedia_RemoteAudioMuteSystemSound, true, 0x10000022,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioAutoThreshold, true, 0x10000022,
                              ValueTypeBool);
    settings.RegisterProperty(k::MultiMedia_RemoteAudioBypassGate, false, 0x10000022,
                              ValueTypeBool);
    settings.RegisterProperty(k::CloudStorageTestWebservice, false, 0x10000022, ValueTypeBool);
    settings.RegisterProperty(k::UseLocalCursor, false, 0x10000022, ValueTypeBool);

    settings.RegisterProperty(k::MultiMedia_RemoteAudioHoldTime, 1500, 0x80000022, ValueTypeInt);

    settings.RegisterProperty(k::Current_Session_State, 3, 0x40000000, ValueTypeInt);

    settings.RegisterProperty(k::Tile_Size, 128, 0x10000600, ValueTypeInt);
    settings.RegisterProperty(k::Server_Frames_Ahead, 5, 0x10000600, ValueTypeInt);

    settings.RegisterProperty(k::Use_Interlacing, true, 0x10000600, ValueTypeBool);

    settings.RegisterProperty(k::LimitSendAheadByBandwidth, 1000, 0x10000222, ValueTypeInt);
    settings.RegisterProperty(k::DelayedUpdateBandwidthLimit, 500, 0x10000222, ValueTypeInt);
    settings.RegisterProperty(k::DelayedUpdateBigUpdate, 33, 0x10000222, ValueTypeInt);
    settings.RegisterProperty(k::DelayedUpdateVerySmallUpdate, 10, 0x10000222, ValueTypeInt);
    settings.RegisterProperty(k::VP8_Threads, 0, 0x10000222, ValueTypeInt);
    settings.RegisterProperty(k::VP8_MaxBitRate, 4000, 0x10000222, ValueTypeInt);
    settings.RegisterProperty(k::VP8_MinBitRate, 1000, 0x10000222, ValueTypeInt);

    settings.RegisterProperty(k::CM_PartnerAccountID, 0, 0x80000660, ValueTypeInt);
    settings.RegisterProperty(k::CM_PartnerTokenId, 0, 0x80000660, ValueTypeInt);

    settings.RegisterProperty(k::CM_PartnerToken, L"", 0x80000660, ValueTypeString);
    settings.RegisterProperty(k::CM_PartnerGroupName, L"", 0x80000660, ValueTypeString);
    settings.RegisterProperty(k::CM_PartnerInstantSupportGroupName, L"", 0x80000660,
                              ValueTypeString);

    settings.RegisterProperty(k::CPH_LastInstantSupportSessionId, 0, 0x40000102, ValueTypeInt);

    settings.RegisterProperty(k::CM_SupportcaseLastDeleted, std::vector<int>(), 0x40000602,
                              ValueTypeIntVector);

    settings.RegisterProperty(k::CPH_ChatInitAllowed, false, 0x80000660, ValueTypeBool);

    settings.RegisterProperty(k::PresentationRunning, false, 0x80000062, ValueTypeBool);

    settings.RegisterProperty(k::Meeting_UserName, L"", 0x40001102, ValueTypeString);

    settings.RegisterProperty(k::ParticipantNominatedAsPresenter, std::int64_t{0}, 0x80000000,
                              ValueTypeInt64);
    settings.RegisterProperty(k::ParticipantStartedDirectionChange, std::int64_t{0}, 0x80000000,
                              ValueTypeInt64);

    settings.RegisterProperty(k::CGSComplexStatus, std::vector<std::wstring>(), 0x80000000,
                              ValueTypeStringVector);

    settings.RegisterProperty(k::PolicyDisableLockWorkstation, false, 0x80000060, ValueTypeBool);
}

}  // namespace klshared
