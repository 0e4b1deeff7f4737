#include "gui/client/manager/SessionManagerClient.h"

#include <algorithm>
#include <cwctype>

#include "app/text/NormalizePartnerID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/ipc/IpcClientCommandHandler.h"
#include "gui/client/ipc/IpcSessionEndMessageHandler.h"
#include "gui/client/ipc/ServerClientBaseCommandDispatcher.h"
#include "gui/client/ipc/ServerClientBaseGuiCommandHandler.h"
#include "gui/client/login/CLoginClient.h"
#include "gui/client/login/PasswordCache.h"
#include "session/CEventProperties.h"
#include "session/SessionEvents.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/SessionMediaRouting.h"
#include "session/login/LoginManager.h"
#include "session/participants/CParticipantManager.h"
#include "settings/records/RCAccessControl.h"
#include "settings/records/StatusMessages.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{
constexpr klshared::eEventType kEvents[] = {klshared::EVENT_SESSION_TERMINATE,
                                            klshared::EVENT_SESSION_END,
                                            klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED};
// The presentation profile every meeting session runs with.
constexpr int kPresentationProfile = 4;
}  // namespace

std::shared_ptr<SessionManagerClient> SessionManagerClient::GetInstance()
{
    const std::shared_ptr<SessionManagerClient> manager = ProcessWideInstance::GetInstance();
    if (manager)
    {
        manager->RegisterEvents();
    }
    return manager;
}

SessionManagerClient::SessionManagerClient() = default;

SessionManagerClient::~SessionManagerClient()
{
    m_loginSignal.disconnect();
    m_cacheObserver.disconnect();
}

void SessionManagerClient::SetSettings(std::shared_ptr<klhelper::ISettings> settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = std::move(settings);
    m_cacheObserver.disconnect();
    // One observer for the one cache: turning the cache off empties it at
    // once, whether or not a login runs.
    if (m_settings && m_settings->IsPropertyRegistered(L"CachePasswords"))
    {
        const std::weak_ptr<klhelper::ISettings> weak = m_settings;
        m_cacheObserver = m_settings->ConnectValueChanged(
            L"CachePasswords",
            [weak](const std::wstring&, const klhelper::PropertyValue&)
            {
                const std::shared_ptr<klhelper::ISettings> store = weak.lock();
                if (store && !store->GetBool(L"CachePasswords"))
                {
                    PasswordCache::Clear();
                }
            });
    }
}

void SessionManagerClient::RegisterEvents()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_registered)
        {
            return;
        }
        m_registered = true;
    }
    for (const klshared::eEventType type : kEvents)
    {
        GetHub()->RegisterEvent(type, shared_from_this());
    }
}

bool SessionManagerClient::Connect(const std::shared_ptr<klshared::CConnectParam>& param,
                                   std::shared_ptr<klclientbase::CGUIStateBeacon> beacon,
                                   SessionIDCallback callback)
{
    klhelper::Log(klhelper::LogFormat(L"Trying connection to %1%, mode = %2%") %
                      param->partnerIDText % param->connectionMode,
                  klhelper::LogLevelInfo);
    if (param->connectionMode == klshared::kSessionPlayerConnection)
    {
        return false;
    }
    if (!param->outgoing.controlID.empty())
    {
        klhelper::Log(L"Initiating connection via .klc file", klhelper::LogLevelInfo);
    }
    std::wstring& id = param->partnerIDText;
    NormalizePartnerID(id);
    // An ID typed in groups ("123 456 789") becomes one run of digits.
    id.erase(std::remove_if(id.begin(), id.end(), [](wchar_t c) { return std::iswspace(c) != 0; }),
             id.end());
    return StartLogin(param, std::move(beacon), std::move(callback));
}

