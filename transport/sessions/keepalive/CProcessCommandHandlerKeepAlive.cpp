#include "transport/sessions/keepalive/CProcessCommandHandlerKeepAlive.h"

#include <algorithm>

#include "core/errors/CException.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/HexText.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RouterBCommand.h"
#include "transport/sessions/OutgoingSessionConnect.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/sessions/keepalive/CKeepAliveChannel.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
CProcessCommandHandlerKeepAlive::CProcessCommandHandlerKeepAlive(
    RemoteSession& session, SessionCallback connectSuccess, SessionCallback connectEnded,
    SessionCallback connectFailure, SessionCallback reconnect, SessionCallback channelInitialized)
    : IProcessCommandHandler(session),
      m_RouterPingTimer(session.GetStrand()),
      m_ConnectEndedHandler(std::move(connectEnded)),
      m_ConnectSuccessHandler(std::move(connectSuccess)),
      m_ConnectFailureHandler(std::move(connectFailure)),
      m_ReconnectHandler(std::move(reconnect)),
      m_ChannelInitializedHandler(std::move(channelInitialized)),
      m_InitializeTimer(session.GetStrand())
{
}

CProcessCommandHandlerKeepAlive::~CProcessCommandHandlerKeepAlive() = default;

std::shared_ptr<RemoteSession> CProcessCommandHandlerKeepAlive::Session() const
{
    return GetRemoteSession().shared_from_this();
}

void CProcessCommandHandlerKeepAlive::Call(SessionCallback& callback,
                                           const std::shared_ptr<RemoteSession>& session)
{
    SessionCallback taken = std::move(callback);
    callback = nullptr;
    if (taken)
    {
        taken(session);
    }
}

std::shared_ptr<RemoteSession> CProcessCommandHandlerKeepAlive::ConnectKeepAliveSession(
    const std::string& host, std::uint16_t port, HandlerMaker makeHandler)
{
    RemoteSessionFactories factories;
    factories.commandHandler = [makeHandler](RemoteSession& session)
    { return std::unique_ptr<IProcessCommandHandler>(makeHandler(session)); };
    const auto started = OutgoingSessionConnect::Start(
        IConnection::PortIndexTcp, SessionType::SessionType_MainKeepAliveConnection, factories,
        host, port, std::nullopt, kConnectTimeoutSeconds,
        [](ConnectResult result, const std::shared_ptr<RemoteSession>& session)
        {
            auto* handler =
                session ? dynamic_cast<CProcessCommandHandlerKeepAlive*>(&session->GetHandler())
                        : nullptr;
            if (handler)
            {
                handler->HandleKeepAliveConnect(result, session);
            }
        });
    if (!started.session)
    {
        klhelper::Log(
            L"CProcessCommandHandlerKeepAlive::ConnectKeepAliveSession: no remote "
            L"session!",
            klhelper::LogLevelError);
    }
    return started.session;
}

void CProcessCommandHandlerKeepAlive::HandleKeepAliveConnect(
    ConnectResult result, const std::shared_ptr<RemoteSession>& session)
{
    if (result != ConnectResult::Connected)
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                          L"HandleKeepAliveConnect(): Connect to KeepAliveServer "
                                          L"failed") %
                          session->GetObjectNumber(),
                      klhelper::LogLevelWarning);
        Call(m_ConnectFailureHandler, session);
        m_ConnectSuccessHandler = nullptr;
        m_ReconnectHandler = nullptr;
        m_ConnectEndedHandler = nullptr;
        return;
    }
    if (session->IsDefaultCarrierEnding())
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                          L"HandleKeepAliveConnect(): RemoteSession is already "
                                          L"ending") %
                          session->GetObjectNumber(),
                      klhelper::LogLevelInfo);
        return;
    }
    std::weak_ptr<RemoteSession> weak = session;
    m_InitializeTimer.Start(kKeepAliveInitializeTimeout,
                            [this, weak](const boost::system::error_code& error)
                            {
                                if (weak.lock())
                                {
                                    HandleInitializeTimer(error);
                                }
                            });
    IdentifyRecord record;
    FillIdentifyCommandData(record);
    session->SendCmd(MakeIdentifyCommand(record), nullptr, nullptr,
                     CarrierSelector_CurrentCarrierForCommand);
    session->SendCmd(MakeRequestKeepAlive2Command(), nullptr, nullptr,
                     CarrierSelector_CurrentCarrierForCommand);
    if (const auto carrier = session->FindCarrier(CarrierSelector_CurrentCarrier))
    {
        carrier->StartReading();
    }
    Call(m_ConnectSuccessHandler, session);
    m_ConnectFailureHandler = nullptr;
}

