#include "program/KLMacEventHandler.h"

#include <initializer_list>
#include <map>
#include <vector>

#include "app/events/KLEventNotifications.h"

namespace klgui
{

namespace
{

using namespace klshared;

// Property numbers of the event properties that the bridge passes on.
enum PropertyNumber : std::int32_t
{
    SessionId = 1000,
    ParticipantId = 1001,
    ParticipantRole = 1002,
    ParticipantVisibility = 1003,
    StreamId = 1004,
    StreamType = 1005,
    RightType = 1008,
    LoginState = 1009,
    DisplayState = 1012,
    SessionMode = 1013,
    SessionType = 1014,
    SessionEndReason = 1015,
    SettingType = 1016,
    SettingValue = 1017,
    MeetingRequestTimeoutGuid = 1018,
    GeneralRightType = 1019,
    GeneralRightValue = 1020,
    MeetingId = 1021,
    MeetingPassword = 1022,
    Capacity = 1026,
    StatefulSessionState = 1028,
    SessionRecorderState = 1034,
    BuddyTfaChallengeStep = 1035,
    BuddyId = 1036,
    AccountId = 1042,
};

const std::map<std::int32_t, const char*>& UserInfoKeys()
{
    static const std::map<std::int32_t, const char*> keys = {
        {SessionId, "KLSessionID"},
        {ParticipantId, "ParticipantID"},
        {ParticipantRole, "ParticipantRole"},
        {ParticipantVisibility, "ParticipantVisibility"},
        {StreamId, "StreamID"},
        {StreamType, "StreamType"},
        {RightType, "RightType"},
        {LoginState, "LoginState"},
        {DisplayState, "DisplayState"},
        {SessionMode, "KLSessionMode"},
        {SessionType, "KLSessionType"},
        {SessionEndReason, "KLSessionEndReason"},
        {SettingType, "SettingType"},
        {SettingValue, "SettingValue"},
        {MeetingRequestTimeoutGuid, "MeetingRequestTimeoutGUID"},
        {GeneralRightType, "GeneralRightType"},
        {GeneralRightValue, "GeneralRightValue"},
        {MeetingId, "MeetingID"},
        {MeetingPassword, "MeetingPassword"},
        {Capacity, "Capacity"},
        {StatefulSessionState, "StatefulSessionState"},
        {SessionRecorderState, "SessionRecorderState"},
        {BuddyTfaChallengeStep, "BuddyTfaChallengeStep"},
        {BuddyId, "BuddyID"},
        {AccountId, "AccountID"},
    };
    return keys;
}

struct Route
{
    const char* notification;
    std::vector<std::int32_t> properties;  // in the order they are added
};

const std::map<eEventType, Route>& Routes()
{
    static const std::map<eEventType, Route> routes = {
        {EVENT_MEETING_NEW_PARTICIPANT,
         {KLEventMeetingNewParticipantNotification, {SessionId, ParticipantId, ParticipantRole}}},
        {EVENT_MEETING_REMOVED_PARTICIPANT,
         {KLEventMeetingRemovedParticipantNotification, {SessionId, ParticipantId}}},
        {EVENT_MEETING_RESTART_CACHED_STREAM,
         {KLEventMeetingRestartCachedStreamNotification, {StreamId, SessionId}}},
        {EVENT_MEETING_MODIFY_STREAM_RIGHT,
         {KLEventMeetingModifyStreamRightNotification,
          {SessionId, ParticipantId, StreamType, RightType}}},
        {EVENT_DISPLAY_CHANGE, {KLEventDisplayChangeNotification, {SessionId, DisplayState}}},
        {EVENT_SESSION_TERMINATE, {KLEventSessionTerminateNotification, {SessionId}}},
        {EVENT_BUDDYLIST_MEETING_SCHEDULER_CHANGE,
         {KLEventBuddyListMeetingSchedulerChangeNotification, {}}},
        {EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
         {KLEventMeetingParticipantManagerSynchronizedNotification, {SessionId}}},
        {EVENT_SESSION_START,
         {KLEventKLSessionStartNotification, {SessionId, SessionMode, SessionType}}},
        {EVENT_SESSION_END,
         {KLEventKLSessionEndNotification, {SessionId, SessionMode, SessionEndReason}}},
        {EVENT_MEETING_SETTINGS_CHANGE,
         {KLEventMeetingSettingsChangeNotification, {SessionId, SettingType, SettingValue}}},
        {EVENT_MEETING_PROPERTY_CHANGE,
         {KLEventMeetingPropertyChangeNotification,
          {SessionId, ParticipantId, ParticipantRole, ParticipantVisibility}}},
        {EVENT_MEETING_RESET_CACHED_STREAM,
         {KLEventMeetingResetCachedStreamNotification, {StreamId, SessionId}}},
        {EVENT_NEW_CLIENT_UP_AND_RUNNING,
         {KLEventNewClientUpAndRunningNotification, {SessionId, ParticipantId}}},
        {EVENT_MEETING_REQUEST_TIMEOUT,
         {KLEventMeetingRequestTimeoutNotification, {MeetingRequestTimeoutGuid}}},
        {EVENT_MEETING_MODIFY_GENERAL_RIGHT,
         {KLEventMeetingModifyGeneralRightNotification,
          {SessionId, GeneralRightType, GeneralRightValue, ParticipantId}}},
        {EVENT_SESSION_MEETING_STARTED,
         {KLEventKLSessionMeetingStartedNotification, {SessionId, MeetingId, MeetingPassword}}},
        {EVENT_PHONE_CONFERENCE_DATA_CHANGED,
         {KLEventPhoneConferenceDataChangedNotification, {SessionId}}},
        {EVENT_WHITEBOARD_MODE_CHANGED, {KLEventWhiteboardModeChangedNotification, {}}},
        {EVENT_SERVER_INFO_RECEIVED,
         {KLEventServerInfoReceivedNotification, {SessionId, ParticipantId}}},
        {EVENT_AUDIO_VIDEO_SOURCE_ADDED,
         {KLEventAudioVideoSourceAddedNotification, {SessionId, ParticipantId}}},
        {EVENT_MINIMUM_CAPACITY_CHANGED,
         {KLEventMinimumCapacityChangedNotification, {SessionId, Capacity}}},
        {EVENT_STATEFUL_SESSION_STATE_CHANGED,
         {KLEventStatefulSessionStateChangedNotification, {SessionId, StatefulSessionState}}},
        {EVENT_REMOTE_CONTROL_GUI_CLOSED, {KLEventRemoteControlGUIClosedNotification, {SessionId}}},
        {EVENT_SHOW_REMOTE_SUPPORT_WINDOW,
         {KLEventShowRemoteSupportWindowNotification, {SessionId}}},
        {EVENT_REFRESH_BUDDYLIST_VIEW, {KLEventRefreshBuddyListViewNotification, {}}},
        {EVENT_BUDDYLIST_TWO_FACTOR_AUTH_CHALLENGE,
         {KLEventBuddyListTwoFactorAuthChallengeNotification, {BuddyTfaChallengeStep}}},
        {EVENT_SESSION_RECORDER_STATE_CHANGED,
         {KLEventSessionRecorderStateChangedNotification, {SessionId, SessionRecorderState}}},
        {EVENT_SHOW_REMOTE_CONTROL_WINDOW,
         {KLEventShowRemoteControlWindowNotification, {SessionId}}},
        {EVENT_REFRESH_ALERT_LIST, {KLEventRefreshAlertList, {BuddyId}}},
        {EVENT_BUDDYLIST_LOADING_COMPLETED, {KLEventBuddyListLoadingCompletedNotification, {}}},
        {EVENT_ACCOUNT_PICTURE_CHANGED, {KLEventAccountPictureChangedNotification, {AccountId}}},
    };
    return routes;
}

// The value as the type that stands for its kind in the user information;
// an empty std::any for a kind the bridge does not pass on.
std::any ToUserInfoValue(const IEventValue& value)
{
    if (const auto* flag = dynamic_cast<const CEventValueBool*>(&value))
    {
        return flag->GetValue();
    }
    if (const auto* number = dynamic_cast<const CEventValueInt*>(&value))
    {
        return number->GetValue();
    }
    if (const auto* number = dynamic_cast<const CEventValueInt64*>(&value))
    {
        return number->GetValue();
    }
    if (const auto* number = dynamic_cast<const CEventValueFloat*>(&value))
    {
        return number->GetValue();
    }
    if (const auto* text = dynamic_cast<const CEventValueString*>(&value))
    {
        return text->GetValue();
    }
    if (const auto* buffer = dynamic_cast<const CEventValueBuffer*>(&value))
    {
        return buffer->GetValue();
    }
    if (const auto* number = dynamic_cast<const CEventValueUInt*>(&value))
    {
        return number->GetValue();
    }
    return {};
}

}  // namespace

KLMacEventHandler::KLMacEventHandler(std::shared_ptr<klshared::CEventHub> hub)
    : IEventHandler(std::move(hub))
{
}

void KLMacEventHandler::RegisterEvent(klshared::eEventType type)
{
    GetHub()->RegisterEvent(type, shared_from_this());
}

void KLMacEventHandler::RegisterEvents()
{
    for (const auto& route : Routes())
    {
        RegisterEvent(route.first);
    }
}

void KLMacEventHandler::UnregisterEvents()
{
    for (const auto& route : Routes())
    {
        GetHub()->TryUnregisterEvent(route.first, this);
    }
}

void KLMacEventHandler::HandleEvent(klshared::eEventType type,
                                    std::shared_ptr<klshared::CEventProperties> properties)
{
    const auto route = Routes().find(type);
    if (route == Routes().end())
    {
        return;
    }
    NotificationUserInfo userInfo;
    if (properties)
    {
        for (const std::int32_t number : route->second.properties)
        {
            AddParameterToUserInfo(userInfo, *properties, number);
        }
    }
    NotificationCenter::DefaultCenter().Post(route->second.notification, userInfo);
}

const char* KLMacEventHandler::GetUserInfoKey(std::int32_t propertyNumber)
{
    const auto found = UserInfoKeys().find(propertyNumber);
    return found == UserInfoKeys().end() ? nullptr : found->second;
}

void KLMacEventHandler::AddParameterToUserInfo(NotificationUserInfo& userInfo,
                                               const klshared::CEventProperties& properties,
                                               std::int32_t propertyNumber)
{
    const char* key = GetUserInfoKey(propertyNumber);
    if (!key)
    {
        return;
    }
    const std::shared_ptr<const IEventValue> value = properties.GetValue(propertyNumber);
    if (!value)
    {
        return;
    }
    std::any converted = ToUserInfoValue(*value);
    if (converted.has_value())
    {
        userInfo[key] = std::move(converted);
    }
}

}  // namespace klgui
