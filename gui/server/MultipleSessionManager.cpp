/*
 * Replaces the session object of one side by one of the other when a running session changes
 * direction, and answers lookups and broadcasts that span both sides. A link command passes
 * through HandleCommand to SessionDirectionChange, which checks it and posts the work on windows
 * and widgets to the main thread. For a change to incoming, the new object is made and inserted
 * before posting; for a change to outgoing, lookup and creation both happen in the posted step.
 * The session lists belong to ClientSessions and SessionManagerServer, and a manager that is null
 * counts as a side without sessions.
 */
#include "gui/server/MultipleSessionManager.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/SessionDirectionCommands.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/server/recording/IServerSessionRecorder.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "ipc/InterProcessBase.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kOutgoingBroadcastFlags = 136;
namespace direction = klhelper::sessiondirection::change;
// Stored in the connect parameters for both directions of change: it tells that the session
// changed sides, not which way.
constexpr std::uint32_t kDirectionChanged = 2;
// The clipboard follows remote control: without it the partners leave the
// clipboard feature's recipients.
constexpr std::uint32_t kRemoteControlFeatureOfTransceiver =
    kldatatransceiver::DataTransceiverManager::kFeatureCodeClipboard;

// The result can be null, so callers test it before use.
std::shared_ptr<ClientSessions> OutgoingSessions()
{
    return ClientSessions::Peek();
}

// The partners no longer control this computer through the old object.
void EndPartnersRemoteControl(CServerThreadInfo& session)
{
    // A session without a transceiver or without a participant manager is left as it is, since the
    // feature is switched per participant.
    const auto transceiver = session.GetDataTransceiverManager();
    if (!transceiver)
    {
        return;
    }
    if (const auto participants = session.GetParticipantManager())
    {
        const auto access = session.GetAccessControl();
        for (const auto& participant : participants->GetParticipantIdentifiersSorted())
        {
            transceiver->SetFeatureEnabled(participant, kRemoteControlFeatureOfTransceiver, false,
                                           access);
        }
    }
}

// A panel takes the views another panel handed over, after its own; one
// it holds already stays where it is.
void TakeWidgetViews(IControl& panel, const std::vector<std::shared_ptr<IKLWidgetView>>& views)
{
    for (const auto& view : views)
    {
        panel.AddWidgetView(view, false);
    }
}

// The back monitor's view stops showing this computer's screen.
void StopBackMonitorView(const std::shared_ptr<IKLWidget>& backMonitor)
{
    if (const auto view = backMonitor ? backMonitor->GetView() : nullptr)
    {
        view->Refresh(0);
    }
}

// Unless this side keeps full control of its own screen, it no longer shows
// that screen to the others.
void StopShowingOwnScreen(CServerThreadInfo& session, CWidgetManager& widgets)
{
    const auto participants = session.GetParticipantManager();
    // Without a participant manager no rights can be shown for this side, so the invalid
    // identifier stands in and the screen is stopped below.
    const auto me = participants ? participants->GetMyParticipantIdentifier()
                                 : klhelper::InvalidParticipantIdentifier;
    // Full control takes both: this participant may control itself, and the session runs in the
    // all-capabilities mode. Either one alone still stops the view.
    if (participants && participants->CanControl(me, me) && participants->IsAllCapabilitiesMode())
    {
        return;
    }
    StopBackMonitorView(widgets.GetWidget(kWidgetTypeBackMonitor, nullptr));
}

// The new outgoing session's window shows (unless it was hidden and not
// minimised) with the widgets the incoming panel handed over.
void ShowWithWidgets(CClient& client, const std::vector<std::shared_ptr<IKLWidgetView>>& handed)
{
    if (const auto clientControl = client.GetControl())
    {
        // A visible window and a minimised one are both shown; a window that is hidden but not
        // minimised stays hidden. The views are handed over in all these cases.
        if (!clientControl->IsHidden() || clientControl->IsMinimized())
        {
            clientControl->Show();
        }
        TakeWidgetViews(*clientControl, handed);
    }
}

}  // namespace

// Registration happens here and not in a constructor, because shared_from_this needs an owning
// shared pointer to exist first. Repeated calls cost just the call_once check.
std::shared_ptr<MultipleSessionManager> MultipleSessionManager::GetInstance()
{
    auto manager = ProcessWideInstance<MultipleSessionManager>::GetInstance();
    if (manager)
    {
        manager->Register();
    }
    return manager;
}

