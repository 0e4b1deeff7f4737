/*
 * Keeps the incoming sessions in a map by ID, from their announcement by the service to their end.
 * Session information creates or refreshes a session, while conference information waits in a
 * store of its own until the next session information for that ID. Lookups copy shared pointers
 * out under the map lock, and sessions leave through RemoveSession, which takes that lock
 * exclusively. The lock is not recursive: code that holds it must not call a method that takes it
 * again. Most work on sessions therefore runs over a copied list.
 */
#include "gui/server/SessionManagerServer.h"

#include <utility>

#include "app/mainwindow/IMainWindow.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "gui/mainwindow/state/PatternScreenNotice.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/incoming/IncomingCommands.h"
#include "gui/server/remotesupport/CSessionIncomingRemoteSupport.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "gui/server/remotesupport/RemoteSupportSessionManager.h"
#include "gui/server/remotesupport/sendfile/CSendFileModuleConnector.h"
#include "gui/server/remotesupport/sendfile/CSendFileModule_Server.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "ipc/InterProcessBase.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/SessionEvents.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/SessionMediaRouting.h"
#include "session/helpers/ClientInformation.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
using namespace incoming;

namespace
{

using klhelper::BCommand;
namespace sessioninformation = klhelper::incomingservice::sessioninformation;

constexpr std::uint8_t kSessionInformationType = sessioninformation::kType;
constexpr std::uint8_t kConferenceInformationType =
    klhelper::incomingservice::conferenceinformation::kType;
constexpr std::uint32_t kIncomingStartType = 5;
constexpr std::int32_t kPropertyMeetingNumber = 1021;
constexpr std::int32_t kPropertyMeetingPassword = 1022;
constexpr std::int32_t kPropertyStatefulState = 1028;
constexpr std::int32_t kStatefulSessionEnded = 32;
constexpr std::uint32_t kPartnerNameOptions = 60;

// Drops the flag that tells whether the parameter was present, so a missing one and a sent 0 look
// the same. Where that difference matters, the code reads the pair itself.
std::uint32_t ReadUInt(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).second;
}

bool ReadBool(const BCommand& command, std::uint8_t number)
{
    return command.GetParamBool(number).second;
}

// Copies the session information's parameters into new connect parameters;
// a missing one reads as 0 or empty.
void FillConnectParam(klshared::CConnectParam& param, const BCommand& command)
{
    const auto name = command.GetParamString(sessioninformation::kPartnerName);
    if (name.first != 0)
    {
        param.partnerName = name.second;
    }
    param.partnerID = ReadUInt(command, sessioninformation::kPartnerId);
    // An ID of 0 gets no text, so the text "0" is not stored as if it named a partner.
    if (param.partnerID != 0)
    {
        param.partnerIDText = std::to_wstring(param.partnerID);
    }
    param.partnerCodes[0] = ReadUInt(command, sessioninformation::kPartnerCodeFirst);
    param.partnerCodes[1] = ReadUInt(command, sessioninformation::kPartnerCodeSecond);
    param.partnerCodes[2] = ReadUInt(command, sessioninformation::kPartnerCodeThird);
    param.lanConnection = ReadBool(command, sessioninformation::kLan);
    param.incomingSession.value8 = ReadUInt(command, sessioninformation::kKeptValue8);
    param.incomingSession.value12 = ReadUInt(command, sessioninformation::kKeptValue12);
    param.incomingSession.value18 = ReadUInt(command, sessioninformation::kKeptValue18);
    param.incomingSession.instantSupportFlags =
        ReadUInt(command, sessioninformation::kInstantSupportFlags);
    param.ignoreCommands = ReadBool(command, sessioninformation::kIgnoreCommands);
    param.meetingIdentifier = klhelper::MeetingIdentifier(
        command.GetParamString(sessioninformation::kMeetingIdentifier).second);
    param.participantSynchronisation =
        ReadBool(command, sessioninformation::kParticipantSynchronisation);
    param.meetingPassword = command.GetParamString(sessioninformation::kMeetingPassword).second;
    param.incomingSession.partnerCapabilities =
        ReadUInt(command, sessioninformation::kPartnerCapabilities);
    param.supportSession = klhelper::SupportSessionIdentifier(
        command.GetParamString(sessioninformation::kSupportSession).second);
    const auto participant = command.GetParamINT64(sessioninformation::kPartnerParticipant);
    if (participant.first != 0)
    {
        param.incomingSession.partnerParticipant = participant.second;
    }
    // Overrides the participant just read: in meeting mode the announced one is not used. The
    // connection mode must therefore be set before this function runs, as CreateSession does.
    if (param.connectionMode == kMeetingMode)
    {
        param.incomingSession.partnerParticipant = klhelper::InvalidParticipantIdentifier.ToInt64();
    }
}

