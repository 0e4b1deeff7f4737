// The incoming session's widgets, presenter handover and remote audio.

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/ServerMessageBoxes.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/server/incoming/IncomingSettings.h"
#include "gui/server/panel/CMarker.h"
#include "gui/server/recording/IServerSessionRecorder.h"
#include "gui/widgets/WidgetCommands.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/chat/ChatCommand.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "media/remoteaudio/CRemoteAudioSender.h"
#include "network/meeting/MeetingCommands.h"
#include "platform/application/desktop/Displays.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/IMessageBox.h"

namespace klgui
{
using namespace incoming;

namespace
{

using klhelper::BCommand;

// The partner takes this computer's sound (capability bit of parameter 17
// of the session information).
constexpr std::uint32_t kRemoteAudioCapability = 0x20;
// ShowWidget: flashes when the call unhid or expanded the view.
constexpr int kShowFlashWhenShown = 24;
// The session-list view refreshes every entry.
constexpr int kRefreshAll = -1;
constexpr int kWhiteboardSessionState = 1;
// How a marker names its participant.
constexpr std::uint32_t kMarkerNameOptions = 60;

// The remote-audio rate value of each quality mode (0 automatic, 1
// quality, 2 speed, 3 custom).
std::uint32_t RemoteAudioRate(std::uint32_t qualityMode)
{
    switch (qualityMode)
    {
        case 1:
            return 125000;
        case 2:
            return 32000;
        default:
            return 0;
    }
}

// The top-left corner of the screen area all displays span, counted from
// the main display's top left (y downwards): where the partner's screen
// coordinates start.
std::pair<int, int> VirtualScreenTopLeft()
{
    std::vector<klplatform::WindowFrame> displays;
    if (!klplatform::GetOnlineDisplays(32, displays) || displays.empty())
    {
        return {0, 0};
    }
    const double mainTop = displays.front().y + displays.front().height;
    double left = displays.front().x;
    double top = 0;
    for (const auto& display : displays)
    {
        left = std::min(left, display.x);
        top = std::min(top, mainTop - (display.y + display.height));
    }
    return {static_cast<int>(left), static_cast<int>(top)};
}

std::wstring ParticipantText(const klhelper::ParticipantIdentifier& participant)
{
    return std::to_wstring(participant.ToInt64());
}

}  // namespace

std::shared_ptr<IKLWidget> CServerThreadInfo::CreatePanelWidget(WidgetType type,
                                                                const WidgetRequest& request)
{
    // The manager places the new widget's view in the panel itself.
    std::shared_ptr<IControl> control = m_control.lock();
    return CWidgetManager::GetInstance()->CreateWidget(
        type, control, m_weakSelf.lock(), request.flash, request.collapsed, request.reuse,
        request.atFront, request.sessionMask, request.hide);
}

CServerThreadInfo::WidgetRequest CServerThreadInfo::CommandWidgetRequest()
{
    WidgetRequest request;
    request.flash = true;
    return request;
}

void CServerThreadInfo::Received_ChatMessage(const BCommand& command)
{
    if (command.GetParamString(klgui::chat_command::kParamText).first == 0)
    {
        return;
    }
    const auto widget = CreatePanelWidget(kWidgetTypeChat, CommandWidgetRequest());
    if (!widget)
    {
        return;
    }
    CWidgetManager::GetInstance()->ShowWidget(widget, kShowFlashWhenShown);
    if (const auto control = m_control.lock())
    {
        control->SetWidgetState(kWidgetTypeChat, 1);
    }
    DeliverChatMessage(*widget, command);
}

void CServerThreadInfo::Received_WhiteboardCommand(const BCommand& command)
{
    std::shared_ptr<IKLWidget> widget;
    {
        std::lock_guard<std::mutex> lock(m_widgetMutex);
        widget = m_whiteboard.lock();
    }
    if (!widget)
    {
        // Made on the first command and again after the user closed it; a
        // meeting that goes on in an outgoing session's panel draws with the
        // whiteboard there, whose overlay this side shows.
        std::shared_ptr<CServerClientBaseGUI> panelSession;
        {
            std::lock_guard<std::mutex> lock(m_widgetMutex);
            panelSession = m_meetingPanelSession.lock();
        }
        const auto panel = panelSession ? panelSession->GetControlPanel() : nullptr;
        if (panel)
        {
            widget = CWidgetManager::GetInstance()->GetWidget(kWidgetTypeWhiteboard, panelSession);
            if (!widget)
            {
                widget = panel->GetOrCreateWidget(kWidgetTypeWhiteboard, false, false, true);
            }
        }
        else
        {
            widget = CreatePanelWidget(kWidgetTypeWhiteboard, CommandWidgetRequest());
        }
        std::lock_guard<std::mutex> lock(m_widgetMutex);
        m_whiteboard = widget;
    }
    const int state = ReadIntSetting(klshared::UserSettingsKeys::Current_Session_State, 0);
    if (widget && state == kWhiteboardSessionState)
    {
        DeliverDrawCommand(*widget, command);
    }
}

void CServerThreadInfo::Received_AudioConference(const BCommand& command)
{
    // Only whether parameter 2 is there counts, not its value.
    const bool expandedByPartner =
        command.GetParamBool(conference_command::kParamAskSessionNumber).first != 0;
    const SessionWidgetStates states = SessionWidgetStates::Build(*this);
    WidgetRequest request;
    request.flash = expandedByPartner;
    // The record's third byte: the widget starts collapsed.
    request.collapsed = states.audioConference.expanded != 0;
    const auto widget = CreatePanelWidget(kWidgetTypeAudioConference, request);
    if (!widget)
    {
        return;
    }
    DeliverConferenceCallCommand(*widget, command);
    const auto show = command.GetParamBool(conference_command::kParamShowWidget);
    if (show.first != 0 && show.second)
    {
        CWidgetManager::GetInstance()->ShowWidget(widget, kShowFlashWhenShown);
    }
}

void CServerThreadInfo::Received_RemotePointer(const BCommand& command)
{
    const auto x = command.GetParamInt(klshared::remotescreen::point::kParamX);
    const auto y = command.GetParamInt(klshared::remotescreen::point::kParamY);
    if (x.first == 0 || y.first == 0)
    {
        return;
    }
    int pointX = x.second;
    int pointY = y.second;
    const int sharedApplication =
        ReadIntSetting(klshared::UserSettingsKeys::ApplicationSelectionPID, 0);
    if (sharedApplication > 0)
    {
        // One application is shared: the partner points inside its window.
        pointX += ReadIntSetting(klshared::UserSettingsKeys::ApplicationSelectionOriginX, 0);
        pointY += ReadIntSetting(klshared::UserSettingsKeys::ApplicationSelectionOriginY, 0);
    }
    const auto control = CServerControl::GetInstance();
    const klhelper::ParticipantIdentifier participant = command.GetParticipantIdentifier();
    const auto marker = control ? control->GetOrCreateMarker(participant) : nullptr;
    if (!marker)
    {
        return;
    }
    const auto origin = VirtualScreenTopLeft();
    marker->SetText(GetParticipantName(participant, kMarkerNameOptions));
    marker->MoveTo(pointX + origin.first, pointY + origin.second);
    marker->HideAfter(ReadIntSetting(klshared::UserSettingsKeys::Pres_PointerTimeout, 0));
}

void CServerThreadInfo::CreateWidgetFromState(WidgetType type,
                                              const SessionWidgetStates::State& state)
{
    if (!state.CanCreate())
    {
        return;
    }
    WidgetRequest request;
    // The record's third byte starts the widget collapsed, its fourth keeps
    // it hidden.
    request.collapsed = state.expanded != 0;
    request.hide = state.flash != 0;
    // A meeting's widgets serve the meeting sessions only.
    request.sessionMask = GetConnectionMode() == static_cast<int>(kMeetingMode)
                              ? CServerThreadInfo::GetSessionKindBit(kMeetingMode)
                              : -1;
    CreatePanelWidget(type, request);
    if (const auto control = m_control.lock())
    {
        control->SetWidgetState(type, 1);
    }
}

void CServerThreadInfo::SetMeetingPanelSession(std::weak_ptr<CServerClientBaseGUI> session)
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    m_meetingPanelSession = std::move(session);
    m_whiteboard.reset();
}