void MultipleSessionManager::Register()
{
    // The link endpoint has to exist before the first GetInstance if commands are to arrive:
    // call_once does not run again, so an endpoint made later is not picked up here. The event is
    // registered either way.
    std::call_once(
        m_registered,
        [this]
        {
            const auto self = shared_from_this();
            if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
            {
                RegisterForCommands(self, endpoint);
            }
            GetHub()->RegisterEvent(klshared::EVENT_SESSION_END, self);
        });
}

void MultipleSessionManager::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[incoming::kServiceClass][klinterprocessbase::PriorityIncomingSessions] = {
        direction::kType};
}

bool MultipleSessionManager::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    return HandleIpcCommand(command);
}

// Checks class and type itself, since callers can reach it without going through the link's
// command map. True means that the command was meant for this manager, not that the change
// succeeded: SessionDirectionChange may still drop it.
bool MultipleSessionManager::HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
            incoming::kServiceClass ||
        command->GetCommandType() != direction::kType)
    {
        return false;
    }
    SessionDirectionChange(command);
    return true;
}

void MultipleSessionManager::SessionDirectionChange(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    // An ID of 0 names no session, so such a command is dropped without a log entry.
    const std::uint32_t sessionID = command->GetParamUInt(klhelper::ipclink::ParamSessionId).second;
    if (sessionID == 0)
    {
        return;
    }
    const std::uint32_t process = command->GetParamUInt(direction::kParamConnectedProcess).second;
    std::shared_ptr<MultipleSessionManager> self;
    try
    {
        // The posted steps capture this strong pointer, so the manager outlives them even when
        // Shutdown lets go of the global in between. The call throws once the last owner is gone.
        self = shared_from_this();
    }
    catch (const std::bad_weak_ptr&)
    {
        // The manager is going away: the change is abandoned like any other
        // that finds no session.
        klhelper::Log(L"CServerGUI::SessionDirectionChange(): the manager is shutting down",
                      klhelper::LogLevelError);
        return;
    }
    if (process == kNowOutgoing)
    {
        // The command travels along as a shared pointer because the posted step still reads the
        // partner's acceptance from it.
        PostToServerMainThread([self, command, sessionID]
                               { self->ChangeServerThreadInfoToClient(command, sessionID); });
        return;
    }
    if (process != kNowIncoming)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerGUI::SessionDirectionChange() invalid param "
                                          L"Session_DirectionChange_ConnectedProcess=%1%") %
                          process,
                      klhelper::LogLevelError);
        return;
    }
    const auto outgoing = OutgoingSessions();
    // Looked up here and not in the posted step, since the new incoming object is built at once
    // from the client's parameters and pseudo socket.
    const std::shared_ptr<CClient> client = outgoing ? outgoing->FindSession(sessionID) : nullptr;
    if (!client)
    {
        klhelper::Log(L"CServerGUI::SessionDirectionChange(): Client not found!",
                      klhelper::LogLevelError);
        return;
    }
    klhelper::Log(L"DC: CServerGUI::SessionDirectionChange(): found Client changing to server",
                  klhelper::LogLevelInfo);
    const auto param = client->GetConnectParam();
    if (param)
    {
        // Marked before CreateForSocket receives the parameters, so the new object sees the change
        // from its start.
        param->directionChanged = kDirectionChanged;
    }
    // Made here, before the posted step, so that the session's commands
    // that arrive meanwhile find their new object.
    const auto session = CServerThreadInfo::CreateForSocket(param, client->GetPseudoSocket());
    const auto manager = SessionManagerServer::GetInstance();
    // Set before InsertSession makes the session visible to other threads, so whoever finds it by
    // ID finds it with its manager.
    session->SetSessionManager(std::weak_ptr<klshared::ISessionManager>(manager));
    manager->InsertSession(sessionID, session);
    PostToServerMainThread([self, client, session]
                           { self->ChangeClientToServerThreadInfo(client, session); });
}