bool SessionManagerClient::StartLogin(const std::shared_ptr<klshared::CConnectParam>& param,
                                      std::shared_ptr<klclientbase::CGUIStateBeacon> beacon,
                                      SessionIDCallback callback)
{
    std::shared_ptr<klhelper::ISettings> settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings;
    }
    const std::shared_ptr<CLoginClient> client =
        CLoginClient::Create(weak_from_this(), param, settings);
    // Connected before the thread starts, so that the slot sees the
    // session ID the login takes first.
    bool connectSlot = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connectSlot = !m_loginSignal.connected();
    }
    std::shared_ptr<void> tracker;
    if (connectSlot)
    {
        const std::weak_ptr<SessionManagerClient> weak = weak_from_this();
        tracker = shared_from_this();
        const boost::signals2::connection connection = client->ConnectSessionID(
            [weak, callback](const std::shared_ptr<klshared::CConnectParam>& assigned)
            {
                if (const auto self = weak.lock())
                {
                    self->OnSessionIDAssigned(callback, assigned);
                }
            },
            tracker);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loginSignal = connection;
    }
    // Registered before its thread starts: a login that ends at once takes
    // itself out of the registry on its way out, and would otherwise stay
    // listed for ever.
    const auto logins = klshared::LoginManager::GetInstance();
    logins->AddLogin(client);
    if (!client->Connect(beacon))
    {
        logins->RemoveLogin(client);
        if (beacon)
        {
            beacon->SetActive(false);
        }
        klshared::PostStatusError("IDS_STATUS_CONNECTIONFAILED", L"", L"");
        return false;
    }
    return true;
}

void SessionManagerClient::OnSessionIDAssigned(
    const SessionIDCallback& callback, const std::shared_ptr<klshared::CConnectParam>& param)
{
    if (callback)
    {
        callback(param->sessionID);
    }
    RaiseSessionModeEvent(static_cast<std::int32_t>(param->sessionID),
                          static_cast<std::int32_t>(param->connectionMode),
                          param->connectionMode == klshared::kMeetingConnection ? 1 : 3, 0);
}

void SessionManagerClient::SetClientSessionFactory(ClientSessionFactory factory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_factory = std::move(factory);
}

void SessionManagerClient::CreateClientSession(
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& param, bool directionChange)
{
    if (param->connectionMode == klshared::kMeetingConnection)
    {
        param->accessControl = klclientbase::RCAccessControl(kPresentationProfile);
    }
    if (param->connectionMode == klshared::kRemoteSupportConnection)
    {
        if (param->outgoing.sendFile)
        {
            decltype(m_sendFileServer.create) create;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                create = m_sendFileServer.create;
            }
            if (create)
            {
                create(socket, param);
            }
            else
            {
                klhelper::Log(
                    L"SessionManagerClient::CreateClientSession: no send-file server "
                    L"is installed",
                    klhelper::LogLevelWarning);
            }
        }
        return;
    }
    ClientSessionFactory factory;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        factory = m_factory;
    }
    if (!factory)
    {
        klhelper::Log(klhelper::LogFormat(L"SessionManagerClient::CreateClientSession: no "
                                          L"session controller for session %1%") %
                          param->sessionID,
                      klhelper::LogLevelWarning);
        return;
    }
    factory(socket, param, directionChange);
    // Conference information that came before the controller, once.
    if (const auto pending = TakePendingConferenceInfo(param->sessionID))
    {
        if (const auto session = FindSessionByID(param->sessionID))
        {
            session->Received_ConferenceInfo(pending);
        }
    }
}

void SessionManagerClient::SetSendFileServerHooks(SendFileServerHooks hooks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sendFileServer = std::move(hooks);
}

void SessionManagerClient::SetSessionList(SessionList list)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions = std::move(list);
}

std::vector<std::shared_ptr<CClient>> SessionManagerClient::GetSessions() const
{
    SessionList list;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        list = m_sessions;
    }
    return list ? list() : std::vector<std::shared_ptr<CClient>>();
}

std::shared_ptr<CClient> SessionManagerClient::FirstSession(
    const std::function<bool(const CClient&)>& matches) const
{
    for (const auto& session : GetSessions())
    {
        if (session && matches(*session))
        {
            return session;
        }
    }
    return nullptr;
}