// Tests for null here, so BroadcastCommand can pass map entries on unchecked.
bool SendThroughSocket(const SessionManagerServer::SessionPtr& session, const BCommand& command,
                       std::uint32_t flags)
{
    return session && SendToSessionPartner(*session, command, flags);
}

}  // namespace

std::shared_ptr<SessionManagerServer> SessionManagerServer::GetInstance()
{
    auto manager = ProcessWideInstance<SessionManagerServer>::GetInstance();
    if (manager)
    {
        manager->Register();
    }
    return manager;
}

SessionManagerServer::SessionManagerServer() = default;

SessionManagerServer::~SessionManagerServer() = default;

void SessionManagerServer::Register()
{
    // The link handlers are set up just when an endpoint exists at first use; the two events are
    // registered in either case. The block runs once, so an endpoint made later is not picked up
    // here.
    std::call_once(
        m_registered,
        [this]
        {
            const auto self = shared_from_this();
            if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
            {
                RegisterForCommands(self, endpoint);
                m_commandHandlers = IncomingSessionCommandHandlers::Create(self, endpoint);
            }
            GetHub()->RegisterEvent(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, self);
            GetHub()->RegisterEvent(klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED, self);
        });
}

void SessionManagerServer::GetCommands(klinterprocessbase::CommandMap& commands)
{
    // These types and the cases in HandleIpcCommand belong together: a type added here alone would
    // be delivered and then refused.
    commands[kServiceClass][klinterprocessbase::PriorityIncomingSessions] = {
        kSessionInformationType, kConferenceInformationType};
}

bool SessionManagerServer::HandleCommand(const std::shared_ptr<BCommand>& command)
{
    return HandleIpcCommand(command);
}

// False means that the command is not for this manager. A command with a zero session ID still
// gives true, although its handler drops it.
bool SessionManagerServer::HandleIpcCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command || command->GetParamUChar(BCommand::kParamCommandClass).second != kServiceClass)
    {
        return false;
    }
    switch (command->GetCommandType())
    {
        case kSessionInformationType:
            HandleSessionInformation(*command);
            return true;
        case kConferenceInformationType:
            // Stored even when the session exists already; the next session information for that
            // ID hands it on.
            StoreConferenceInformation(command);
            return true;
        default:
            return false;
    }
}

void SessionManagerServer::HandleSessionInformation(const BCommand& command)
{
    const std::uint32_t sessionID = ReadUInt(command, klhelper::ipclink::ParamSessionId);
    if (sessionID == 0)
    {
        // Every session has an ID; one without cannot be told apart.
        klhelper::Log(L"SessionManagerServer: session information without session ID ignored",
                      klhelper::LogLevelWarning);
        return;
    }
    SessionPtr session;
    {
        // The lock covers the lookup alone, because CreateSession ends up in InsertSession, which
        // takes the same lock.
        std::unique_lock<std::shared_mutex> lock(m_mapMutex);
        const auto found = m_sessions.find(static_cast<std::int32_t>(sessionID));
        if (found != m_sessions.end())
        {
            session = found->second;
        }
    }
    if (!session)
    {
        session = CreateSession(sessionID, command);
    }
    // Done for new and known sessions alike, so that information stored after the first
    // announcement goes out with a repeated one.
    DeliverConferenceInformation(session);

    // A repeated announcement refreshes what may have changed.
    const auto param = session->GetConnectParam();
    if (param)
    {
        const auto partnerID = command.GetParamUInt(sessioninformation::kPartnerId);
        // Read as pairs: a repeated announcement may leave parameters out, and a missing one must
        // not overwrite a known value with 0 or an empty text.
        if (partnerID.first != 0)
        {
            param->partnerID = partnerID.second;
            param->partnerIDText = std::to_wstring(partnerID.second);
        }
        const auto ignore = command.GetParamBool(sessioninformation::kIgnoreCommands);
        if (ignore.first != 0)
        {
            param->ignoreCommands = ignore.second;
        }
        const auto name = command.GetParamString(sessioninformation::kPartnerName);
        if (name.first != 0)
        {
            param->partnerName = name.second;
        }
        // The desktop program shows this partner the pattern screen.
        const auto patternScreen =
            command.GetParamString(klshared::connectioninfo::kParamPatternScreenNotice);
        // Unlike the fields above, the notice does not persist: an announcement without the
        // parameter clears it.
        SetPatternScreenNotice(sessionID, patternScreen.first != 0 ? patternScreen.second : L"");
        if (param->connectionMode == kMeetingMode)
        {
            if (const auto mainWindow = GetMainWindow())
            {
                // Window work belongs on the main thread, so it is posted. This happens with each
                // announcement of a meeting, not just the first.
                PostToServerMainThread([mainWindow] { mainWindow->Minimize(); });
            }
        }
    }
    if (const auto control = CServerControl::GetInstance())
    {
        control->Show();
    }
}