// The main-thread part of a change to outgoing. The incoming object stays in its manager until the
// client has been created and has taken over the widgets, so a lookup by ID keeps finding one side
// or the other during the change.
void MultipleSessionManager::ChangeServerThreadInfoToClient(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t sessionID)
{
    // The session may have ended between the command and this step, so it is looked up now by ID;
    // if it is gone, the change is dropped before anything was altered.
    const auto manager = SessionManagerServer::Peek();
    const auto session = manager ? manager->FindServerThreadInfo(sessionID) : nullptr;
    if (!session)
    {
        klhelper::Log(L"CServerGUI::SessionDirectionChange(): ServerThreadInfo not found!",
                      klhelper::LogLevelError);
        return;
    }
    klhelper::Log(
        L"DC: CServerGUI::SessionDirectionChange(): found ServerThreadInfo changing to "
        L"client",
        klhelper::LogLevelInfo);
    const auto param = session->GetConnectParam();
    if (param)
    {
        // The session goes on as an outgoing one, so its rights are replaced by the user's Client
        // settings. This has to precede CreateClientSession, which receives these parameters.
        param->accessControl = klclientbase::RCAccessControlSettings::Load(
            klclientbase::RCAccessControlSettings::Client, klshared::GetUserSettings().get());
        param->directionChanged = kDirectionChanged;
    }

    // The panel of incoming sessions hands its widgets to the new side.
    const auto serverControl = CServerControl::GetInstance();
    // Collected while the old session is still running; ShowWithWidgets gives the views to the
    // client's panel at the end, once the client's window had its chance to show.
    const std::vector<std::shared_ptr<IKLWidgetView>> handed =
        serverControl ? serverControl->GetWidgetViews()
                      : std::vector<std::shared_ptr<IKLWidgetView>>();

    EndPartnersRemoteControl(*session);
    // Set before audio and recorder are stopped, so the session already counts as ended by a
    // direction change while they wind down.
    session->SetStoppedOnDirectionChange(true);
    session->StopRemoteAudio();
    session->StopSessionRecorder();

    // The client is built on the same pseudo socket, so the connection itself goes on.
    SessionManagerClient::GetInstance()->CreateClientSession(session->GetPseudoSocket(), param,
                                                             true);
    const auto outgoing = OutgoingSessions();
    // Null when no client came into being. The old session is still taken down from here on, and
    // the steps that need the client are skipped.
    const auto client = outgoing ? outgoing->FindSession(sessionID) : nullptr;
    const auto widgets = CWidgetManager::GetInstance();
    StopShowingOwnScreen(*session, *widgets);
    // The old session is still in the list at this point, so a count of 1 means that it is the
    // only incoming one. With 2 or more, the widgets stay with the incoming side, where the other
    // sessions use them.
    if (client && manager->GetAllServerThreadInfos().size() == 1)
    {
        // The outgoing session serves the incoming one's widgets in its
        // panel from now on.
        for (const auto& widget : widgets->GetWidgetsOfSession(session, kAllWidgetTypes))
        {
            widgets->RestoreClientWidget(widget, client, session);
        }
    }
    const auto state = command->GetParamBool(direction::kParamAcceptedByPartner);
    // The first value tells whether the parameter was in the command at all; without it the
    // history entry keeps its state.
    if (state.first != 0 && param)
    {
        CConnectionHistoryManager::GetInstance()->UpdateEntryState(param->partnerID, state.second);
    }
    if (client)
    {
        // Comes after StopRemoteAudio on the old object, so the client takes over audio that has
        // been given up.
        client->StartRemoteAudio();
    }
    // The old object's end tells the service that the change is complete.
    manager->SessionTerminatedOnDirectionOrPresenterChange(sessionID);
    if (client)
    {
        ShowWithWidgets(*client, handed);
    }
    if (const auto server = GetServerGUI())
    {
        server->SetShowClientOnNextPresentation(true);
    }
}

