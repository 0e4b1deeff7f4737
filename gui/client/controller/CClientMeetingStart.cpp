// The session's events on the hub, and the start of a meeting once its
// participants are synchronised: the meeting's screen and its control panel
// with the widgets it starts with.

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kMeetingStartMode = 9;
constexpr std::uint32_t kParticipantsSynchronised = 2;
constexpr std::uint32_t kMeetingScreenStream = 0;
// The tabs that show a remote-control partner, and how they name a joining
// participant (the name cache's name also outside meetings).
constexpr int kRemoteControlTabKind = 1;
constexpr std::uint32_t kPartnerNameOptions = 32;

bool IsEventOfSession(const klshared::CEventProperties* properties, std::uint32_t sessionID)
{
    return properties && properties->HasValue(klshared::PROPERTY_SESSION_ID) &&
           static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID)) ==
               sessionID;
}

}  // namespace

void CClient::HandleEvent(klshared::eEventType type,
                          std::shared_ptr<klshared::CEventProperties> properties)
{
    if (IsEventOfSession(properties.get(), GetSessionID()))
    {
        switch (type)
        {
            case klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT:
            case klshared::EVENT_MEETING_SETTINGS_CHANGE:
                UpdateControlPanelWidgets();
                break;
            case klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED:
                NotifyParticipantManagerSynchronised();
                PostMeetingStart();
                break;
            case klshared::EVENT_MEETING_NEW_PARTICIPANT:
                GivePartnerNameToTabs(*properties);
                break;
            case klshared::EVENT_SERVER_INFO_RECEIVED:
                // The panel waits for the connection information; this is
                // its arrival.
                PostMeetingStart();
                break;
            default:
                break;
        }
    }
    CServerClientBaseGUI::HandleEvent(type, std::move(properties));
}

void CClient::GivePartnerNameToTabs(const klshared::CEventProperties& properties)
{
    if (!properties.HasValue(klshared::PROPERTY_PARTICIPANT_ID))
    {
        return;
    }
    const klhelper::ParticipantIdentifier participant(
        properties.GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
    if (participant == GetMyParticipantIdentifier())
    {
        return;
    }
    const std::wstring name = GetParticipantName(participant, kPartnerNameOptions);
    for (const auto& weak : GetClientTabs())
    {
        const auto tab = weak.lock();
        if (tab && !tab->IsClosed() && tab->GetContentMode() == kRemoteControlTabKind)
        {
            tab->SetPartnerName(name);
        }
    }
}

void CClient::PostMeetingStart()
{
    PostStepToMainThread(&CClient::StartMeeting, L"starts the meeting's panel");
}

void CClient::PostStepToMainThread(void (CClient::*step)(), const wchar_t* what)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(std::wstring(L"CClient: no main thread ") + what, klhelper::LogLevelWarning);
        return;
    }
    const std::weak_ptr<CServerClientBaseGUI> self = GetSelfReference();
    mainThread->Post(
        [self, step]
        {
            if (const auto client = std::dynamic_pointer_cast<CClient>(self.lock()))
            {
                (client.get()->*step)();
            }
        });
}

void CClient::StartMeeting()
{
    const auto manager = GetParticipantManager();
    const auto param = GetConnectParam();
    if (!manager || !param || manager->GetSynchronizationState() != kParticipantsSynchronised ||
        param->GetConnectionMode() != kMeetingStartMode || m_closed != 0)
    {
        return;
    }
    if (manager->IsAllCapabilitiesMode())
    {
        // Such a meeting has no screen and panel of its own here; whoever
        // shows it hears of its start.
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetInt(klshared::PROPERTY_MEETING_ID, param->meetingIdentifier.GetNumber());
        properties->SetString(klshared::PROPERTY_MEETING_PASSWORD, param->meetingPassword);
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_MEETING_STARTED,
                                                       properties);
        return;
    }
    if (GetRemoteDesktops().empty())
    {
        EnsureRemoteDesktop(kMeetingScreenStream, kMeetingStartMode);
    }
    // The panel does not wait for a partner's connection information: a
    // participant of the router's meetings gets none unless somebody
    // presents from an incoming session, and the participants' list is
    // what the panel starts with.
    int notYet = 0;
    if (!m_meetingPanelSetUp.compare_exchange_strong(notYet, 1))
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CClient: meeting session %1% opens its control panel") %
                      GetSessionID(),
                  klhelper::LogLevelInfo);
    const auto panel = std::dynamic_pointer_cast<CClientControl>(GetOrCreateControl());
    if (!panel)
    {
        return;
    }
    panel->CreateInitialWidgets();
    // The meeting's panel is the one a person works with now, also while
    // the meeting's screen waits for a presenter.
    panel->Enable();
    panel->Show();
    panel->Refresh();
}

}  // namespace klgui
