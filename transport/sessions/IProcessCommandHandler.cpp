#include "transport/sessions/IProcessCommandHandler.h"

#include <algorithm>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/net/ConnectionKindNames.h"
#include "core/net/NetworkAddress.h"
#include "core/text/HexText.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/PostCompletion.h"
#include "transport/carriers/Carrier.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/CRouterCommandHandlerRelay.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/router/RouterBCommand.h"
#include "transport/router/RouterCmdHeader.h"
#include "transport/router/RouterControlCommands.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{
constexpr std::uint32_t kReconnectRequestMinimum = 8;
constexpr std::uint32_t kReconnectAnswerMinimum = 4;
constexpr std::uint32_t kSessionIDPayloadSize = 8;
constexpr std::size_t kDumpLimit = 1024;

constexpr std::uint8_t kRouterCommandClass = 7;
constexpr std::uint8_t kSecureNetworkClass = 15;

enum RouterCommandType : std::uint8_t
{
    RCmdTypeStartMeeting = 1,
    RCmdTypeUpdateCommand = 2,
    RCmdTypeCompleteRoutingMap = 7,
    RCmdTypeChangeRoutingMap = 8,
    RCmdTypePingRouter = 11,
    RCmdTypePingRouterResponse = 12,
    RCmdTypePing = 13,
    RCmdTypeCompleteProviderRegistrationMap = 17,
    RCmdTypeChangeProviderRegistrationMap = 18
};

std::wstring HandledCommandName(std::uint16_t type)
{
    return klhelper::CommandToString(static_cast<std::int16_t>(type));
}

void CompleteAck(const IProcessCommandHandler::AckPtr& ack, std::uint32_t result)
{
    if (ack)
    {
        ack->Complete(klhelper::ByteArrayTuple(), result);
    }
}
}  // namespace

IProcessCommandHandler::IProcessCommandHandler(RemoteSession& session) : m_Session(session)
{
    if (const auto factory = CRouterCommandHandlerRelayFactory::GetInstance())
    {
        m_Relay = factory->CreateRelay(*this);
    }
}

IProcessCommandHandler::~IProcessCommandHandler()
{
    std::unique_ptr<CRouterCommandHandlerRelay> relay = std::move(m_Relay);
    relay.reset();
}

klhelper::IOStrand& IProcessCommandHandler::GetStrand() const
{
    return m_Session.GetStrand();
}

std::wstring IProcessCommandHandler::DumpForLog(const klhelper::CCommand& command)
{
    return klhelper::HexDump(command.GetData(),
                             std::min<std::size_t>(command.GetLength(), kDumpLimit));
}

void IProcessCommandHandler::NotImplemented(const wchar_t* name, const AckPtr& ack) const
{
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler::%1% is not implemented") % name,
                  klhelper::LogLevelCritical);
    if (ack)
    {
        ack->SetResult(klrcmd::AckResultNotHandled);
    }
}

void IProcessCommandHandler::RouterCommandNotImplemented(const wchar_t* name,
                                                         RouterBCommand& command) const
{
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::%2%(): Not implemented, "
                                      L"ClientID: %3%, SenderID: %4%, Dump: %5%") %
                      m_Session.GetObjectNumber() % name % m_Session.GetClientID() %
                      command.senderID % command.command.ToString(),
                  klhelper::LogLevelCritical);
    if (command.ack)
    {
        command.ack->SetResult(klrcmd::AckResultNotHandled);
    }
}

// --- Dispatch ----------------------------------------------------------------------