// The main-thread part of a change to incoming; the new session is already in
// SessionManagerServer. The connection mode decides the rest: remote control moves views and
// widgets over and drops the client, while any other mode, or missing parameters, keeps the client
// as the holder of the meeting's panel.
void MultipleSessionManager::ChangeClientToServerThreadInfo(
    const std::shared_ptr<CClient>& client, const std::shared_ptr<CServerThreadInfo>& session)
{
    const auto param = session->GetConnectParam();
    const bool remoteControl = param && param->connectionMode == incoming::kRemoteControlMode;
    // A meeting's presenter goes on working in the meeting's panel, which
    // keeps its widgets: the incoming side shows no panel of its own for it.
    const auto clientControl = remoteControl ? client->GetControl() : nullptr;
    const std::vector<std::shared_ptr<IKLWidgetView>> handed =
        clientControl ? clientControl->GetWidgetViews()
                      : std::vector<std::shared_ptr<IKLWidgetView>>();
    client->DisableRemoteAudio();
    const auto widgets = CWidgetManager::GetInstance();
    StopBackMonitorView(widgets->GetWidget(kWidgetTypeBackMonitor, client));
    // Only a remote-control session takes the old side's widgets along; a
    // meeting keeps them where they are.
    if (remoteControl)
    {
        // The widgets are looked up by the client, so this must run before ReleaseWidgets and
        // before the client leaves its list.
        session->RestoreClientWidgets(widgets->GetWidgetsOfSession(client, kAllWidgetTypes));
        client->ReleaseWidgets();
        if (const auto outgoing = OutgoingSessions())
        {
            outgoing->Remove(client);
        }
    }
    else
    {
        // The meeting's panel stays with the outgoing side, whose close ends
        // the meeting through the incoming one from now on.
        session->SetMeetingPanelSession(client);
        const std::uint32_t sessionID = session->GetSessionID();
        const std::weak_ptr<CClient> weakClient = client;
        // The client holds this callback, so a strong pointer to the client in it would keep the
        // client alive through itself. The incoming session is kept by ID alone and looked up
        // again when the panel closes.
        client->SetCloseAfterPresenterChange(
            [sessionID, weakClient](bool forEverybody)
            {
                if (const auto manager = SessionManagerServer::Peek())
                {
                    // The reason is 1 when the meeting ends for everybody and 0 when just this
                    // side leaves. EndServerThread passes it to the partner as true or false.
                    manager->EndServerThread(sessionID, false, forEverybody ? 1 : 0);
                }
                // Its thread ended with the change: nothing else lets it go.
                const auto outgoing = OutgoingSessions();
                if (const auto left = weakClient.lock(); left && outgoing)
                {
                    outgoing->Remove(left);
                }
            });
    }
    if (const auto socket = session->GetPseudoSocket())
    {
        socket->SetEnabled(true);
    }
    if (const auto serverControl = CServerControl::GetInstance())
    {
        // For a meeting the list is empty, so the incoming panel gains nothing.
        TakeWidgetViews(*serverControl, handed);
    }
    session->StartMeetingRemoteAudio();
    if (const auto recorder = session->GetSessionRecorder())
    {
        recorder->AutoStart();
    }
}

void MultipleSessionManager::HandleEvent(klshared::eEventType type,
                                         std::shared_ptr<klshared::CEventProperties> properties)
{
    // Acts on the end of the last session only: while either side still lists one, the event is
    // ignored. This relies on the ended session having left its list before the event is raised.
    if (type != klshared::EVENT_SESSION_END || !properties || HasAnySession())
    {
        return;
    }
    if (!properties->HasValue(klshared::PROPERTY_SESSION_DIRECTION))
    {
        return;
    }
    const int direction = properties->GetInt(klshared::PROPERTY_SESSION_DIRECTION);
    // Any other direction leaves the main window as it is.
    if (direction == 1 || direction == 2)
    {
        if (const auto server = GetServerGUI())
        {
            server->RestoreMainWindow();
        }
    }
}

// The order of the two lookups matters while both sides hold an object for the same ID. After a
// meeting turned incoming, the client stays in the outgoing list, so it keeps being the one
// returned here.
std::shared_ptr<klshared::CServerClientBase> MultipleSessionManager::FindServerClientBase(
    std::uint32_t sessionID)
{
    if (const auto outgoing = OutgoingSessions())
    {
        if (auto client = outgoing->FindSession(sessionID))
        {
            return client;
        }
    }
    if (const auto incoming = SessionManagerServer::Peek())
    {
        return incoming->FindServerThreadInfo(sessionID);
    }
    return nullptr;
}

// Joins two lists taken one after the other, with no lock across both. A session in the middle of
// a direction change can therefore appear twice, once as each side's object.
std::vector<std::shared_ptr<klshared::CServerClientBase>>
MultipleSessionManager::ListServerClientBases()
{
    std::vector<std::shared_ptr<klshared::CServerClientBase>> sessions;
    if (const auto outgoing = OutgoingSessions())
    {
        for (auto& client : outgoing->GetSessions())
        {
            if (client)
            {
                sessions.push_back(std::move(client));
            }
        }
    }
    if (const auto incoming = SessionManagerServer::Peek())
    {
        for (auto& session : incoming->GetAllServerThreadInfos())
        {
            if (session)
            {
                // Moves out of the copy that GetAllServerThreadInfos returned; the manager's map
                // keeps its own pointers.
                sessions.push_back(std::move(session));
            }
        }
    }
    return sessions;
}

