#include "transport/router/CRouterCommandHandlerRelay.h"

#include <algorithm>
#include <atomic>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "platform/process/SharedSlot.h"
#include "transport/router/CRouterCommandHandlerSend.h"
#include "transport/router/RouterBCommand.h"
#include "transport/router/RouterControlCommands.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"
#include "transport/statistics/RoutingMap.h"

namespace klasiolib
{
namespace
{
constexpr std::uint64_t kOfflineLogEvery = 10;

std::atomic<std::uint64_t> g_offlineSenderCount{0};

klplatform::SharedSlot<CRouterCommandHandlerRelayFactory>& RelayFactorySlot()
{
    static klplatform::SharedSlot<CRouterCommandHandlerRelayFactory> slot;
    return slot;
}
}  // namespace

CRouterCommandHandlerRelay::CRouterCommandHandlerRelay(IProcessCommandHandler& handler)
    : m_Handler(handler)
{
}

CRouterCommandHandlerRelay::~CRouterCommandHandlerRelay() = default;

RemoteSession& CRouterCommandHandlerRelay::GetSession() const
{
    return m_Handler.GetRemoteSession();
}

std::uint64_t CRouterCommandHandlerRelay::GetOfflineSenderCount()
{
    return g_offlineSenderCount.load();
}

void CRouterCommandHandlerRelay::ReceivedRouterCmd(const klhelper::CCommand& chunk,
                                                   CarrierType context,
                                                   const klhelper::tRouterCmd& header)
{
    CountEvent(CAsioStatistics::ReceivedRouterCommand, 1);
    if (!IsSenderOnline(header.senderID))
    {
        CountEvent(CAsioStatistics::ReceivedCmdByOfflineClient, 1);
        const std::uint64_t count = ++g_offlineSenderCount;
        if (count % kOfflineLogEvery == 0)
        {
            RemoteSession& session = GetSession();
            klhelper::Log(klhelper::LogFormat(L"CRouterCommandHandlerRelay[%1%]::"
                                              L"ReceivedRouterCmd(): Received Cmd from "
                                              L"Offline-Client %2% via RemoteSession %3% (ClientID "
                                              L"%4%), Discard %5% Bytes") %
                              session.GetObjectNumber() % header.senderID %
                              session.GetObjectNumber() % session.GetClientID() % chunk.GetLength(),
                          klhelper::LogLevelError);
        }
        return;
    }
    const SendHelperPtr helper = GetSendHelper();
    if (IsForMe(header.targetID, header.senderID))
    {
        ProcessRouterCmd(chunk, context, header, helper);
    }
    else
    {
        RelayRouterCmd(chunk, header, helper);
    }
}

bool CRouterCommandHandlerRelay::IsSenderOnline(std::uint32_t senderID)
{
    return IsOutgoingKeepAliveSession() ||
           RoutingMap::HasRoute(senderID, GetSession().GetObjectNumber());
}

bool CRouterCommandHandlerRelay::IsOutgoingKeepAliveSession() const
{
    const RemoteSession& session = GetSession();
    const SessionType type = session.GetSessionType();
    return session.GetDirection() == SessionDirection::Dir_Outgoing &&
           (type == SessionType::SessionType_MainKeepAliveConnection ||
            type == SessionType::SessionType_KeepAliveConnection);
}

bool CRouterCommandHandlerRelay::IsForMe(std::uint32_t /*targetID*/, std::uint32_t /*senderID*/)
{
    return false;
}

void CRouterCommandHandlerRelay::ProcessRouterCmd(const klhelper::CCommand& chunk,
                                                  CarrierType context,
                                                  const klhelper::tRouterCmd& header,
                                                  const SendHelperPtr& helper)
{
    RemoteSession& session = GetSession();
    try
    {
        if (!m_RouterCmd.AddCCommand(chunk))
        {
            return;
        }
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::Log(klhelper::LogFormat(L"CRouterCommandHandlerRelay[%1%]::ProcessRouterCmd(): "
                                          L"Exception while parsing RouterCmd: %2%, ClientID: %3%, "
                                          L"SenderID: %4%") %
                          session.GetObjectNumber() % exception.what() % session.GetClientID() %
                          header.senderID,
                      klhelper::LogLevelError);
        return;
    }
    CountEvent(CAsioStatistics::ProcessRouterCommand, 1);
    klhelper::RCmdAckPtr ack;
    if (header.WantsAck())
    {
        ack = klhelper::CRCmdAck::Create([header, helper](klhelper::CRCmdAck::TContent& content)
                                         { SendAck(content, header, helper); });
    }
    DeliverRouterCmdContent(context, header, ack);
    // When no receiver kept or completed the acknowledgement, it goes out now
    // (with 6, "not handled").
}

void CRouterCommandHandlerRelay::DeliverRouterCmdContent(CarrierType context,
                                                         const klhelper::tRouterCmd& header,
                                                         const klhelper::RCmdAckPtr& ack)
{
    RemoteSession& session = GetSession();
    switch (header.commandType)
    {
        case klhelper::RouterCmdContentCCommands:
        {
            std::vector<klhelper::CCommand> commands;
            if (!m_RouterCmd.DeserializeCCmds(commands))
            {
                LogDeserializeFailure(header, L"Deserialize CCommands");
                break;
            }
            for (klhelper::CCommand& command : commands)
            {
                m_Handler.ProcessRouterCmdCCmd(command, context, header, ack);
            }
            break;
        }
        case klhelper::RouterCmdContentCCommand:
        {
            klhelper::CCommand command;
            if (!m_RouterCmd.DeserializeCCmd(command))
            {
                LogDeserializeFailure(header, L"Deserialize CCommand");
                break;
            }
            m_Handler.ProcessRouterCmdCCmd(command, context, header, ack);
            break;
        }
        case klhelper::RouterCmdContentBCommand:
        {
            RouterBCommand routerCommand;
            routerCommand.senderID = header.senderID;
            routerCommand.targetID = header.targetID;
            routerCommand.ack = ack;
            if (!m_RouterCmd.DeserializeBCmd(routerCommand.command))
            {
                LogDeserializeFailure(header, L"Deserialize BCommand");
                break;
            }
            ProcessBCommand(routerCommand);
            break;
        }
        default:
            klhelper::Log(klhelper::LogFormat(L"CRouterCommandHandlerRelay[%1%]::"
                                              L"ProcessRouterCmd(): Unknown Type %2%, ClientID: "
                                              L"%3%, SenderID: %4%") %
                              session.GetObjectNumber() % header.commandType %
                              session.GetClientID() % header.senderID,
                          klhelper::LogLevelError);
            break;
    }
}

void CRouterCommandHandlerRelay::LogDeserializeFailure(const klhelper::tRouterCmd& header,
                                                       const wchar_t* what)
{
    RemoteSession& session = GetSession();
    klhelper::Log(klhelper::LogFormat(L"CRouterCommandHandlerRelay[%1%]::ProcessRouterCmd(): "
                                      L"%2% failed, ClientID: %3%, SenderID: %4%") %
                      session.GetObjectNumber() % what % session.GetClientID() % header.senderID,
                  klhelper::LogLevelError);
}

void CRouterCommandHandlerRelay::ProcessBCommand(RouterBCommand& command)
{
    m_Handler.ProcessRouterCmdBCmd(command);
}

void CRouterCommandHandlerRelay::RelayRouterCmd(const klhelper::CCommand& chunk,
                                                const klhelper::tRouterCmd& header,
                                                const SendHelperPtr& helper)
{
    CountEvent(CAsioStatistics::RelayRouterCommand, 1);
    SendRCmd(header.targetID, std::vector<klhelper::CCommand>{chunk}, helper);
}

std::vector<std::uint64_t> CRouterCommandHandlerRelay::GetRoutes(std::uint32_t targetID)
{
    // Routes through the relay's own session would send the chunk back
    // where it came from; the map of this program holds none anyway.
    std::vector<std::uint64_t> routes = RoutingMap::GetRoutes(targetID);
    const std::uint64_t own = GetSession().GetObjectNumber();
    routes.erase(std::remove(routes.begin(), routes.end(), own), routes.end());
    return routes;
}

void CRouterCommandHandlerRelay::HandleNoRoute(const klhelper::tRouterCmd& lastHeader,
                                               std::vector<klhelper::CCommand>& chunks,
                                               const SendHelperPtr& helper)
{
    if (IsOutgoingKeepAliveSession())
    {
        HandleRelayRCmdNoRoutesSendNoRoute(lastHeader, chunks, helper);
    }
    else
    {
        ForwardToKeepAliveChannel(lastHeader, chunks, helper);
    }
}

void CRouterCommandHandlerRelay::HandleRelayRCmdNoRoutesSendNoRoute(
    const klhelper::tRouterCmd& header, std::vector<klhelper::CCommand>& /*chunks*/,
    const SendHelperPtr& helper)
{
    klhelper::Log(klhelper::LogFormat(L"CRouterCommandHandlerRelay[%1%]::"
                                      L"HandleRelayRCmdNoRoutesSendNoRoute(): TargetID %2% not "
                                      L"found, SenderID: %3%") %
                      GetSession().GetObjectNumber() % header.targetID % header.senderID,
                  klhelper::LogLevelVerbose);
    CountEvent(CAsioStatistics::RelayRouterCommandFailed, 1);
    SendNoRoute(header, helper);
}

void CRouterCommandHandlerRelay::ForwardToKeepAliveChannel(const klhelper::tRouterCmd& header,
                                                           std::vector<klhelper::CCommand>& chunks,
                                                           const SendHelperPtr& /*helper*/)
{
    PassToKeepAliveChannel(header, chunks);
}

void CRouterCommandHandlerRelay::SendNoRoute(const klhelper::tRouterCmd& header,
                                             const SendHelperPtr& /*helper*/)
{
    if (!header.WantsNoRouteReport())
    {
        return;
    }
    SendRouterCommand(header.senderID, MakeNoRouteCommand(header.sequence, header.targetID),
                      nullptr, kControlCommandTimeout);
}

void CRouterCommandHandlerRelay::SendAck(const klhelper::CRCmdAck::TContent& content,
                                         const klhelper::tRouterCmd& header,
                                         const SendHelperPtr& /*helper*/)
{
    CountEvent(CAsioStatistics::SendRCmdAck, 1);
    SendRouterCommand(
        header.senderID,
        MakeAckCommand(header.sequence, header.targetID, content.ackResult, content.payload),
        nullptr, kControlCommandTimeout);
}

std::shared_ptr<CRouterCommandHandlerRelayFactory> CRouterCommandHandlerRelayFactory::GetInstance()
{
    return RelayFactorySlot().Get();
}

void CRouterCommandHandlerRelayFactory::Install(
    std::shared_ptr<CRouterCommandHandlerRelayFactory> factory)
{
    RelayFactorySlot().Set(std::move(factory));
}

}  // namespace klasiolib