void CProcessCommandHandlerKeepAlive::HandleInitializeTimer(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                      L"HandleInitializeTimer(): Initialize took more than %2% "
                                      L"seconds") %
                      GetRemoteSession().GetObjectNumber() % kKeepAliveInitializeTimeout.count(),
                  klhelper::LogLevelError);
    GetRemoteSession().EndAllCarriers(true);
}

void CProcessCommandHandlerKeepAlive::ReceiveCmdIdentify(klhelper::CCommand& command,
                                                         CarrierType carrierType, const AckPtr& ack)
{
    m_InitializeTimer.Cancel();
    IProcessCommandHandler::ReceiveCmdIdentify(command, carrierType, ack);
    StartRouterPing();
    Call(m_ChannelInitializedHandler, Session());
}

void CProcessCommandHandlerKeepAlive::CmdTimeout(klhelper::CCommand& /*command*/,
                                                 CarrierType /*carrierType*/, const AckPtr& /*ack*/)
{
    GetRemoteSession().EndAllCarriers(true);
}

void CProcessCommandHandlerKeepAlive::StopTimers()
{
    m_RouterPingTimer.Cancel();
    m_InitializeTimer.Cancel();
}

void CProcessCommandHandlerKeepAlive::RemoteSessionEnded(
    const std::shared_ptr<Carrier>& /*lastCarrier*/, bool /*gracefully*/)
{
    Call(m_ConnectEndedHandler, Session());
    m_ChannelInitializedHandler = nullptr;
    m_ReconnectHandler = nullptr;
}

// --- Router ping -------------------------------------------------------------------

void CProcessCommandHandlerKeepAlive::ArmRouterPingTimer(std::chrono::microseconds after,
                                                         int action)
{
    std::weak_ptr<RemoteSession> weak = Session();
    m_RouterPingTimer.Start(after,
                            [this, weak, action](const boost::system::error_code& error)
                            {
                                if (weak.lock())
                                {
                                    HandleRouterPingTimer(error, action);
                                }
                            });
}

void CProcessCommandHandlerKeepAlive::StartRouterPing()
{
    RemoteSession& session = GetRemoteSession();
    if (session.IsDefaultCarrierEnding())
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::StartRouterPing()"
                                          L": RemoteSession is already ending") %
                          session.GetObjectNumber(),
                      klhelper::LogLevelError);
        return;
    }
    const std::uint32_t ownID = GetTransportClientID();
    const std::uint32_t header[6] = {0, ownID, 0, 0, 0, 0};
    session.SendCmds(
        MakeBuddyPackets(MakeRouterPingCommand(kRouterPingKindPing, ownID, {ownID}), header),
        nullptr, nullptr, CarrierSelector_CurrentCarrierForCommand);
    const auto carrier = session.FindCarrier(CarrierSelector_CurrentCarrier);
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::StartRouterPing(): "
                                      L"Router ping started with %2% (%3%) ") %
                      session.GetObjectNumber() % session.GetClientID() %
                      klhelper::IPToString(carrier ? carrier->GetRemoteIP() : 0),
                  klhelper::LogLevelVerbose);
    m_RouterPingStartTime = TransportClock::NowMilliseconds();
    ArmRouterPingTimer(kRouterPingTimeout, RouterPingActionTimedOut);
}