void IProcessCommandHandler::ProcessGatewayCommand(klhelper::CCommand& command,
                                                   CarrierType carrierType, const AckPtr& ack)
{
    if (ack)
    {
        ack->SetResult(klrcmd::AckResultProcessed);
    }
    using namespace klhelper;
    switch (command.GetCommandType())
    {
        case CMD_IDENTIFY:
            return ReceiveCmdIdentify(command, carrierType, ack);
        case CMD_REQUESTCONNECT:
            return CmdRequestConnect(command, carrierType, ack);
        case CMD_DISCONNECT:
            return ReceiveCmdDisconnect(command, carrierType, ack);
        case CMD_KLCONNECTIONFAILED:
            return CmdKlConFailed(command, carrierType, ack);
        case CMD_PING:
            return ReceivedCmdPing(command, carrierType, ack);
        case CMD_PINGOK:
            return ReceivedCmdPingOk(command, carrierType, ack);
        case CMD_MASTERCOMMAND:
        case CMD_MASTERCOMMAND_ENCRYPTED:
            return ReceivedMasterCommand(command, carrierType, ack);
        case CMD_MASTERRESPONSE:
        case CMD_MASTERRESPONSE_ENCRYPTED:
            return ReceivedMasterResponse(command, carrierType, ack);
        case CMD_CONNECTTOWAITINGTHREAD:
            return CmdConnectToWaitingthread(command, carrierType, ack);
        case CMD_SESSIONMODE:
            return CmdSessionMode(command, carrierType, ack);
        case CMD_REQUESTROUTINGSESSION:
            return CmdRequestRoutingSession(command, carrierType, ack);
        case CMD_TIMEOUT:
            return CmdTimeout(command, carrierType, ack);
        case CMD_KEEPALIVEBEEP:
            return ReceiveKeepAliveBeep(carrierType);
        case CMD_KEEPALIVEREQUEST:
            return CmdKeepaliveRequest(command, carrierType, ack);
        case CMD_OK:
            return CmdOk(command, carrierType, ack);
        case CMD_FAILED:
            return CmdFailed(command, carrierType, ack);
        case CMD_REQUESTKEEPALIVE2:
            return ReceiveCmdRequestKeepAlive(command, carrierType, ack);
        case CMD_DISCONNECT_SWITCHEDTOUDP:
            return CmdDisconnectSwitchToUDP(command, carrierType, ack);
        case CMD_SENDMODE_UDP:
            return CmdSendmodeUDP(command, carrierType, ack);
        case CMD_KEEPALIVEREQUEST_ANSWER:
            return CmdKeepAliveRequestAnswer(command, carrierType, ack);
        case CMD_ROUTE_CMD_TO_CLIENT:
            return CmdRouteCmdToClient(command, carrierType, ack);
        case CMD_NEW_MASTERLOGIN:
            return CmdNewMasterLogin(command, carrierType, ack);
        case CMD_BUDDY:
        case CMD_BUDDY_ENCRYPTED:
            return ReceivedCmdBuddy(command, carrierType, ack);
        case CMD_REQUESTROUTE_BUDDY:
            return CmdRequestRouteBuddy(command, carrierType, ack);
        case CMD_REQUESTROUTE_ENCRYPTED:
            return CmdRequestRouteEncrypted(command, carrierType, ack);
        case CMD_ENDSESSION:
            return CmdEndSession(command, carrierType, ack);
        case CMD_SESSIONID:
            return CmdSessionID(command, carrierType, ack);
        case CMD_RECONNECT_TO_SESSION:
            return CmdReconnectToSession(command, carrierType, ack);
        case CMD_RECONNECT_TO_SESSION_ANSWER:
            return CmdReconnectToSessionAnswer(command, carrierType, ack);
        case CMD_MEETING_CONTROL:
            return CmdMeetingControl(command, carrierType, ack);
        case CMD_CARRIER_SWITCH:
            return CmdCarrierSwitch(command, carrierType, ack);
        case CMD_MEETING_AUTHENTICATION:
            return CmdMeetingAuthentication(command, carrierType, ack);
        case CMD_ROUTERCMD:
            return CmdRouterCmd(command, carrierType, ack);
        case CMD_PARTNERRECONNECT:
            return CmdPartnerReconnect(command, carrierType, ack);
        case CMD_CONGESTION_CONTROL:
            return CmdCongestionControl(command, carrierType, ack);
        case CMD_BANDWIDTH_TEST:
            return CmdBandwidthTest(command, carrierType, ack);
        case CMD_REQUEST_UDP_TO_ROUTER:
            return CmdRequestUdpToRouter(command, carrierType, ack);
        case CMD_NOPARTNERCONNECT:
        case CMD_STARTLOGGING:
        case CMD_ACK:
            return;
        default:
            break;
    }
    Log(LogFormat(L"IProcessCommandHandler[%1%]::ProcessGatewayCommand(): Receive Unknown "
                  L"Command: %2%, ClientID %3%, ClientIP: %4%") %
            m_Session.GetObjectNumber() % HandledCommandName(command.GetCommandType()) %
            m_Session.GetClientID() % IPToString(m_Session.GetRemoteIP(carrierType)),
        LogLevelCritical);
    CompleteAck(ack, klrcmd::AckResultNotHandled);
}

