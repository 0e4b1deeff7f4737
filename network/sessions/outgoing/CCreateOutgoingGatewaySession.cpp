#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/ConnectCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/master/MasterRequest.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/CCommandSender.h"
#include "network/sessions/outgoing/CCreateClassicSession.h"
#include "network/sessions/outgoing/CCreateInstantSupportSession.h"
#include "network/sessions/outgoing/CCreateMeetingSession.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/ISettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
using namespace klhelper::connectcommand;
constexpr std::uint32_t kCgCurrentCarrier = 1000;
constexpr std::size_t kCgRequestLength = 48;
const std::wstring kCgSuccess = L"Success";

std::int32_t CgIntOf(const klhelper::BCommand* command, std::uint8_t number)
{
    return command ? command->GetParamInt(number).second : 0;
}
}  // namespace

void CCreateOutgoingGatewaySession::Create(
    const std::shared_ptr<klhelper::BCommand>& connectCommand,
    const std::shared_ptr<klhelper::CProcessConnector>& connector)
{
    if (!connectCommand || !connector)
    {
        return;
    }
    std::shared_ptr<CCreateOutgoingGatewaySession> creator;
    switch (CgIntOf(connectCommand.get(), kMode))
    {
        case 1:
        case 5:
        case 6:
            // Only a 32-bit parameter counts as present.
            if (connectCommand->GetParamInt(kInstantSupportFlags).first == 4)
            {
                creator = std::make_shared<CCreateInstantSupportSession>(connectCommand, connector);
            }
            else
            {
                creator = std::make_shared<CCreateClassicSession>(connectCommand, connector);
            }
            break;
        case 9:
            creator = std::make_shared<CCreateMeetingSession>(connectCommand, connector);
            break;
        default:
            // Other modes (remote support, the session player, ...) are not
            // built here; the interface's own time-out ends its wait.
            return;
    }
    creator->Start(creator);
}

CCreateOutgoingGatewaySession::CCreateOutgoingGatewaySession(
    std::shared_ptr<klhelper::BCommand> connectCommand,
    std::shared_ptr<klhelper::CProcessConnector> connector, std::uint8_t kind)
    : m_connectCommand(std::move(connectCommand)),
      m_processConnector(std::move(connector)),
      m_sessionKind(kind),
      m_osSessionID(m_processConnector ? m_processConnector->GetUserID() : -1)
{
    m_routerAddress = ConnectText(kRouter);
    m_connectionMode = ConnectInt(kMode);
}

CCreateOutgoingGatewaySession::CCreateOutgoingGatewaySession(
    std::shared_ptr<klhelper::CProcessConnector> connector, std::uint8_t kind)
    : m_processConnector(std::move(connector)),
      m_sessionKind(kind),
      m_osSessionID(m_processConnector ? m_processConnector->GetUserID() : -1)
{
}

CCreateOutgoingGatewaySession::~CCreateOutgoingGatewaySession() = default;

std::int32_t CCreateOutgoingGatewaySession::ConnectInt(std::uint8_t number) const
{
    return CgIntOf(m_connectCommand.get(), number);
}

std::wstring CCreateOutgoingGatewaySession::ConnectText(std::uint8_t number) const
{
    return m_connectCommand ? m_connectCommand->GetParamString(number).second : std::wstring();
}

std::uint32_t CCreateOutgoingGatewaySession::OwnID() const
{
    const auto settings = GetSessionEnvironment().settings();
    return settings ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L""))
                    : 0;
}

klasiolib::IConnection::PortIndex CCreateOutgoingGatewaySession::ConfiguredProtocol()
{
    const auto settings = GetSessionEnvironment().settings();
    return NetworkToConnectionProtocol(
        settings ? settings->GetInt(MachineSettingsKeys::ConnectionProtocol) : 0);
}