// The order follows from what each step needs. The mode is set before FillConnectParam tests it,
// the session manager is set before InsertSession makes the session visible, and the participant
// manager starts last, when a lookup by ID already finds the session.
SessionManagerServer::SessionPtr SessionManagerServer::CreateSession(std::uint32_t sessionID,
                                                                     const BCommand& command)
{
    const auto param = klshared::CreateConnectParam(this, false);
    param->sessionID = sessionID;
    param->connectionStartType = kIncomingStartType;
    param->SetConnectionMode(ReadUInt(command, sessioninformation::kConnectionMode));
    // The meeting flag stands for a meeting this side set up; a partner's
    // incoming meeting session is none, so it starts without control of
    // this computer.
    param->meetingSession = false;
    FillConnectParam(*param, command);

    SessionPtr session = CServerThreadInfo::CreateForSessionID(param, sessionID);
    session->SetSessionManager(std::weak_ptr<klshared::ISessionManager>(shared_from_this()));
    InsertSession(sessionID, session);
    session->StartParticipantManager();

    param->incomingSession.flag10 = ReadBool(command, sessioninformation::kKeptFlag10);
    if (param->connectionMode == kMeetingMode)
    {
        // Raised after the session was inserted and its parameters were filled, so a listener can
        // look the session up by the ID in the event.
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionID));
        properties->SetInt(kPropertyMeetingNumber, param->meetingIdentifier.GetNumber());
        properties->SetString(kPropertyMeetingPassword, param->meetingPassword);
        GetHub()->RaiseEvent(klshared::EVENT_SESSION_MEETING_STARTED, properties);
    }
    return session;
}

// Takes the command out of the store, so a stored one is handed on at most once. Without an entry
// for the session nothing happens.
void SessionManagerServer::DeliverConferenceInformation(const SessionPtr& session)
{
    std::shared_ptr<BCommand> information;
    {
        std::lock_guard<std::mutex> lock(m_conferenceMutex);
        const auto found =
            m_conferenceInfo.find(static_cast<std::int32_t>(session->GetSessionID()));
        if (found == m_conferenceInfo.end())
        {
            return;
        }
        information = found->second;
        m_conferenceInfo.erase(found);
    }
    // Handed on outside the store's lock: the session raises an event.
    session->Received_ConferenceInfo(information);
}

void SessionManagerServer::StoreConferenceInformation(const std::shared_ptr<BCommand>& command)
{
    const std::uint32_t sessionID = ReadUInt(*command, klhelper::ipclink::ParamSessionId);
    if (sessionID == 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_conferenceMutex);
    // A later command for the same session replaces one that was not handed on yet.
    m_conferenceInfo[static_cast<std::int32_t>(sessionID)] = command;
}

void SessionManagerServer::HandleEvent(klshared::eEventType type,
                                       std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties)
    {
        return;
    }
    const auto sessionID =
        static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID));
    if (type == klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED)
    {
        // Other states pass without effect. The end reported here removes the session directly,
        // without the message to the partner that EndServerThread sends.
        if (properties->HasValue(kPropertyStatefulState) &&
            properties->GetInt(kPropertyStatefulState) == kStatefulSessionEnded)
        {
            RemoveSession(sessionID);
        }
        return;
    }
    if (type == klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED)
    {
        OnParticipantManagerSynchronized(sessionID);
    }
}