// Null stands for two cases that callers cannot tell apart: no session has the ID, or the session
// has no participant manager.
std::shared_ptr<klshared::CParticipantManager>
MultipleSessionManager::GetParticipantManagerOfSession(std::uint32_t sessionID)
{
    const auto session = FindServerClientBase(sessionID);
    return session ? session->GetParticipantManager() : nullptr;
}

std::shared_ptr<klshared::CPseudoSocket> MultipleSessionManager::GetPseudoSocketOfSession(
    std::uint32_t sessionID)
{
    const auto session = FindServerClientBase(sessionID);
    return session ? session->GetPseudoSocket() : nullptr;
}

// Asks the incoming side first, the reverse of FindServerClientBase, so a participant known on
// both sides resolves to the incoming session's socket.
std::shared_ptr<klshared::CPseudoSocket> MultipleSessionManager::FindSessionForParticipant(
    const klhelper::ParticipantIdentifier& participant)
{
    if (const auto incoming = SessionManagerServer::Peek())
    {
        if (auto socket = incoming->FindSocketForParticipant(participant))
        {
            return socket;
        }
    }
    if (const auto outgoing = OutgoingSessions())
    {
        for (const auto& client : outgoing->GetSessions())
        {
            const auto manager = client ? client->GetParticipantManager() : nullptr;
            if (manager && manager->HasParticipant(participant))
            {
                return client->GetPseudoSocket();
            }
        }
    }
    return nullptr;
}

// The result is true even when no session was there to receive the command, so it says nothing
// about delivery.
bool MultipleSessionManager::BroadcastCommand(const klhelper::BCommand& command)
{
    if (const auto outgoing = OutgoingSessions())
    {
        for (const auto& client : outgoing->GetSessions())
        {
            const auto socket = client ? client->GetPseudoSocket() : nullptr;
            if (socket)
            {
                // Each socket gets its own copy: the caller's command is const, and nothing a send
                // does to its copy reaches the next recipient.
                klhelper::BCommand copy(command);
                socket->Send(copy, kOutgoingBroadcastFlags, 1, nullptr, 0);
            }
        }
    }
    if (const auto incoming = SessionManagerServer::Peek())
    {
        incoming->BroadcastCommand(command);
    }
    return true;
}

void MultipleSessionManager::StopFileTransfers()
{
    if (const auto incoming = SessionManagerServer::Peek())
    {
        // The sessions go on: their partners hear that the file transfer
        // was ended.
        incoming->StopFileTransfers(false);
    }
}

void MultipleSessionManager::SendCommandToSessionsWithAVChannels(const klhelper::BCommand& command,
                                                                 std::uint32_t mask,
                                                                 std::uint32_t partnerID)
{
    if (const auto incoming = SessionManagerServer::Peek())
    {
        incoming->SendCommandToSessionsWithAVChannels(command, mask, partnerID);
    }
}

std::vector<std::shared_ptr<CServerThreadInfo>> MultipleSessionManager::GetSessionsWithAVChannels(
    std::uint32_t mask, bool onlyMatching)
{
    const auto incoming = SessionManagerServer::Peek();
    return incoming ? incoming->GetSessionsWithAVChannels(mask, onlyMatching)
                    : std::vector<std::shared_ptr<CServerThreadInfo>>();
}

// Looks at the two sides one after the other, so the answer describes a moment that may have
// passed when the caller acts on it.
bool MultipleSessionManager::HasAnySession() const
{
    const auto outgoing = OutgoingSessions();
    if (outgoing && !outgoing->GetSessions().empty())
    {
        return true;
    }
    const auto incoming = SessionManagerServer::Peek();
    return incoming && incoming->HasSessions();
}

// Unregisters first, so that the hub stops reporting session ends to a manager that is about to
// go. Steps already posted hold the manager themselves and still run.
void MultipleSessionManager::Shutdown()
{
    GetHub()->UnregisterEvent(klshared::EVENT_SESSION_END, this);
    Release();
}

}  // namespace klgui
