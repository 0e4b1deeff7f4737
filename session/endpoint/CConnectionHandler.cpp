#include "session/endpoint/CConnectionHandler.h"

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{

namespace
{
constexpr TConnectionMode kMeetingSessionMode = 9;
// Meeting option bit 3: the meeting offers every capability to everyone.
constexpr std::uint32_t kMeetingOptionAllCapabilities = 8;

// This machine's ID in the session: its first local IPv4 address for a LAN
// connection, else the configured client ID. A machine without an ID is
// reached over the LAN only, where the network side names it by that address
// too: an incoming session's LAN flag may not have arrived yet.
std::uint32_t OwnSessionNumber(const CConnectParam& connectParam)
{
    if (connectParam.lanConnection)
    {
        return klhelper::GetLocalIP();
    }
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    if (!settings)
    {
        klhelper::Log(L"CConnectionHandler::StartParticipantManager: no settings, own ID 0",
                      klhelper::LogLevelWarning);
        return 0;
    }
    const auto own = static_cast<std::uint32_t>(settings->GetInt(L"ClientIdOfSession"));
    return own != 0 ? own : klhelper::GetLocalIP();
}
}  // namespace

CConnectionHandler::CConnectionHandler(std::shared_ptr<CConnectParam> connectParam)
    : m_connectParam(std::move(connectParam))
{
}

CConnectionHandler::~CConnectionHandler() = default;

void CConnectionHandler::StartParticipantManager()
{
    const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
    if (!manager)
    {
        klhelper::Log(L"CConnectionHandler::StartParticipantManager: no connect parameters",
                      klhelper::LogLevelWarning);
        return;
    }
    const std::uint32_t sessionID = m_connectParam->sessionID;
    manager->SetMyParticipantIdentifier(klhelper::ParticipantIdentifier(
        static_cast<std::int32_t>(OwnSessionNumber(*m_connectParam)), sessionID));
    manager->StartFullSynchronisation(sessionID);
    if (m_connectParam->connectionMode == kMeetingSessionMode)
    {
        manager->SetAllCapabilitiesMode(
            (m_connectParam->meetingOptionBits & kMeetingOptionAllCapabilities) != 0);
    }
}

void CConnectionHandler::SetPseudoSocket(const std::shared_ptr<CPseudoSocket>& socket)
{
    m_pseudoSocket = socket;
}

void CConnectionHandler::SetSessionManager(const std::weak_ptr<ISessionManager>& sessionManager)
{
    m_sessionManager = sessionManager;
}

std::uint32_t CConnectionHandler::GetSessionID() const
{
    return m_connectParam ? m_connectParam->sessionID : 0;
}

std::shared_ptr<CParticipantManager> CConnectionHandler::GetParticipantManager() const
{
    return m_connectParam ? m_connectParam->GetParticipantManager() : nullptr;
}

klhelper::ParticipantIdentifier CConnectionHandler::GetMyParticipantIdentifier() const
{
    const std::shared_ptr<CParticipantManager> manager = GetParticipantManager();
    return manager ? manager->GetMyParticipantIdentifier() : klhelper::InvalidParticipantIdentifier;
}

}  // namespace klshared
