#include "transport/router/CRouterCommandHandlerSend.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "platform/process/SharedSlot.h"
#include "transport/base/TransportSettings.h"
#include "transport/statistics/CAsioStatistics.h"
#include "transport/statistics/RoutingMap.h"

namespace klasiolib
{
namespace
{
klplatform::SharedSlot<CRouterCommandHandlerSendFactory>& SendFactorySlot()
{
    static klplatform::SharedSlot<CRouterCommandHandlerSendFactory> slot;
    return slot;
}
}  // namespace

CRouterCommandHandlerSend::CRouterCommandHandlerSend(SendHelperPtr helper)
    : m_Helper(std::move(helper))
{
}

CRouterCommandHandlerSend::~CRouterCommandHandlerSend() = default;

void CRouterCommandHandlerSend::SendRCommand(std::uint32_t targetID,
                                             const klhelper::BCommand& command,
                                             klrcmd::ReplyHandler ackHandler,
                                             std::chrono::microseconds ackTimeout)
{
    CountEvent(CAsioStatistics::SentRouterCommand, 1);
    std::vector<klhelper::CCommand> chunks = klhelper::RouterCmd::MakeRouterCommands(
        command, targetID, GetTransportClientID(), std::move(ackHandler), ackTimeout);
    SendRCmd(targetID, std::move(chunks), m_Helper);
}

std::vector<std::uint64_t> CRouterCommandHandlerSend::GetRoutes(std::uint32_t targetID)
{
    return RoutingMap::GetRoutes(targetID);
}

void CRouterCommandHandlerSend::HandleNoRoute(const klhelper::tRouterCmd& lastHeader,
                                              std::vector<klhelper::CCommand>& chunks,
                                              const SendHelperPtr& /*helper*/)
{
    // Every router command of this machine leaves through the keep-alive
    // server, which knows the routes.
    PassToKeepAliveChannel(lastHeader, chunks);
}

std::unique_ptr<CRouterCommandHandlerSend> CRouterCommandHandlerSendFactory::Create(
    SendHelperPtr helper)
{
    return std::make_unique<CRouterCommandHandlerSend>(std::move(helper));
}

std::shared_ptr<CRouterCommandHandlerSendFactory> CRouterCommandHandlerSendFactory::GetInstance()
{
    return SendFactorySlot().Get();
}

void CRouterCommandHandlerSendFactory::Install()
{
    Install(std::make_shared<CRouterCommandHandlerSendFactory>());
}

void CRouterCommandHandlerSendFactory::Install(
    std::shared_ptr<CRouterCommandHandlerSendFactory> factory)
{
    SendFactorySlot().Set(std::move(factory));
}

bool SendRouterCommand(std::uint32_t targetID, const klhelper::BCommand& command,
                       klrcmd::ReplyHandler ackHandler, std::chrono::microseconds ackTimeout)
{
    const auto factory = CRouterCommandHandlerSendFactory::GetInstance();
    if (!factory)
    {
        klhelper::Log(klhelper::LogFormat(L"SendRouterCommand(): no sender installed, %1% to %2% "
                                          L"dropped") %
                          command.ToString() % targetID,
                      klhelper::LogLevelError);
        return false;
    }
    factory->Create(nullptr)->SendRCommand(targetID, command, std::move(ackHandler), ackTimeout);
    return true;
}

}  // namespace klasiolib