void SessionManagerServer::OnParticipantManagerSynchronized(std::uint32_t sessionID)
{
    // The event may come after the session has gone; then there is nothing to set up.
    const SessionPtr synchronised = FindServerThreadInfo(sessionID);
    if (!synchronised)
    {
        return;
    }
    synchronised->RestoreWidgets();
    // The panel's header names the partner, whom the session knows now.
    if (const auto panel = synchronised->GetControlPanel())
    {
        panel->Refresh();
    }
    // The widgets of the other sessions serve the synchronised one as well.
    const auto widgets = CWidgetManager::GetInstance();
    // Walks a copy of the list, so widget code runs without the map lock and may ask this manager
    // for sessions.
    for (const auto& other : GetAllServerThreadInfos())
    {
        if (!other || other == synchronised)
        {
            continue;
        }
        for (const auto& widget : widgets->GetWidgetsOfSession(other, kAllWidgetTypes))
        {
            // Nothing when the widget holds the session already.
            widget->AddSession(synchronised);
        }
    }
    if (const auto server = GetServerGUI())
    {
        server->SendBlockedWindows();
    }
    synchronised->StartMeetingRemoteAudio();
}

std::shared_ptr<klshared::CServerClientBase> SessionManagerServer::FindServerClientBase(
    std::uint32_t sessionID)
{
    return FindServerThreadInfo(sessionID);
}

// The pointer is copied under the lock, so the caller keeps the session alive even if
// RemoveSession takes it out meanwhile. Keys are signed: ID 4294967295 is stored as -1, and it is
// found because the lookup uses the same cast as the insertion.
SessionManagerServer::SessionPtr SessionManagerServer::FindServerThreadInfo(
    std::uint32_t sessionID) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    const auto found = m_sessions.find(static_cast<std::int32_t>(sessionID));
    return found == m_sessions.end() ? nullptr : found->second;
}

// Compares the text exactly. FillConnectParam writes partner 123 as "123", so a search for "0123"
// or "123 " finds nothing.
SessionManagerServer::SessionPtr SessionManagerServer::FindServerThreadInfoByPartnerId(
    const std::wstring& partnerID) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    for (const auto& [id, session] : m_sessions)
    {
        const auto param = session ? session->GetConnectParam() : nullptr;
        if (param && param->partnerIDText == partnerID)
        {
            return session;
        }
    }
    return nullptr;
}

// With more than one meeting, the session with the lowest map key is returned.
SessionManagerServer::SessionPtr SessionManagerServer::FindMeetingSession() const
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    for (const auto& [id, session] : m_sessions)
    {
        if (session && session->GetConnectionMode() == static_cast<int>(kMeetingMode))
        {
            return session;
        }
    }
    return nullptr;
}

// First means the lowest signed key, not the oldest session. ID 2147483648 is stored as a negative
// key and so comes before ID 1.
SessionManagerServer::SessionPtr SessionManagerServer::GetFirstServerThreadInfo() const
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    return m_sessions.empty() ? nullptr : m_sessions.begin()->second;
}

// The copy lets callers end sessions or call back into this manager while they iterate, which
// would deadlock under the map lock. An entry may have left the map by the time it is visited,
// though the pointer keeps it alive.
std::vector<SessionManagerServer::SessionPtr> SessionManagerServer::GetAllServerThreadInfos() const
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    std::vector<SessionPtr> sessions;
    for (const auto& [id, session] : m_sessions)
    {
        sessions.push_back(session);
    }
    return sessions;
}

bool SessionManagerServer::HasSessions() const
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    return !m_sessions.empty();
}

bool SessionManagerServer::IsFileTransferRunning() const
{
    for (const auto& session : GetAllServerThreadInfos())
    {
        if (session && session->IsFileTransferRunning())
        {
            return true;
        }
    }
    return false;
}

bool SessionManagerServer::HasSessionWithPartnerCode() const
{
    for (const auto& session : GetAllServerThreadInfos())
    {
        const auto param = session ? session->GetConnectParam() : nullptr;
        if (param && param->HasPartnerCode())
        {
            return true;
        }
    }
    return false;
}

