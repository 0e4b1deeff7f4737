#include "transport/carriers/CarrierDeactivationState.h"

#include "core/wire/CCommand.h"
#include "transport/carriers/stream/TcpCarrierBase.h"

namespace klasiolib
{
namespace
{
// One handler for a batch that calls every collected one with its error.
CompletionHandler CallAll(std::vector<CompletionHandler> handlers)
{
    if (handlers.empty())
    {
        return nullptr;
    }
    auto shared = std::make_shared<std::vector<CompletionHandler>>(std::move(handlers));
    return [shared](const boost::system::error_code& error)
    {
        for (const CompletionHandler& handler : *shared)
        {
            handler(error);
        }
    };
}
}  // namespace

CarrierDeactivationState::~CarrierDeactivationState() = default;

void CarrierDeactivationState::DiscloseStateToCarrier(
    const std::shared_ptr<Carrier>& /*newCarrier*/)
{
}

void CarrierDeactivationState::ProcessRemoteDeactivationState(const klhelper::CCommand& /*command*/,
                                                              RemoteSession& /*session*/)
{
}

TcpCarrierDeactivationState::TcpCarrierDeactivationState(CarrierType carrierType,
                                                         std::weak_ptr<TcpCarrierBase> carrier)
    : CarrierDeactivationState(carrierType), m_Carrier(std::move(carrier))
{
}

TcpCarrierDeactivationState::~TcpCarrierDeactivationState() = default;

void TcpCarrierDeactivationState::DiscloseStateToCarrier(const std::shared_ptr<Carrier>& newCarrier)
{
    const auto old = m_Carrier.lock();
    if (!old || !newCarrier)
    {
        return;
    }
    std::vector<klhelper::CCommand> commands;
    old->TakeUnsentCommands(commands, m_AckHandlers, m_Handlers);
    if (commands.empty())
    {
        return;
    }
    // Queued at once on the strand: sends that waited for the switch follow.
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(std::move(commands));
    newCarrier->SendCmdsInternal(shared, 0, shared->size(), CallAll(std::move(m_Handlers)),
                                 CallAll(std::move(m_AckHandlers)));
    m_Handlers.clear();
    m_AckHandlers.clear();
}

}  // namespace klasiolib