void IProcessCommandHandler::ProcessRoutedData(klhelper::CCommand& /*command*/,
                                               CarrierType /*carrierType*/)
{
    klhelper::Log(L"IProcessCommandHandler::ProcessRoutedData() not implemented",
                  klhelper::LogLevelCritical);
}

void IProcessCommandHandler::CmdDataStream(klhelper::CCommand& /*command*/)
{
    NotImplemented(L"CmdDataStream", nullptr);
}

void IProcessCommandHandler::CmdDataDirected(klhelper::CCommand& /*command*/)
{
    NotImplemented(L"CmdDataDirected", nullptr);
}

void IProcessCommandHandler::RemoteSessionEnded(const std::shared_ptr<Carrier>& /*lastCarrier*/,
                                                bool /*gracefully*/)
{
}

bool IProcessCommandHandler::AcceptRemoteIP(std::uint32_t /*address*/, CarrierType /*carrierType*/)
{
    return true;
}

void IProcessCommandHandler::ProcessRouterCmdCCmd(klhelper::CCommand& command,
                                                  CarrierType carrierType,
                                                  const klhelper::tRouterCmd& /*header*/,
                                                  const AckPtr& ack)
{
    ProcessGatewayCommand(command, carrierType, ack);
}

// --- What every session shares ---------------------------------------------------------

void IProcessCommandHandler::ReceiveCmdIdentify(klhelper::CCommand& command,
                                                CarrierType carrierType, const AckPtr& /*ack*/)
{
    const std::uint32_t address = m_Session.GetRemoteIP(carrierType);
    const std::optional<IdentifyRecord> parsed =
        ParseIdentifyRecord(command.GetData(), command.GetLength());
    if (!parsed)
    {
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveCmdIdentify(): "
                                          L"CCommand has wrong size (%2% Bytes), IP: %3%") %
                          m_Session.GetObjectNumber() % command.GetLength() %
                          klhelper::IPToString(address),
                      klhelper::LogLevelError);
        return;
    }
    const IdentifyRecord& record = *parsed;
    const std::uint32_t stored = m_Session.GetClientID();
    if (record.clientID != 0 && stored != 0 && record.clientID != stored)
    {
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveCmdIdentify(): "
                                          L"ClientID %2% already set (%3%), IP %4%") %
                          m_Session.GetObjectNumber() % record.clientID % stored %
                          klhelper::IPToString(address),
                      klhelper::LogLevelError);
        return;
    }
    m_Session.setClientID(record.clientID);
    m_Session.SetIdentifyRecord(record);
    if (record.version >= kIdentifyVersionWithFeatureFlags)
    {
        m_Session.SetFeatureFlags(record.featureFlags);
    }
    if (record.version < kIdentifyVersionWithSessionID)
    {
        IdentifyReceived(record);
        return;
    }
    if (m_Session.GetDirection() == SessionDirection::Dir_Incoming)
    {
        m_Session.SetSupportsEndSession(true);
        const std::uint64_t sessionID = m_Session.CreateSessionID();
        std::uint8_t payload[kSessionIDPayloadSize];
        klhelper::WriteLE16(payload, kSessionIDPayloadSize);
        klhelper::WriteLE16(payload + 2, static_cast<std::uint16_t>(sessionID >> 32));
        klhelper::WriteLE32(payload + 4, static_cast<std::uint32_t>(sessionID));
        m_Session.SendCmd(
            klhelper::CCommand(klhelper::CMD_SESSIONID, payload, kSessionIDPayloadSize), nullptr,
            nullptr, carrierType);
    }
    IdentifyReceived(record);
}

void IProcessCommandHandler::ReceiveCmdDisconnect(klhelper::CCommand& /*command*/,
                                                  CarrierType carrierType, const AckPtr& /*ack*/)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->ReceiveCmdDisconnect();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveCmdDisconnect: "
                                      L"received CMD_DISCONNECT for non-existing carrier %2%, "
                                      L"ClientID %3%") %
                      m_Session.GetObjectNumber() % klhelper::RouteTypeToString(carrierType) %
                      m_Session.GetClientID(),
                  klhelper::LogLevelWarning);
}

void IProcessCommandHandler::ReceiveKeepAliveBeep(CarrierType carrierType)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->SendKeepAliveBeep();
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ReceiveKeepAliveBeep(): "
                                      L"received KeepAliveBeep for non-existing carrier %2%, "
                                      L"ClientID %3%") %
                      m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
                      m_Session.GetClientID(),
                  klhelper::LogLevelInfo);
}

