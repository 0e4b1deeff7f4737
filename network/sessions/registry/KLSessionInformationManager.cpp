#include "network/sessions/registry/KLSessionInformationManager.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/random/RandomNumber.h"
#include "network/ipc/terminal/OSSessionControlOSX.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/registry/KLSessionInfoInitializer.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRoutingLan.h"
#include "settings/classes/ClientSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
bool HasLiveCarrier(const KLSessionInformation& session)
{
    return KLSessionInformationManager::IsSessionConnected(session);
}

std::wstring NewGuidText()
{
    const std::string text = boost::uuids::to_string(boost::uuids::random_generator()());
    return L"{" + std::wstring(text.begin(), text.end()) + L"}";
}
}  // namespace

KLSessionInformationManager& KLSessionInformationManager::GetInstance()
{
    // Never destroyed: records may finish during the process's exit.
    static KLSessionInformationManager* const instance = new KLSessionInformationManager();
    return *instance;
}

std::shared_ptr<KLSessionInformation> KLSessionInformationManager::CreateSession(
    std::uint32_t requestedID)
{
    auto session = std::make_shared<KLSessionInformation>();
    session->osSession = -1;
    session->setup = std::make_shared<SessionSetup>();
    session->setup->creationTime = std::chrono::system_clock::now();
    session->setup->sessionGuid = NewGuidText();

    std::uint32_t id = requestedID;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (id == 0 || m_sessions.count(static_cast<std::int32_t>(id)) != 0)
        {
            id = klhelper::GetRandomNumber(1, 4294967295U);
        }
        // The key is taken now, so that a concurrent creation draws another.
        m_sessions[static_cast<std::int32_t>(id)] = std::weak_ptr<KLSessionInformation>();
    }
    session->sessionID = id;

    KLSessionInfoInitializerOSX initializer;
    initializer.Initialize(*session);
    initializer.NotifySessionStart(*session);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions[static_cast<std::int32_t>(id)] = session;
    return session;
}

std::optional<std::shared_ptr<KLSessionInformation>>
KLSessionInformationManager::FindSessionByKLSessionID(std::uint32_t sessionID)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sessions.find(static_cast<std::int32_t>(sessionID));
        if (found != m_sessions.end())
        {
            return found->second.lock();
        }
    }
    klhelper::Log(klhelper::LogFormat(L"KLSessionInformationManager::FindSessionByKLSessionID(): "
                                      L"sessionID=%1% not found") %
                      sessionID,
                  klhelper::LogLevelError);
    return std::nullopt;
}

std::optional<std::shared_ptr<KLSessionInformation>>
KLSessionInformationManager::FindSessionByKLMeetingID(std::int32_t meetingNumber)
{
    for (auto& session : Snapshot())
    {
        const auto& identifier = session->sessionIdentifier;
        if (identifier.GetType() == klhelper::GenericSessionIdentifier::kMeetingLetter &&
            identifier.GetNumber() == meetingNumber)
        {
            return session;
        }
    }
    klhelper::Log(klhelper::LogFormat(L"KLSessionInformationManager::FindSessionByKLMeetingID(): "
                                      L"meetingId=%1% not found") %
                      meetingNumber,
                  klhelper::LogLevelError);
    return std::nullopt;
}

std::vector<std::shared_ptr<KLSessionInformation>> KLSessionInformationManager::Snapshot()
{
    std::vector<std::shared_ptr<KLSessionInformation>> live;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_sessions)
    {
        if (auto session = entry.second.lock())
        {
            live.push_back(std::move(session));
        }
    }
    return live;
}

std::vector<std::shared_ptr<KLSessionInformation>> KLSessionInformationManager::GetSessions(
    int osSession)
{
    std::vector<std::shared_ptr<KLSessionInformation>> sessions;
    for (auto& session : Snapshot())
    {
        if (osSession == -1 || session->osSession == osSession)
        {
            sessions.push_back(std::move(session));
        }
    }
    return sessions;
}