void CServerThreadInfo::RestoreWidgets()
{
    const auto control = m_control.lock();
    if (!control)
    {
        klhelper::Log(L"CServerThreadInfo::RestoreWidgets: no control panel",
                      klhelper::LogLevelWarning);
        return;
    }
    const SessionWidgetStates states = SessionWidgetStates::Build(*this);
    CreateWidgetFromState(kWidgetTypeSessionList, states.sessionList);
    CreateWidgetFromState(kWidgetTypeAudioConference, states.audioConference);
    CreateWidgetFromState(kWidgetTypeBackMonitor, states.backMonitor);
    CreateWidgetFromState(kWidgetTypeChat, states.chat);
    CreateWidgetFromState(kWidgetTypeFileShare, states.fileShare);
    CreateWidgetFromState(kWidgetTypeVideo, states.video);
    CreateWidgetFromState(kWidgetTypeWhiteboard, states.whiteboard);
    control->ApplyWidgetStates(states);
}

void CServerThreadInfo::RestoreClientWidgets(const std::vector<std::shared_ptr<IKLWidget>>& widgets)
{
    const SessionWidgetStates states = SessionWidgetStates::Build(*this);
    const auto control = m_control.lock();
    const auto manager = CWidgetManager::GetInstance();
    const std::shared_ptr<CServerClientBaseGUI> self = m_weakSelf.lock();
    for (const auto& widget : widgets)
    {
        if (!widget)
        {
            continue;
        }
        // Checked before the view is hidden for the move, so that a widget
        // left behind stays visible where it is.
        const auto old = widget->HasOneSession() ? widget->GetSession() : nullptr;
        if (!old)
        {
            klhelper::Log(
                L"Widget has invalid SCB Pointers. Not all widgets could be restored in "
                L"RestoreClientWidgets().",
                klhelper::LogLevelError);
            break;
        }
        const auto view = widget->GetView();
        if (view)
        {
            view->Hide(true);
        }
        manager->RestoreServerWidget(false, widget, false, self, old);
        const SessionWidgetStates::State* state = states.Find(widget->GetType());
        if (view && state)
        {
            view->SetCollapsed((state->expanded & 1) != 0);
        }
        manager->RemoveSessionFromWidgets(widget->GetType(), old);
        if (view)
        {
            view->Unhide(true);
        }
    }
    if (GetConnectionMode() == static_cast<int>(kMeetingMode))
    {
        WidgetRequest backMonitor;
        backMonitor.collapsed = states.backMonitor.expanded != 0;
        backMonitor.atFront = true;
        backMonitor.sessionMask = CServerThreadInfo::GetSessionKindBit(kMeetingMode);
        CreatePanelWidget(kWidgetTypeBackMonitor, backMonitor);
    }
    WidgetRequest sessionList;
    sessionList.collapsed = states.sessionList.expanded != 0;
    sessionList.atFront = true;
    CreatePanelWidget(kWidgetTypeSessionList, sessionList);
    if (control)
    {
        control->ApplyWidgetStates(states);
    }
}

