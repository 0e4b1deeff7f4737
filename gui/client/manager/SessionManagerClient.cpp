#include "gui/client/manager/SessionManagerClient.h"

#include <algorithm>
#include <cwctype>

#include "app/text/NormalizePartnerID.h"
#include "app/utilities/CGUIStateBeacon.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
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
#include "session/login/LoginManager.h"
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
    if (param->connectionMode == 7)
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
                          param->connectionMode == 9 ? 1 : 3, 0);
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
    if (param->connectionMode == 9)
    {
        param->accessControl = klclientbase::RCAccessControl(kPresentationProfile);
    }
    if (param->connectionMode == 10)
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
}

void SessionManagerClient::SetSendFileServerHooks(SendFileServerHooks hooks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sendFileServer = std::move(hooks);
}

void SessionManagerClient::SetSessionFinder(SessionFinder finder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finder = std::move(finder);
}

std::shared_ptr<CClient> SessionManagerClient::FindSessionByID(std::uint32_t sessionID) const
{
    SessionFinder finder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        finder = m_finder;
    }
    return finder ? finder(sessionID) : nullptr;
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
}

bool SessionManagerClient::HandleIpcCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command || command->GetCommandType() != 21 ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass) !=
            std::make_pair(1u, std::uint8_t{2}))
    {
        return false;
    }
    const auto sessionID = command->GetParamUInt(252);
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
        if (properties->GetInt(klshared::PROPERTY_SESSION_MODE) == 10 &&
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