void CCreateOutgoingGatewaySession::SetupSessionInformation()
{
    const auto wanted = static_cast<std::uint32_t>(ConnectInt(klhelper::ipclink::ParamSessionId));
    m_sessionInformation = KLSessionInformationManager::GetInstance().CreateSession(wanted);
    KLSessionInformation& session = *m_sessionInformation;
    session.setup->localEndpoint =
        m_processConnector ? static_cast<std::uint32_t>(m_processConnector->GetID()) : 0;
    session.ownID = OwnID();
    session.osSession = m_osSessionID;
    session.setup->initiator = true;
    session.interfaceTarget = 2;
    session.connectionMode = static_cast<std::uint8_t>(m_connectionMode);
}

void CCreateOutgoingGatewaySession::SendRequestConnect(std::uint32_t partner)
{
    KLSessionInformation& session = *m_sessionInformation;
    // Every byte not named stays 0, so the router host name is empty.
    std::uint8_t request[kCgRequestLength] = {};
    klhelper::WriteLE32(request, session.ownID);
    klhelper::WriteLE32(request + 4, partner);
    request[43] = static_cast<std::uint8_t>(m_sessionKind);
    klhelper::WriteLE32(request + 44, session.setup->GetConnectionNumber());
    session.setup->commandSender->SendCommand(
        klhelper::CCommand(klhelper::CMD_REQUESTCONNECT, request, sizeof(request)),
        CCommandSender::kSessionPriority);
}

void CCreateOutgoingGatewaySession::SendSessionMode()
{
    SessionSetup& setup = *m_sessionInformation->setup;
    setup.commandSender->SendCommand(
        klhelper::CCommand(klhelper::CMD_SESSIONMODE, setup.routeData.data(),
                           static_cast<std::uint32_t>(setup.routeData.size())),
        CCommandSender::kSessionPriority);
}

void CCreateOutgoingGatewaySession::StartReadingOnCarrier()
{
    const auto transport = m_sessionInformation->setup->remoteSession.lock();
    if (!transport)
    {
        return;
    }
    // None while the carrier is being switched.
    if (const auto carrier = transport->FindCarrier(kCgCurrentCarrier))
    {
        carrier->StartReading();
    }
}

void CCreateOutgoingGatewaySession::SendConnectAnswer(const std::wstring& result)
{
    klhelper::BCommand answer(kType, kClass, m_connectCommand);
    answer.AddParam(kResult, result);
    answer.AddParam(kRouter, m_routerAddress);
    AddConnectAnswerParameters(answer);
    if (m_sessionInformation)
    {
        const KLSessionInformation& session = *m_sessionInformation;
        const SessionSetup& setup = *session.setup;
        const std::uint32_t connection = setup.GetConnectionNumber();
        answer.AddParamUInt(kConnection, connection);
        answer.AddParamUInt(kPartnerValue1, setup.partnerValues[0]);
        answer.AddParamUInt(kPartnerValue2, setup.partnerValues[1]);
        answer.AddParamUInt(kRouteWord1, klhelper::ReadLE32(setup.routeData.data()));
        answer.AddParamUInt(kRouteWord2, klhelper::ReadLE32(setup.routeData.data() + 4));
        answer.AddParamUInt(kRouteConnection, connection);
        answer.AddParamUInt(kPartnerClient, session.partnerID);
        answer.AddParam(kRouteText, setup.routeText);
        answer.AddParam(kChannelFlag, &setup.flagByte, 1);
    }
    // A refused connection gives up its place in the connection guard before
    // the interface hears of it: a join retried at once (the right password
    // after a wrong one) must not find the refused one still joined.
    if (result != kCgSuccess && m_sessionInformation && m_sessionInformation->setup &&
        m_sessionInformation->setup->localConnectionGuard)
    {
        m_sessionInformation->setup->localConnectionGuard->Release();
    }
    // Handed over even when the process has gone: the connector decides.
    m_processConnector->SendBCommand(answer);
    if (result != kCgSuccess && m_sessionInformation)
    {
        m_sessionInformation->setup->sessionControl->CloseSession(kReasonConnectAnswer);
    }
}

}  // namespace klnetwork