void KLSessionInformationManager::CloseAllSessions(std::uint32_t reason)
{
    for (const auto& session : Snapshot())
    {
        session->setup->sessionControl->CloseSession(static_cast<int>(reason));
    }
}

std::uint32_t KLSessionInformationManager::GetNumberOfOpenSessions()
{
    std::uint32_t count = 0;
    for (const auto& session : Snapshot())
    {
        count += HasLiveCarrier(*session) ? 1 : 0;
    }
    return count;
}

bool KLSessionInformationManager::HasOpenSession(int osSession)
{
    for (const auto& session : GetSessions(osSession))
    {
        if (HasLiveCarrier(*session))
        {
            return true;
        }
    }
    return false;
}

bool KLSessionInformationManager::IsSessionConnected(const KLSessionInformation& session)
{
    const auto transport = session.setup ? session.setup->remoteSession.lock() : nullptr;
    return transport && !transport->AreAllCarriersEnding();
}

void KLSessionInformationManager::SessionTerminated(int osSession)
{
    const SessionEnvironment environment = GetSessionEnvironment();
    const std::shared_ptr<OSSessionControl> control = GetOSSessionControl();
    if (environment.isDesktopConnected(osSession))
    {
        control->UpdateDesktopSessionFlag(osSession, 0);
    }
    if (GetNumberOfOpenSessions() != 0)
    {
        return;
    }
    if (environment.lastSessionTerminated)
    {
        environment.lastSessionTerminated(osSession);
        return;
    }
    control->LastKLSessionTerminated();
}

std::shared_ptr<OSSessionControl> KLSessionInformationManager::GetOSSessionControl()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_osSessionControl)
    {
        m_osSessionControl = std::make_shared<OSSessionControlOSX>();
    }
    return m_osSessionControl;
}

void KLSessionInformationManager::CreateOSSessionControl()
{
    auto control = std::make_shared<OSSessionControlOSX>();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_osSessionControl = std::move(control);
}

namespace
{

// The interface's status says so while the LAN port cannot be listened on:
// "Ready for connections in the local network" would promise what no one
// takes.
void ReportLanPortInUse(std::uint16_t port)
{
    const SessionEnvironment environment = GetSessionEnvironment();
    if (const std::shared_ptr<klhelper::ISettings> settings =
            environment.settings ? environment.settings() : nullptr)
    {
        settings->SetProperty(klclientbase::kLanPortInUseKey, static_cast<int>(port), false,
                              klhelper::ChangedByLogic);
    }
}

}  // namespace

void KLSessionInformationManager::CreateLanAcceptServer()
{
    std::lock_guard<std::mutex> lock(m_lanMutex);
    if (m_lanServer.lock())
    {
        return;
    }
    const std::uint16_t port =
        klasiolib::IConnection::GetDefaultPort(klasiolib::IConnection::PortIndexTcp);
    try
    {
        m_lanServer = klasiolib::CAcceptServer::CreateAcceptServer(
            "0.0.0.0", port, klasiolib::IConnection::PortIndexTcp,
            CommandHandlerRoutingLan::IncomingFactories());
        ReportLanPortInUse(0);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(
            L"KLSessionInformationManager::CreateLanAcceptServer: LAN accept server "
            L"could not be started: " +
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        ReportLanPortInUse(port);
    }
}

void KLSessionInformationManager::StopLanAcceptServer()
{
    std::shared_ptr<klasiolib::CAcceptServer> server;
    {
        std::lock_guard<std::mutex> lock(m_lanMutex);
        server = m_lanServer.lock();
        m_lanServer.reset();
        ReportLanPortInUse(0);
    }
    if (server)
    {
        klasiolib::CAcceptServer::StopAcceptServer(server);
    }
}

bool KLSessionInformationManager::IsLanAcceptServerRunning()
{
    std::lock_guard<std::mutex> lock(m_lanMutex);
    return m_lanServer.lock() != nullptr;
}

void KLSessionInformationManager::Shutdown()
{
    klasiolib::CAcceptServer::StopAllAcceptServers();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.clear();
    }
    klasiolib::CAcceptServer::ReleaseAllAcceptServers();
}

}  // namespace klnetwork