// The participant managers are asked outside the map lock. If several sessions hold the
// participant, the one with the lowest key answers.
std::shared_ptr<klshared::CPseudoSocket> SessionManagerServer::FindSocketForParticipant(
    const klhelper::ParticipantIdentifier& participant) const
{
    for (const auto& session : GetAllServerThreadInfos())
    {
        const auto manager = session ? session->GetParticipantManager() : nullptr;
        if (manager && manager->HasParticipant(participant))
        {
            return session->GetPseudoSocket();
        }
    }
    return nullptr;
}

void SessionManagerServer::AddSession()
{
    klhelper::Log(L"SessionManagerServer::AddSession() without a connection: nothing to add",
                  klhelper::LogLevelWarning);
}

// Returns 1 when the session was added and 0 when it was refused; the value is not an ID. One
// connection gets two objects under the same ID: the remote-support session in its registry and
// the CServerThreadInfo in this map. RemoveSession takes out both.
int SessionManagerServer::AddSession(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                                     const std::shared_ptr<klshared::CConnectParam>& param)
{
    if (!param || !socket || param->connectionMode != kRemoteSupportMode)
    {
        klhelper::Log(L"Unknown Connection Mode", klhelper::LogLevelError);
        return 0;
    }
    // The computer is the controlled side here, so the rights come from the Server settings. They
    // are loaded before either object receives the parameters.
    param->accessControl = klclientbase::RCAccessControlSettings::Load(
        klclientbase::RCAccessControlSettings::Server, klshared::GetUserSettings().get());
    const auto remoteSupport = klremotesupport::CSessionIncomingRemoteSupport::Create(
        socket, param, std::make_shared<klremotesupport::RSModuleServerFactory>());
    klremotesupport::RemoteSupportSessionManager::GetInstance()->AddSession(remoteSupport);
    const SessionPtr session = CServerThreadInfo::CreateForSocket(param, socket);
    session->SetSessionManager(std::weak_ptr<klshared::ISessionManager>(shared_from_this()));
    session->StartParticipantManager();
    // Connected before the main stream is created, so that what its creation signals is not
    // missed.
    remoteSupport->ConnectStreamSignals();
    remoteSupport->CreateModuleStream(klremotesupport::CRemoteSupportSession::kMainStreamType);
    {
        // The interface's side of the send-file module: its notices and
        // questions, for as long as the session runs.
        std::unique_lock<std::shared_mutex> lock(m_mapMutex);
        // The block ends the lock before InsertSession below takes the same mutex.
        m_sendFileConnectors[param->sessionID] =
            CreateSendFileModuleConnector(static_cast<int>(param->sessionID));
    }
    InsertSession(param->sessionID, session);
    return 1;
}

void SessionManagerServer::InsertSession(std::uint32_t sessionID, const SessionPtr& session)
{
    std::unique_lock<std::shared_mutex> lock(m_mapMutex);
    // An entry that already has this ID is replaced, not kept.
    m_sessions[static_cast<std::int32_t>(sessionID)] = session;
}

// The result tells whether other sessions remain, not whether the ID was found. An unknown ID
// still has its notice cleared and its remote-support entry looked for.
bool SessionManagerServer::RemoveSession(std::uint32_t sessionID)
{
    // The removed session is released after the lock, so its destructor
    // never runs under the map lock.
    SessionPtr removed;
    // Declared outside the locked block for the same reason as the session: it is released after
    // the lock.
    std::shared_ptr<CSendFileModuleConnector> connector;
    bool remaining = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_mapMutex);
        const auto found = m_sessions.find(static_cast<std::int32_t>(sessionID));
        if (found != m_sessions.end())
        {
            removed = std::move(found->second);
            m_sessions.erase(found);
        }
        const auto sendFile = m_sendFileConnectors.find(sessionID);
        if (sendFile != m_sendFileConnectors.end())
        {
            connector = std::move(sendFile->second);
            m_sendFileConnectors.erase(sendFile);
        }
        // Read under the same lock as the erase. When the last two sessions are removed at the
        // same time, the first call gets true and the second false.
        remaining = !m_sessions.empty();
    }
    SetPatternScreenNotice(sessionID, L"");
    // A remote-support session beside it leaves the registry with it.
    const auto registry = klremotesupport::RemoteSupportSessionManager::GetInstance();
    if (const auto remoteSupport = registry->FindSession(static_cast<std::int32_t>(sessionID)))
    {
        registry->RemoveSession(remoteSupport);
        klremotesupport::RSModuleManager_Server::RemoveForSession(
            static_cast<std::int32_t>(sessionID));
    }
    // If this was the last owner, the destructor runs here, when the notice and the remote-support
    // entry are already gone.
    removed.reset();
    return remaining;
}