void CProcessCommandHandlerKeepAlive::ScheduleRouterPing()
{
    ArmRouterPingTimer(kRouterPingInterval, RouterPingActionPing);
}

void CProcessCommandHandlerKeepAlive::HandleRouterPingTimer(const boost::system::error_code& error,
                                                            int action)
{
    if (error)
    {
        return;
    }
    switch (action)
    {
        case RouterPingActionPing:
            StartRouterPing();
            break;
        case RouterPingActionTimedOut:
            HandleRouterPingTimedOut(Session());
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"ProcessCommandHandlerKeepAlive::"
                                              L"HandleRouterPingTimer(): Unknown action: %1%") %
                              action,
                          klhelper::LogLevelCritical);
            break;
    }
}

void CProcessCommandHandlerKeepAlive::CmdPingRouter(const klhelper::BCommand& command)
{
    RemoteSession& session = GetRemoteSession();
    const std::uint32_t kind = ReadRouterPingKind(command);
    if (kind != kRouterPingKindPong)
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::CmdPingRouter(): "
                                          L"Unknown RCommand-Type: %2%, ClientID %3%") %
                          session.GetObjectNumber() % kind % session.GetClientID(),
                      klhelper::LogLevelCritical);
        return;
    }
    std::vector<std::uint32_t> hops;
    try
    {
        hops = ReadRouterPingHops(command);
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::CmdPingRouter(): "
                                          L"Caught exception while retrieving "
                                          L"PingRouterParam_Hops: %2%") %
                          session.GetObjectNumber() % exception.what(),
                      klhelper::LogLevelError);
        return;
    }
    m_RouterPingTimer.Cancel();
    std::wstring hopText;
    for (const std::uint32_t hop : hops)
    {
        hopText += L" " + std::to_wstring(hop);
    }
    klhelper::Log(
        klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::CmdPingRouter: Router "
                            L"Pong Received with following Hops:%2%, Time %3% ms") %
            session.GetObjectNumber() % hopText %
            (TransportClock::NowMilliseconds() - m_RouterPingStartTime),
        klhelper::LogLevelVerbose);
    if (hops.size() > kMaxRouterHops)
    {
        // Reported only: the link itself works, so it is kept.
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::CmdPingRouter(): "
                                          L"More than 3 Hops to Router. Cancel Connection. "
                                          L"ClientID: %2%") %
                          session.GetObjectNumber() % session.GetClientID(),
                      klhelper::LogLevelCritical);
    }
    ScheduleRouterPing();
}

void CProcessCommandHandlerKeepAlive::RCmdPingRouterResponse(RouterBCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::RCmdPingRouter: "
                                      L"Router Pong received from %2%, Time %3% ms") %
                      GetRemoteSession().GetObjectNumber() % command.senderID %
                      (TransportClock::NowMilliseconds() - m_RouterPingStartTime),
                  klhelper::LogLevelVerbose);
    ScheduleRouterPing();
    if (command.ack)
    {
        command.ack->Complete(klhelper::ByteArrayTuple(), klrcmd::AckResultProcessed);
    }
}

void CProcessCommandHandlerKeepAlive::HandleRouterPingTimedOut(
    const std::shared_ptr<RemoteSession>& session)
{
    klhelper::Log(klhelper::LogFormat(L"ProcessCommandHandlerKeepAlive[%1%]::"
                                      L"HandleRouterPingTimedOut(): Router ping timed out. "
                                      L"ClientID %2%. Ending session!") %
                      session->GetObjectNumber() % session->GetClientID(),
                  klhelper::LogLevelCritical);
    if (m_ReconnectHandler)
    {
        Call(m_ReconnectHandler, session);
        return;
    }
    session->EndSession(0);
}

// --- Buddy channel and routed commands ---------------------------------------------