std::shared_ptr<IKLWidget> CServerThreadInfo::CreateAudioConferenceWidgetOnce()
{
    if (m_audioConferenceWidgetCreated.exchange(true))
    {
        return nullptr;
    }
    return CreatePanelWidget(kWidgetTypeAudioConference, CommandWidgetRequest());
}

void CServerThreadInfo::Received_SwitchPresenter(const std::shared_ptr<BCommand>& command)
{
    CServerClientBaseGUI::Received_SwitchPresenter(command);
    if (!command)
    {
        return;
    }
    const auto accepted =
        command->GetParamBool(klnetwork::meetingcommand::presenterhandover::kParamConfirmed);
    if (accepted.first == 0 || accepted.second)
    {
        return;
    }
    const auto box = CreateServerMessageBox();
    box->SetTitleID(L"IDS_PRESENTER_CHANGE_DENIED_CAPTION");
    box->SetMessageID(L"IDS_PRESENTER_CHANGE_DENIED_TEXT");
    AddMessageBox(box);
    box->Show();
}

void CServerThreadInfo::Received_MeetingRequestPresenterHandover(
    const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return;
    }
    if (m_recorder && m_recorder->IsRecording())
    {
        m_recorder->StopRecording();
    }
    const auto requester = klhelper::DeserializeParticipantIdentifier(
        command->GetParam(klnetwork::meetingcommand::kParamSource));
    const auto nominee = klhelper::DeserializeParticipantIdentifier(
        command->GetParam(klnetwork::meetingcommand::requesthandover::kParamNominee));
    const std::int64_t stored =
        ReadInt64Setting(klshared::UserSettingsKeys::ParticipantNominatedAsPresenter,
                         klhelper::InvalidParticipantIdentifier.ToInt64());
    if (stored != klhelper::InvalidParticipantIdentifier.ToInt64())
    {
        // One nominee at a time for the whole application.
        klhelper::Log(
            klhelper::LogFormat(L"DC: Received_MeetingRequestPresenterHandover from \"%1%\" while "
                                L"already a participant \"%2%\" is nominated") %
                ParticipantText(requester) % std::to_wstring(stored),
            klhelper::LogLevelWarning);
        return;
    }
    // AskForConfirmation stores the nominee in the setting.
    klhelper::Log(klhelper::LogFormat(L"DC: \"%1%\" requested Presenter handover to \"%2%\"") %
                      ParticipantText(requester) % ParticipantText(nominee),
                  klhelper::LogLevelInfo);
    AskForConfirmation(nominee, kHandoverRequest, requester);
    const auto list = CWidgetManager::GetInstance()->GetWidget(kWidgetTypeSessionList, nullptr);
    if (const auto view = list ? list->GetView() : nullptr)
    {
        view->Refresh(kRefreshAll);
    }
}