void SessionManagerServer::RemoveAllServerThreads(int reason)
{
    // Reason and count are recorded before the loop, and also when there is no session to end.
    m_lastReason = reason;
    ++m_removals;
    // Ending takes the exclusive lock, so the sessions are listed first.
    for (const auto& session : GetAllServerThreadInfos())
    {
        if (session)
        {
            EndServerThread(session->GetSessionID(), false, reason);
        }
    }
}

// What needs the session object, from the message to the partner to its mode and name, is done
// before the removal, and the closing event uses the saved values. An unknown ID is logged but
// still goes through removal and event, with mode 0 and an empty name.
void SessionManagerServer::EndServerThread(std::uint32_t sessionID, bool handedOver, int reason)
{
    SessionPtr session = FindServerThreadInfo(sessionID);
    if (session)
    {
        const auto socket = session->GetPseudoSocket();
        // Without a socket, or with its handover flag set, the partner is not told that this side
        // leaves.
        if (socket && !socket->GetHandoverFlag())
        {
            session->SendRemoveParticipant(reason != 0, klhelper::InvalidParticipantIdentifier);
        }
        const auto param = session->GetConnectParam();
        // Both times are in milliseconds and the division drops the rest: a start at 10000 and an
        // end at 100500 give 90 seconds.
        const std::uint64_t seconds =
            (klhelper::GetTickCount() - (socket ? socket->GetStartTime() : 0)) / 1000;
        CAdHandler::GetInstance()->SetConnectionTrigger(
            seconds, param ? param->connectionStartType : 0, param ? param->connectionMode : 0);
    }
    else
    {
        klhelper::Log(L"ServerThreadInfo not existent. Potential mismatch: number of participants.",
                      klhelper::LogLevelError);
    }
    CWidgetManager::GetInstance()->RemoveSessionFromWidgets(kAllWidgetTypes, session);

    const int mode = session ? session->GetConnectionMode() : 0;
    const std::wstring name =
        session ? session->GetPartnerName(kPartnerNameOptions) : std::wstring();
    if (const auto server = GetServerGUI())
    {
        // The handover mark goes to the server object only; the removal in the other branch has no
        // use for it.
        server->RemoveServerSession(sessionID, handedOver);
    }
    else
    {
        klhelper::Log(
            L"SessionManagerServer::EndServerThread: no incoming-side object, the "
            L"session is only taken out",
            klhelper::LogLevelWarning);
        RemoveSession(sessionID);
    }
    // The session's destructor may run here, outside every lock.
    session.reset();
    RaiseSessionInfoEvent(static_cast<std::int32_t>(sessionID), mode, 1, 1, name, std::wstring());
}

// The quiet counterpart of EndServerThread, for a session that goes on under another object: the
// widgets let go of it and it leaves the map, but no message goes to the partner, no connection
// trigger is set and no session event is raised.
void SessionManagerServer::SessionTerminatedOnDirectionOrPresenterChange(std::uint32_t sessionID)
{
    SessionPtr session = FindServerThreadInfo(sessionID);
    if (!session)
    {
        klhelper::Log(klhelper::LogFormat(L"SessionManagerServer::"
                                          L"SessionTerminatedOnDirectionOrPresenterChange(): "
                                          L"ServerThread for session ID %1% not found: %1%") %
                          sessionID,
                      klhelper::LogLevelError);
        return;
    }
    CWidgetManager::GetInstance()->RemoveSessionFromWidgets(kAllWidgetTypes, session);
    RemoveSession(sessionID);
    // The session's destructor may run here, outside every lock.
    session.reset();
}

void SessionManagerServer::StopAll()
{
    RemoveAllServerThreads(0);
}

// Tells the partners nothing: sessions that should end with the usual messages have to go through
// StopAll first. The events are unregistered before the map is emptied, so none reaches a manager
// that is being taken apart.
void SessionManagerServer::Shutdown()
{
    GetHub()->UnregisterEvent(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, this);
    GetHub()->UnregisterEvent(klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED, this);
    std::map<std::int32_t, SessionPtr> sessions;
    {
        std::unique_lock<std::shared_mutex> lock(m_mapMutex);
        // Swapped into a local map, so that destructors triggered by the clear below run without
        // the lock and may call this manager.
        sessions.swap(m_sessions);
    }
    sessions.clear();
    Release();
}