void IProcessCommandHandler::CmdEndSession(klhelper::CCommand& command, CarrierType carrierType,
                                           const AckPtr& /*ack*/)
{
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->CmdEndSession(command);
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdEndSession(): received "
                            L"CmdEndSession for non-existing carrier %2%, ClientID: %3%") %
            m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
            m_Session.GetClientID(),
        klhelper::LogLevelWarning);
}

void IProcessCommandHandler::CmdSessionID(klhelper::CCommand& command, CarrierType /*carrierType*/,
                                          const AckPtr& /*ack*/)
{
    if (command.GetLength() < kSessionIDPayloadSize)
    {
        klhelper::Log(L"IProcessCommandHandler::CmdSessionID: sData too short",
                      klhelper::LogLevelError);
        return;
    }
    m_Session.SetSupportsEndSession(true);
    m_Session.SetSessionID(klhelper::ReadLE32(command.GetData() + 4),
                           klhelper::ReadLE16(command.GetData() + 2));
}

void IProcessCommandHandler::CmdReconnectToSession(klhelper::CCommand& command,
                                                   CarrierType carrierType, const AckPtr& /*ack*/)
{
    // Handed to the carrier like the answer, so that a reconnecting partner
    // is answered.
    if (command.GetLength() < kReconnectRequestMinimum)
    {
        klhelper::Log(L"IProcessCommandHandler::CmdReconnectToSession(). sData is too short",
                      klhelper::LogLevelError);
        return;
    }
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->ProcessReconnectToSession(command);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdReconnectToSession(): "
                                      L"received for non-existing carrier %2%, ClientID: %3%") %
                      m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
                      m_Session.GetClientID(),
                  klhelper::LogLevelWarning);
}

void IProcessCommandHandler::CmdReconnectToSessionAnswer(klhelper::CCommand& command,
                                                         CarrierType carrierType,
                                                         const AckPtr& /*ack*/)
{
    if (command.GetLength() < kReconnectAnswerMinimum)
    {
        klhelper::Log(L"IProcessCommandHandler::CmdReconnectToSessionAnswer(). sData is too short",
                      klhelper::LogLevelError);
        return;
    }
    if (const auto carrier = m_Session.GetCarrier(carrierType))
    {
        carrier->ProcessReconnectToSessionAnswer(command);
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdReconnectToSessionAnswer(): "
                            L"received for non-existing carrier %2%, ClientID: %3%") %
            m_Session.GetObjectNumber() % static_cast<std::uint32_t>(carrierType) %
            m_Session.GetClientID(),
        klhelper::LogLevelWarning);
}

void IProcessCommandHandler::CmdRouterCmd(klhelper::CCommand& command, CarrierType carrierType,
                                          const AckPtr& /*ack*/)
{
    const std::optional<klhelper::tRouterCmd> header = klhelper::ReadRouterCmdHeader(command);
    if (!header)
    {
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdRouterCmd(): cmd too "
                                          L"short, %2% bytes, Dump:\n%3%") %
                          m_Session.GetObjectNumber() % command.GetLength() % DumpForLog(command),
                      klhelper::LogLevelError);
        return;
    }
    if (!m_Session.HasFeatureFlag(kFeatureRouterCommands))
    {
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdRouterCmd(): RCmd not "
                                          L"supported, ClientID %2%, SenderID: %3%, TargetID: "
                                          L"%4%") %
                          m_Session.GetObjectNumber() % m_Session.GetClientID() % header->senderID %
                          header->targetID,
                      klhelper::LogLevelError);
        return;
    }
    if (!m_Relay)
    {
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::CmdRouterCmd(): no relay "
                                          L"installed, RCmd of SenderID %2% dropped") %
                          m_Session.GetObjectNumber() % header->senderID,
                      klhelper::LogLevelError);
        return;
    }
    m_Relay->ReceivedRouterCmd(command, carrierType, *header);
}

// --- Router commands ---------------------------------------------------------------------

