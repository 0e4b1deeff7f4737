#include "gui/server/SessionWidgetStates.h"

#include <memory>

#include "gui/widgets/base/WidgetTypes.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kWidgetMeetingMode = 9;
constexpr std::uint32_t kWidgetRemoteControlMode = 1;
constexpr std::uint32_t kParticipantsSynchronised = 2;
// Access value of a right that needs no confirmation.
constexpr int kPlainlyAllowed = 0;

SessionWidgetStates::State MakeState(bool available, bool enabled, bool expanded,
                                     bool flash = false)
{
    SessionWidgetStates::State state;
    state.available = available ? 1 : 0;
    state.enabled = enabled ? 1 : 0;
    state.expanded = expanded ? 1 : 0;
    state.flash = flash ? 1 : 0;
    return state;
}

void BuildMeeting(SessionWidgetStates& states, const klshared::CParticipantManager& manager)
{
    const auto me = manager.GetMyParticipantIdentifier();
    const bool allCapabilities = manager.IsAllCapabilitiesMode();
    const bool presenter = manager.AmIPresenter();
    states.audioConference =
        MakeState(manager.AmIAllowedRight3() || manager.AmIOrganizer(), true, !allCapabilities);
    states.backMonitor = MakeState(presenter, true, allCapabilities);
    states.chat = MakeState(manager.HasRight5(me), false, true);
    states.fileShare =
        MakeState(manager.CanParticipantRight11(me) || manager.CanParticipantRight11Send(me) ||
                      manager.CanParticipantEffectiveRight11Send(me),
                  true, true, false);
    states.sessionList = MakeState(true, true, allCapabilities);
    states.meetingSessionList = true;
    states.video = MakeState(manager.HasRight4(me), true, true);
    states.whiteboard =
        MakeState(manager.HasRight10OrPresenter(me) && !allCapabilities, true, true);
}

void BuildRemoteControl(SessionWidgetStates& states, const klshared::CServerClientBase& session,
                        const klshared::CParticipantManager* manager)
{
    const auto param = session.GetConnectParam();
    states.audioConference = MakeState(true, false, true);
    states.chat = MakeState(true, false, true);
    const bool sharingAllowed =
        param && (param->accessControl.GetShareMyFiles() == kPlainlyAllowed ||
                  param->accessControl.GetShareFilesWithMe() == kPlainlyAllowed);
    states.fileShare =
        MakeState(param && param->participantSynchronisation && sharingAllowed, false, false, true);
    states.sessionList = MakeState(true, true, false);
    states.meetingSessionList = false;
    states.video = MakeState(true, false, true);
    const bool whiteboard =
        manager && manager->HasRight10OrPresenter(manager->GetMyParticipantIdentifier());
    states.whiteboard = MakeState(whiteboard, false, false);
}

}  // namespace

std::uint32_t SessionWidgetStates::State::ToValue() const
{
    return static_cast<std::uint32_t>(available) | static_cast<std::uint32_t>(enabled) << 8 |
           static_cast<std::uint32_t>(expanded) << 16 | static_cast<std::uint32_t>(flash) << 24;
}

SessionWidgetStates SessionWidgetStates::Build(const klshared::CServerClientBase& session)
{
    SessionWidgetStates states;
    states.sessionList = MakeState(true, true, false);
    const auto param = session.GetConnectParam();
    const std::uint32_t mode = param ? param->connectionMode : 0;
    const auto manager = session.GetParticipantManager();
    if (mode == kWidgetMeetingMode && manager)
    {
        BuildMeeting(states, *manager);
    }
    else if (mode == kWidgetRemoteControlMode)
    {
        BuildRemoteControl(states, session, manager.get());
    }
    states.meeting = mode == kWidgetMeetingMode;
    states.sessionListTitle =
        states.meeting ? L"IDS_WIDGET_SESSIONLIST_TITLE" : L"IDS_WIDGET_SESSIONLIST_TITLE_RC";
    states.sessionListTitleAgain = states.sessionListTitle;
    return states;
}

bool SessionWidgetStates::TryBuild(const klshared::CServerClientBase& session)
{
    const auto manager = session.GetParticipantManager();
    if (!manager || manager->GetSynchronizationState() != kParticipantsSynchronised)
    {
        return false;
    }
    *this = Build(session);
    return true;
}

const SessionWidgetStates::State* SessionWidgetStates::Find(int widgetType) const
{
    switch (widgetType)
    {
        case kWidgetTypeChat:
            return &chat;
        case kWidgetTypeAudioConference:
            return &audioConference;
        case kWidgetTypeVideo:
            return &video;
        case kWidgetTypeBackMonitor:
            return &backMonitor;
        case kWidgetTypeWhiteboard:
            return &whiteboard;
        case kWidgetTypeSessionList:
            return &sessionList;
        case kWidgetTypeFileShare:
            return &fileShare;
        default:
            return nullptr;
    }
}

std::uint32_t SessionWidgetStates::GetForWidgetType(int widgetType) const
{
    const State* state = Find(widgetType);
    return state ? state->ToValue() : 0;
}

}  // namespace klgui