// Sessions the widget holds already are passed over, so a repeated call adds nothing. The mask is
// a set of kind bits: a mask of 5 takes sessions whose bit is 1 or 4 and leaves out those with 2.
void SessionManagerServer::AttachWidget(const std::shared_ptr<IKLWidget>& widget, int mask,
                                        const std::weak_ptr<CServerClientBaseGUI>& replaced)
{
    if (!widget)
    {
        return;
    }
    for (const auto& session : GetAllServerThreadInfos())
    {
        if (!session || widget->IsSessionAttached(session))
        {
            continue;
        }
        if (mask == kAllSessionKinds || (session->GetSessionKindBit() & mask) != 0)
        {
            widget->AddSession(session, replaced);
        }
    }
}

// The shared lock is held during the calls, so SetSessionValue must not lead to a session being
// added or removed: that takes the lock exclusively and would deadlock.
void SessionManagerServer::SetSocketParameterForAll(std::uint32_t key, std::int64_t value)
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    for (const auto& [id, session] : m_sessions)
    {
        if (const auto socket = session ? session->GetPseudoSocket() : nullptr)
        {
            socket->SetSessionValue(key, value);
        }
    }
}

// Sends while holding the shared lock, with the same restriction as SetSocketParameterForAll. The
// result is true whether or not a send worked.
bool SessionManagerServer::BroadcastCommand(const BCommand& command)
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    for (const auto& [id, session] : m_sessions)
    {
        SendThroughSocket(session, command, kBroadcastFlags);
    }
    return true;
}

// Narrower than BroadcastCommand: sessions that are not active, or for which IsPartnerCapability29
// is false, are passed over. The result is true even when none was left to send to.
bool SessionManagerServer::SendCommandToAll(const BCommand& command)
{
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    for (const auto& [id, session] : m_sessions)
    {
        if (session && session->IsActive() && session->IsPartnerCapability29())
        {
            SendThroughSocket(session, command, kBroadcastFlags);
        }
    }
    return true;
}

void SessionManagerServer::SendCommandToSessionsWithAVChannels(const BCommand& command,
                                                               std::uint32_t mask,
                                                               std::uint32_t partnerID)
{
    // Derived once from the mask and used for every recipient; which sessions receive the command
    // is decided one by one in TakesMediaCommand.
    const std::uint32_t flags = MediaChannelFlags(mask);
    std::shared_lock<std::shared_mutex> lock(m_mapMutex);
    for (const auto& [id, session] : m_sessions)
    {
        if (session && TakesMediaCommand(*session, mask, partnerID))
        {
            SendThroughSocket(session, command, flags);
        }
    }
}

bool SessionManagerServer::HasSessionWithAVChannels(std::uint32_t mask) const
{
    // Asks for matching sessions only; without that the list would hold every session and the mask
    // would not count.
    return !GetSessionsWithAVChannels(mask, true).empty();
}

std::vector<SessionManagerServer::SessionPtr> SessionManagerServer::GetSessionsWithAVChannels(
    std::uint32_t mask, bool onlyMatching) const
{
    std::vector<SessionPtr> sessions;
    for (const auto& session : GetAllServerThreadInfos())
    {
        // One common bit is enough: routed channels 6 match a mask of 4 but not a mask of 1. A
        // mask of 0 matches nothing, so it gives an empty list unless onlyMatching is false.
        if (session && (!onlyMatching || (RoutedAVChannels(*session) & mask) != 0))
        {
            sessions.push_back(session);
        }
    }
    return sessions;
}

// Stops the transfers session by session and then tells the service to stop, even when no session
// is listed. The argument reaches the sessions alone; the command to the service is the same in
// both cases.
void SessionManagerServer::StopFileTransfers(bool sessionEnds)
{
    for (const auto& session : GetAllServerThreadInfos())
    {
        if (session)
        {
            session->StopDataTransceiver(sessionEnds);
        }
    }
    namespace stop = klhelper::ipccontrol::stopfiletransfers;
    BCommand command(stop::kType, kServiceToInterfaceClass, nullptr);
    command.AddParamUInt(stop::kStop, 1);
    SendToService(command, kServiceMask);
}

}  // namespace klgui