void IProcessCommandHandler::ProcessRouterCmdBCmd(RouterBCommand& command)
{
    const std::uint8_t commandClass =
        command.command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
    const std::uint8_t type = command.command.GetCommandType();
    if (commandClass == kSecureNetworkClass)
    {
        RCmdSecureNetwork(command);
        return;
    }
    if (commandClass == kRouterControlCommandClass)
    {
        if (type == kRouterControlAck)
        {
            RCmdAck(command);
        }
        else if (type == kRouterControlNoRoute)
        {
            RCmdNoRoute(command);
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::"
                                              L"ProcessRouterCmdBCmd(): Received unexpected "
                                              L"RouterControlCommand %2%") %
                              m_Session.GetObjectNumber() % command.command.ToString(),
                          klhelper::LogLevelCritical);
            CompleteAck(command.ack, klrcmd::AckResultNotHandled);
        }
        return;
    }
    if (commandClass == kRouterCommandClass)
    {
        switch (type)
        {
            case RCmdTypeStartMeeting:
                return RCmdStartMeeting(command);
            case RCmdTypeUpdateCommand:
                return RCmdUpdateCommand(command);
            case RCmdTypeCompleteRoutingMap:
                return RCmdCompleteRoutingMap(command);
            case RCmdTypeChangeRoutingMap:
                return RCmdChangeRoutingMap(command);
            case RCmdTypePingRouter:
                return RCmdPingRouter(command);
            case RCmdTypePingRouterResponse:
                return RCmdPingRouterResponse(command);
            case RCmdTypePing:
                return RCmdPing(command);
            case RCmdTypeCompleteProviderRegistrationMap:
                return RCmdCompleteProviderRegistrationMap(command);
            case RCmdTypeChangeProviderRegistrationMap:
                return RCmdChangeProviderRegistrationMap(command);
            default:
                break;
        }
        klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ProcessRouterCmdBCmd(): "
                                          L"Received unexpected RouterCommand from %2% via %3%: "
                                          L"%4%") %
                          m_Session.GetObjectNumber() % command.senderID % m_Session.GetClientID() %
                          command.command.ToString(),
                      klhelper::LogLevelCritical);
        CompleteAck(command.ack, klrcmd::AckResultNotHandled);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::ProcessRouterCmdBCmd(): "
                                      L"Received unexpected BCommand from %2% via %3%: %4%") %
                      m_Session.GetObjectNumber() % command.senderID % m_Session.GetClientID() %
                      command.command.ToString(),
                  klhelper::LogLevelCritical);
    CompleteAck(command.ack, klrcmd::AckResultNotHandled);
}

void IProcessCommandHandler::RCmdAck(RouterBCommand& command)
{
    CountEvent(CAsioStatistics::RecvRCmdAck, 1);
    const RouterControlFields fields = ReadRouterControlFields(command.command);
    const std::uint32_t sender = command.senderID;
    PostWork(
        [fields, sender]
        {
            klhelper::RCmdAckMap::AcknowledgeFromReceiver(fields.commandID, fields.targetID, sender,
                                                          fields.ackResult, fields.reply);
        });
}

void IProcessCommandHandler::RCmdNoRoute(RouterBCommand& command)
{
    CountEvent(CAsioStatistics::RecvRCmdNoRoute, 1);
    const RouterControlFields fields = ReadRouterControlFields(command.command);
    const std::uint32_t sender = command.senderID;
    PostWork(
        [fields, sender]
        {
            klhelper::RCmdAckMap::RemoveAckHandler(fields.commandID, fields.targetID, sender,
                                                   klrcmd::AckResultNoRoute,
                                                   klhelper::ByteArrayTuple());
        });
}

void IProcessCommandHandler::RCmdPing(RouterBCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"IProcessCommandHandler[%1%]::RCmdPing(): Received ping "
                                      L"from %2%") %
                      m_Session.GetObjectNumber() % command.senderID,
                  klhelper::LogLevelVerbose);
    CompleteAck(command.ack, klrcmd::AckResultProcessed);
}

// --- Defaults that only log --------------------------------------------------------------

