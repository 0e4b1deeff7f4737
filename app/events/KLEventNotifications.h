#pragma once

// Names of the notifications that the event bridge posts for hub events on
// the default notification centre; each constant holds its own name.

inline constexpr char KLEventMeetingNewParticipantNotification[] =
    "KLEventMeetingNewParticipantNotification";
inline constexpr char KLEventMeetingRemovedParticipantNotification[] =
    "KLEventMeetingRemovedParticipantNotification";
inline constexpr char KLEventMeetingRestartCachedStreamNotification[] =
    "KLEventMeetingRestartCachedStreamNotification";
inline constexpr char KLEventMeetingModifyStreamRightNotification[] =
    "KLEventMeetingModifyStreamRightNotification";
inline constexpr char KLEventDisplayChangeNotification[] = "KLEventDisplayChangeNotification";
inline constexpr char KLEventSessionTerminateNotification[] = "KLEventSessionTerminateNotification";
inline constexpr char KLEventBuddyListMeetingSchedulerChangeNotification[] =
    "KLEventBuddyListMeetingSchedulerChangeNotification";
inline constexpr char KLEventMeetingParticipantManagerSynchronizedNotification[] =
    "KLEventMeetingParticipantManagerSynchronizedNotification";
inline constexpr char KLEventKLSessionStartNotification[] = "KLEventKLSessionStartNotification";
inline constexpr char KLEventKLSessionEndNotification[] = "KLEventKLSessionEndNotification";
inline constexpr char KLEventMeetingSettingsChangeNotification[] =
    "KLEventMeetingSettingsChangeNotification";
inline constexpr char KLEventMeetingPropertyChangeNotification[] =
    "KLEventMeetingPropertyChangeNotification";
inline constexpr char KLEventMeetingResetCachedStreamNotification[] =
    "KLEventMeetingResetCachedStreamNotification";
inline constexpr char KLEventNewClientUpAndRunningNotification[] =
    "KLEventNewClientUpAndRunningNotification";
inline constexpr char KLEventMeetingRequestTimeoutNotification[] =
    "KLEventMeetingRequestTimeoutNotification";
inline constexpr char KLEventMeetingModifyGeneralRightNotification[] =
    "KLEventMeetingModifyGeneralRightNotification";
inline constexpr char KLEventKLSessionMeetingStartedNotification[] =
    "KLEventKLSessionMeetingStartedNotification";
inline constexpr char KLEventPhoneConferenceDataChangedNotification[] =
    "KLEventPhoneConferenceDataChangedNotification";
inline constexpr char KLEventWhiteboardModeChangedNotification[] =
    "KLEventWhiteboardModeChangedNotification";
inline constexpr char KLEventServerInfoReceivedNotification[] =
    "KLEventServerInfoReceivedNotification";
inline constexpr char KLEventAudioVideoSourceAddedNotification[] =
    "KLEventAudioVideoSourceAddedNotification";
inline constexpr char KLEventMinimumCapacityChangedNotification[] =
    "KLEventMinimumCapacityChangedNotification";
inline constexpr char KLEventStatefulSessionStateChangedNotification[] =
    "KLEventStatefulSessionStateChangedNotification";
inline constexpr char KLEventRemoteControlGUIClosedNotification[] =
    "KLEventRemoteControlGUIClosedNotification";
inline constexpr char KLEventShowRemoteSupportWindowNotification[] =
    "KLEventShowRemoteSupportWindowNotification";
inline constexpr char KLEventRefreshBuddyListViewNotification[] =
    "KLEventRefreshBuddyListViewNotification";
inline constexpr char KLEventBuddyListTwoFactorAuthChallengeNotification[] =
    "KLEventBuddyListTwoFactorAuthChallengeNotification";
inline constexpr char KLEventSessionRecorderStateChangedNotification[] =
    "KLEventSessionRecorderStateChangedNotification";
inline constexpr char KLEventShowRemoteControlWindowNotification[] =
    "KLEventShowRemoteControlWindowNotification";
inline constexpr char KLEventRefreshAlertList[] = "KLEventRefreshAlertList";
inline constexpr char KLEventBuddyListLoadingCompletedNotification[] =
    "KLEventBuddyListLoadingCompletedNotification";
inline constexpr char KLEventAccountPictureChangedNotification[] =
    "KLEventAccountPictureChangedNotification";