void CProcessCommandHandlerKeepAlive::ReceivedCmdBuddy(klhelper::CCommand& command,
                                                       CarrierType /*carrierType*/,
                                                       const AckPtr& /*ack*/)
{
    RemoteSession& session = GetRemoteSession();
    klhelper::BCommand buddy;
    try
    {
        buddy = ReadBuddyPacket(command);
    }
    catch (const klhelper::CException&)
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                          L"ReceivedCmdBuddy(): Deserialize failed. Dump:\n%2%") %
                          session.GetObjectNumber() % DumpForLog(command),
                      klhelper::LogLevelError);
        return;
    }
    const std::uint8_t commandClass =
        buddy.GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
    if (commandClass == kBuddyCommandClass && buddy.GetCommandType() == kRouterPingCommandType)
    {
        CmdPingRouter(buddy);
        return;
    }
    if (commandClass == kBuddyCommandClass)
    {
        klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                          L"ReceivedCmdBuddy(): Received Buddy Cmd. CommandType: "
                                          L"%2%, ClientID %3%") %
                          session.GetObjectNumber() % static_cast<int>(buddy.GetCommandType()) %
                          session.GetClientID(),
                      klhelper::LogLevelCritical);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::ReceivedCmdBuddy(): "
                                      L"Unexpected CommandClass: %2%, CommandType: %3%, ClientID: "
                                      L"%4%") %
                      session.GetObjectNumber() % static_cast<int>(commandClass) %
                      static_cast<int>(buddy.GetCommandType()) % session.GetClientID(),
                  klhelper::LogLevelCritical);
}

void CProcessCommandHandlerKeepAlive::CmdRouteCmdToClient(klhelper::CCommand& command,
                                                          CarrierType /*carrierType*/,
                                                          const AckPtr& /*ack*/)
{
    RouteCmdToClientRecord record;
    switch (ReadRouteCmdToClient(command, record))
    {
        case RouteCmdToClientError::TooShortForStruct:
            klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                              L"CmdRouteCmdToClientCheckIntegrity(): command is "
                                              L"too short for struct") %
                              GetRemoteSession().GetObjectNumber(),
                          klhelper::LogLevelError);
            return;
        case RouteCmdToClientError::TooShortForLength:
            klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                              L"CmdRouteCmdToClientCheckIntegrity(): command is "
                                              L"too short for length") %
                              GetRemoteSession().GetObjectNumber(),
                          klhelper::LogLevelError);
            return;
        case RouteCmdToClientError::None:
            break;
    }
    CountEvent(CAsioStatistics::ReceivedRouteCmdToClient, 1);
    RouteCmdToClientReceived(record.command, record.targetID);
    CmdRouteCmdToClientRelayCmd(record.command, record.targetID);
}

void CProcessCommandHandlerKeepAlive::CmdRouteCmdToClientRelayCmd(klhelper::CCommand& command,
                                                                  std::uint32_t clientID)
{
    const auto target = RemoteSessionManager::FindIncomingSessionOfClient(
        clientID, SessionType::SessionType_KeepAliveConnection, &GetRemoteSession());
    if (target)
    {
        target->SendCmd(command, nullptr, nullptr, CarrierSelector_CurrentCarrierForCommand);
        return;
    }
    CmdRouteCmdToClientNoRoute(command, clientID);
}

void CProcessCommandHandlerKeepAlive::CmdRouteCmdToClientNoRoute(klhelper::CCommand& command,
                                                                 std::uint32_t clientID)
{
    RemoteSession& session = GetRemoteSession();
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAlive[%1%]::"
                                      L"CmdRouteCmdToClientNoRoute(): No KeepAliveConnection for "
                                      L"client: %2%") %
                      session.GetObjectNumber() % clientID,
                  klhelper::LogLevelWarning);
    CountEvent(CAsioStatistics::RelayRouteCmdToClientFailed, 1);
    const std::uint32_t ownID = GetTransportClientID();
    const std::uint32_t header[6] = {1, session.GetClientID(), ownID, 0, 0, 0};
    SendCCommandsToKeepAliveChannel(
        MakeBuddyPackets(MakeRouteCmdToClientNoRouteCommand(ownID, clientID, command), header),
        true);
}

}  // namespace klasiolib