#define KL_ROUTER_COMMAND_DEFAULT(Name)                        \
    void IProcessCommandHandler::Name(RouterBCommand& command) \
    {                                                          \
        RouterCommandNotImplemented(L## #Name, command);       \
    }

KL_ROUTER_COMMAND_DEFAULT(RCmdStartMeeting)
KL_ROUTER_COMMAND_DEFAULT(RCmdUpdateCommand)
KL_ROUTER_COMMAND_DEFAULT(RCmdCompleteRoutingMap)
KL_ROUTER_COMMAND_DEFAULT(RCmdChangeRoutingMap)
KL_ROUTER_COMMAND_DEFAULT(RCmdPingRouter)
KL_ROUTER_COMMAND_DEFAULT(RCmdPingRouterResponse)
KL_ROUTER_COMMAND_DEFAULT(RCmdSecureNetwork)
KL_ROUTER_COMMAND_DEFAULT(RCmdCompleteMonitorMap)
KL_ROUTER_COMMAND_DEFAULT(RCmdChangeMonitorMap)
KL_ROUTER_COMMAND_DEFAULT(RCmdCompleteProviderRegistrationMap)
KL_ROUTER_COMMAND_DEFAULT(RCmdChangeProviderRegistrationMap)
KL_ROUTER_COMMAND_DEFAULT(NewMonitoringAgentInstalled)
KL_ROUTER_COMMAND_DEFAULT(MonitoringAgentUninstalledNotification)
KL_ROUTER_COMMAND_DEFAULT(RCmdBuddyMoved)
KL_ROUTER_COMMAND_DEFAULT(RCmdBuddyDeleted)
KL_ROUTER_COMMAND_DEFAULT(RCmdDeactivateMonitoringDevices)
KL_ROUTER_COMMAND_DEFAULT(RCmdGroupDeleted)

#undef KL_ROUTER_COMMAND_DEFAULT

#define KL_GATEWAY_COMMAND_DEFAULT(Name)                                              \
    void IProcessCommandHandler::Name(klhelper::CCommand& /*command*/,                \
                                      CarrierType /*carrierType*/, const AckPtr& ack) \
    {                                                                                 \
        NotImplemented(L## #Name, ack);                                               \
    }

KL_GATEWAY_COMMAND_DEFAULT(ReceivedCmdPingOk)
KL_GATEWAY_COMMAND_DEFAULT(ReceiveCmdRequestKeepAlive)
KL_GATEWAY_COMMAND_DEFAULT(ReceivedCmdPing)
KL_GATEWAY_COMMAND_DEFAULT(ReceivedCmdBuddy)
KL_GATEWAY_COMMAND_DEFAULT(CmdRequestRouteBuddy)
KL_GATEWAY_COMMAND_DEFAULT(CmdRequestRouteEncrypted)
KL_GATEWAY_COMMAND_DEFAULT(CmdKeepaliveRequest)
KL_GATEWAY_COMMAND_DEFAULT(CmdRequestRoutingSession)
KL_GATEWAY_COMMAND_DEFAULT(CmdConnectToWaitingthread)
KL_GATEWAY_COMMAND_DEFAULT(CmdRequestConnect)
KL_GATEWAY_COMMAND_DEFAULT(CmdSessionMode)
KL_GATEWAY_COMMAND_DEFAULT(CmdTimeout)
KL_GATEWAY_COMMAND_DEFAULT(CmdDisconnectSwitchToUDP)
KL_GATEWAY_COMMAND_DEFAULT(CmdSendmodeUDP)
KL_GATEWAY_COMMAND_DEFAULT(CmdNewMasterLogin)
KL_GATEWAY_COMMAND_DEFAULT(CmdRouteCmdToClient)
KL_GATEWAY_COMMAND_DEFAULT(ReceivedMasterResponse)
KL_GATEWAY_COMMAND_DEFAULT(ReceivedMasterCommand)
KL_GATEWAY_COMMAND_DEFAULT(CmdKlConFailed)
KL_GATEWAY_COMMAND_DEFAULT(CmdOk)
KL_GATEWAY_COMMAND_DEFAULT(CmdFailed)
KL_GATEWAY_COMMAND_DEFAULT(CmdKeepAliveRequestAnswer)
KL_GATEWAY_COMMAND_DEFAULT(CmdMeetingControl)
KL_GATEWAY_COMMAND_DEFAULT(CmdCarrierSwitch)
KL_GATEWAY_COMMAND_DEFAULT(CmdMeetingAuthentication)
KL_GATEWAY_COMMAND_DEFAULT(CmdCongestionControl)
KL_GATEWAY_COMMAND_DEFAULT(CmdPartnerReconnect)
KL_GATEWAY_COMMAND_DEFAULT(CmdBandwidthTest)
KL_GATEWAY_COMMAND_DEFAULT(CmdRequestUdpToRouter)

#undef KL_GATEWAY_COMMAND_DEFAULT

}  // namespace klasiolib