std::shared_ptr<CClient> SessionManagerClient::FindSessionByID(std::uint32_t sessionID) const
{
    return FirstSession([sessionID](const CClient& session)
                        { return session.GetSessionID() == sessionID; });
}

std::shared_ptr<CClient> SessionManagerClient::FindSessionByPartnerID(
    const std::wstring& partnerID) const
{
    return FirstSession(
        [&partnerID](const CClient& session)
        {
            const auto param = session.GetConnectParam();
            return param && param->partnerIDText == partnerID;
        });
}

std::shared_ptr<CClient> SessionManagerClient::FindMeetingSession() const
{
    return FirstSession(
        [](const CClient& session)
        {
            const auto param = session.GetConnectParam();
            return param && param->GetConnectionMode() == klshared::kMeetingConnection;
        });
}

std::shared_ptr<klshared::CServerClientBase> SessionManagerClient::GetMeetingSession()
{
    return FindMeetingSession();
}

std::vector<std::shared_ptr<CClient>> SessionManagerClient::GetSessions(std::uint32_t mask,
                                                                        bool onlyMatching) const
{
    std::vector<std::shared_ptr<CClient>> sessions = GetSessions();
    if (onlyMatching)
    {
        sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                      [mask](const auto& session)
                                      { return (session->GetActiveAVChannels() & mask) == 0; }),
                       sessions.end());
    }
    return sessions;
}

bool SessionManagerClient::AnySessionWithAVChannels(std::uint32_t mask) const
{
    return FirstSession([mask](const CClient& session)
                        { return (session.GetActiveAVChannels() & mask) != 0; }) != nullptr;
}

bool SessionManagerClient::AnySessionBusy() const
{
    return FirstSession(
               [](const CClient& session)
               {
                   const auto transceiver = session.GetDataTransceiverManagerPtr();
                   // The invalid participant asks about every transfer.
                   return transceiver &&
                          transceiver->IsTransferRunning(klhelper::InvalidParticipantIdentifier);
               }) != nullptr;
}

std::shared_ptr<klshared::CPseudoSocket> SessionManagerClient::FindPseudoSocketOfParticipant(
    const klhelper::ParticipantIdentifier& participant) const
{
    const auto session = FirstSession(
        [&participant](const CClient& candidate)
        {
            const auto param = candidate.GetConnectParam();
            const auto participants = param ? param->GetParticipantManager() : nullptr;
            return participants && participants->HasParticipant(participant);
        });
    return session ? session->GetPseudoSocket() : nullptr;
}

std::shared_ptr<CClient> SessionManagerClient::FindAllCapabilitiesSession() const
{
    return FirstSession(
        [](const CClient& session)
        {
            const auto param = session.GetConnectParam();
            const auto participants = param ? param->GetParticipantManager() : nullptr;
            return participants && participants->IsAllCapabilitiesMode();
        });
}

std::size_t SessionManagerClient::CountScreenSessions() const
{
    const auto sessions = GetSessions();
    return static_cast<std::size_t>(
        std::count_if(sessions.begin(), sessions.end(),
                      [](const auto& session)
                      {
                          const auto param = session ? session->GetConnectParam() : nullptr;
                          const auto mode = param ? param->GetConnectionMode() : 0;
                          return mode == klshared::kRemoteControlConnection ||
                                 mode == klshared::kMeetingConnection ||
                                 mode == klshared::kRemoteSupportConnection;
                      }));
}

bool SessionManagerClient::SendCommandToAllSessions(const klhelper::BCommand& command) const
{
    for (const auto& session : GetSessions())
    {
        SendToSessionPartner(*session, command, kAllSessionsChannelFlags);
    }
    return true;
}

void SessionManagerClient::SendCommandToSessions(const klhelper::BCommand& command,
                                                 std::uint32_t mask, std::uint32_t partnerID) const
{
    const std::uint32_t flags = MediaChannelFlags(mask);
    for (const auto& session : GetSessions())
    {
        if (TakesMediaCommand(*session, mask, partnerID))
        {
            SendToSessionPartner(*session, command, flags);
        }
    }
}