void CServerThreadInfo::HandleNewRemoteFileInFileShareWidget()
{
    const auto param = GetConnectParam();
    if (!param)
    {
        klhelper::Log(
            L"CServerThreadInfo::HandleNewRemoteFileInFileShareWidget: invalid "
            L"ConnectParamPtr pointer!",
            klhelper::LogLevelError);
        return;
    }
    bool allowed = false;
    if (param->connectionMode == kMeetingMode)
    {
        const auto manager = GetParticipantManager();
        if (!manager)
        {
            klhelper::Log(
                L"CServerThreadInfo::HandleNewRemoteFileInFileShareWidget: invalid "
                L"ParticipantManagerPtr pointer!",
                klhelper::LogLevelError);
            return;
        }
        allowed = manager->CanParticipantRight11(manager->GetMyParticipantIdentifier());
    }
    else
    {
        allowed = GetAccessControl().GetShareFilesWithMe() == 0;
    }
    if (!allowed)
    {
        klhelper::Log(
            L"CServerThreadInfo::HandleNewRemoteFileInFileShareWidget: insufficient rights!",
            klhelper::LogLevelWarning);
        return;
    }
    if (!m_weakSelf.lock())
    {
        klhelper::Log(
            L"CServerThreadInfo::HandleNewRemoteFileInFileShareWidget: invalid "
            L"CServerClientBaseGUI pointer!",
            klhelper::LogLevelError);
        return;
    }
    if (!m_control.lock())
    {
        klhelper::Log(
            L"CServerThreadInfo::HandleNewRemoteFileInFileShareWidget: invalid "
            L"ControlPtr pointer!",
            klhelper::LogLevelError);
        return;
    }
    const auto widget = CreatePanelWidget(kWidgetTypeFileShare, CommandWidgetRequest());
    if (!widget)
    {
        klhelper::Log(
            L"CServerThreadInfo::HandleNewRemoteFileInFileShareWidget: invalid "
            L"KLWidgetPtr pointer!",
            klhelper::LogLevelError);
        return;
    }
    CWidgetManager::GetInstance()->ShowWidget(widget, kShowFlashWhenShown);
}

// --- Remote audio.

bool CServerThreadInfo::PartnerTakesRemoteAudio() const
{
    const auto param = GetConnectParam();
    return param && (param->incomingSession.partnerCapabilities & kRemoteAudioCapability) != 0;
}

std::shared_ptr<klmultimedia::CRemoteAudioSender> CServerThreadInfo::GetOrCreateRemoteAudioSender()
{
    std::shared_ptr<klmultimedia::CRemoteAudioSender> sender;
    bool created = false;
    {
        std::lock_guard<std::mutex> lock(m_widgetMutex);
        if (!m_remoteAudio)
        {
            m_remoteAudio = klmultimedia::CRemoteAudioSender::Create(
                std::weak_ptr<CServerClientBaseGUI>(m_weakSelf));
            created = true;
        }
        sender = m_remoteAudio;
    }
    if (created)
    {
        ApplyRemoteAudioQuality(GetQualitySettings());
    }
    return sender;
}