std::shared_ptr<klshared::CServerClientBase> SessionManagerClient::FindServerClientBase(
    std::uint32_t sessionID)
{
    return FindSessionByID(sessionID);
}

void SessionManagerClient::CreateCommandHandlers(
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, ShowOkBox showOkBox,
    const SessionHandlerEnvironment& environment)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_clientHandler)
        {
            return;
        }
    }
    // Registered outside the manager's mutex: a dispatch may be looking a
    // session up through it meanwhile.
    const std::shared_ptr<SessionManagerClient> self = shared_from_this();
    auto client = IpcClientCommandHandler::Create(self, endpoint, environment);
    auto meeting = ServerClientBaseCommandDispatcher::Create(
        self, klinterprocessbase::PriorityOutgoingSessions, endpoint);
    auto conference = ServerClientBaseGuiCommandHandler::Create(
        self, klinterprocessbase::PriorityOutgoingSessions, endpoint);
    auto sessionEnd = IpcSessionEndMessageHandler::Create(endpoint, std::move(showOkBox));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clientHandler = std::move(client);
    m_meetingHandler = std::move(meeting);
    m_conferenceHandler = std::move(conference);
    m_sessionEndHandler = std::move(sessionEnd);
    RegisterForCommands(std::static_pointer_cast<klinterprocessbase::IpcCommandHandlerBase>(self),
                        endpoint);
}

void SessionManagerClient::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[klhelper::ipclink::ClassSessionManager][klinterprocessbase::PriorityDefault] = {
        klhelper::ipclink::TypeConferenceInfo};
}

bool SessionManagerClient::HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command || command->GetCommandType() != klhelper::ipclink::TypeConferenceInfo ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass) !=
            std::make_pair(1u, std::uint8_t{klhelper::ipclink::ClassSessionManager}))
    {
        return false;
    }
    const auto sessionID = command->GetParamUInt(klhelper::ipclink::ParamSessionId);
    if (sessionID.first == 0 || sessionID.second == 0)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending[sessionID.second] = command;
    return true;
}

std::shared_ptr<klhelper::BCommand> SessionManagerClient::TakePendingConferenceInfo(
    std::uint32_t sessionID)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    const auto found = m_pending.find(sessionID);
    if (found == m_pending.end())
    {
        return nullptr;
    }
    std::shared_ptr<klhelper::BCommand> command = std::move(found->second);
    m_pending.erase(found);
    return command;
}

void SessionManagerClient::HandleEvent(klshared::eEventType type,
                                       std::shared_ptr<klshared::CEventProperties> properties)
{
    if (!properties)
    {
        return;
    }
    if (type == klshared::EVENT_SESSION_END)
    {
        // A send-file session of the incoming side ended.
        if (properties->GetInt(klshared::PROPERTY_SESSION_MODE) ==
                static_cast<int>(klshared::kRemoteSupportConnection) &&
            properties->GetInt(klshared::PROPERTY_SESSION_END_REASON) == 3)
        {
            decltype(m_sendFileServer.remove) remove;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                remove = m_sendFileServer.remove;
            }
            if (remove)
            {
                remove(
                    static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID)));
            }
        }
        return;
    }
    if (type != klshared::EVENT_SESSION_TERMINATE)
    {
        return;
    }
    const auto sessionID = static_cast<std::uint32_t>(properties->GetInt(1000));
    // The session's controller first (it may already run past its login),
    // stopped on a copied pointer outside the session list's lock; then the
    // login, if one still runs.
    if (const std::shared_ptr<CClient> session = FindSessionByID(sessionID))
    {
        session->Stop(false);
    }
    if (const std::shared_ptr<klshared::CLogin> login =
            klshared::LoginManager::GetInstance()->FindLogin(sessionID))
    {
        login->SendLoginEndToGUI();
    }
}

void SessionManagerClient::AbortConnection()
{
    klshared::LoginManager::GetInstance()->EndAllLogins();
}

void SessionManagerClient::StopAll()
{
    for (const klshared::eEventType type : kEvents)
    {
        GetHub()->UnregisterEvent(type, this);
    }
}

}  // namespace klgui