std::shared_ptr<klmultimedia::CRemoteAudioSender> CServerThreadInfo::GetRemoteAudioSender() const
{
    std::lock_guard<std::mutex> lock(m_widgetMutex);
    return m_remoteAudio;
}

void CServerThreadInfo::StartRemoteAudio()
{
    if (!PartnerTakesRemoteAudio())
    {
        ShowRemoteAudioNotAvailable();
        return;
    }
    GetOrCreateRemoteAudioSender()->Start();
}

void CServerThreadInfo::ShowRemoteAudioNotAvailable()
{
    const auto box = CreateServerMessageBox();
    box->SetTitleID(L"IDS_FEATURE_NOT_AVAILABLE");
    box->SetMessageID(L"IDS_FEATURE_NOT_AVAILABLE_INFORMATION");
    box->SetButton1ID(L"IDS_OK", nullptr);
    box->SetButton2ID(
        L"IDS_MORE_INFORMATION",
        [] { klhelper::OpenURL(TranslateStringID(L"IDS_FEATURE_NOT_AVAILABLE_LINK_MEETING")); });
    box->ShowModal();
}

void CServerThreadInfo::StopRemoteAudio()
{
    if (const auto sender = GetRemoteAudioSender())
    {
        sender->Stop();
    }
}

bool CServerThreadInfo::IsRemoteAudioRunning() const
{
    const auto sender = GetRemoteAudioSender();
    return sender && sender->IsStarted();
}

void CServerThreadInfo::StartMeetingRemoteAudio()
{
    if (GetConnectionMode() != static_cast<int>(kMeetingMode) || !PartnerTakesRemoteAudio())
    {
        return;
    }
    const bool enabled =
        ReadBoolSetting(klshared::UserSettingsKeys::MultiMedia_RemoteAudioSendEnabled, false);
    if (enabled)
    {
        StartRemoteAudio();
    }
}

std::uint32_t CServerThreadInfo::ApplyRemoteAudioQuality(
    const klshared::TQualitySettingsStruct& settings)
{
    const std::uint32_t rate = RemoteAudioRate(settings.QualityMode);
    if (const auto sender = GetRemoteAudioSender())
    {
        sender->SetQuality(rate);
    }
    return rate;
}

std::shared_ptr<klmultimedia::CRemoteAudioSender> CServerThreadInfo::GetRemoteAudioSource()
{
    return GetOrCreateRemoteAudioSender();
}

namespace
{

// The recorder's listener at the sender, removed when the recorder lets go.
class RemoteAudioRecordingSubscription : public IRecordedSubscription
{
public:
    RemoteAudioRecordingSubscription(std::weak_ptr<klmultimedia::CRemoteAudioSender> sender,
                                     boost::signals2::connection connection)
        : m_sender(std::move(sender)), m_connection(std::move(connection))
    {
    }
    ~RemoteAudioRecordingSubscription() override
    {
        if (const auto sender = m_sender.lock())
        {
            sender->RemoveCommandListener(m_connection);
        }
        else
        {
            m_connection.disconnect();
        }
    }
    bool IsConnected() const override { return m_connection.connected(); }

private:
    const std::weak_ptr<klmultimedia::CRemoteAudioSender> m_sender;
    boost::signals2::connection m_connection;
};

}  // namespace

std::shared_ptr<IRecordedSubscription> CServerThreadInfo::ConnectRemoteAudio(
    std::function<void(const klhelper::BCommand&)> slot)
{
    const auto sender = GetRemoteAudioSource();
    if (!sender || !slot)
    {
        return nullptr;
    }
    boost::signals2::connection connection = sender->AddCommandListener(
        [slot = std::move(slot)](const std::shared_ptr<klhelper::BCommand>& command)
        {
            if (command)
            {
                slot(*command);
            }
        });
    if (!connection.connected())
    {
        return nullptr;
    }
    return std::make_shared<RemoteAudioRecordingSubscription>(sender, std::move(connection));
}

bool CServerThreadInfo::ForwardToRemoteAudio(
    const std::function<void(klmultimedia::CRemoteAudioSender&)>& request)
{
    const auto sender = GetRemoteAudioSender();
    if (!sender || !request)
    {
        return false;
    }
    request(*sender);
    return true;
}

}  // namespace klgui
