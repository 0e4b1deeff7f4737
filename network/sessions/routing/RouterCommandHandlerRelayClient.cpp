#include "network/sessions/routing/RouterCommandHandlerRelayClient.h"

#include "transport/base/TransportSettings.h"

namespace klnetwork
{

bool RouterCommandHandlerRelayClient::IsForMe(std::uint32_t targetID, std::uint32_t /*senderID*/)
{
    return targetID == klasiolib::GetTransportClientID();
}

std::unique_ptr<klasiolib::CRouterCommandHandlerRelay>
RouterCommandHandlerRelayFactoryClient::CreateRelay(klasiolib::IProcessCommandHandler& handler)
{
    return std::make_unique<RouterCommandHandlerRelayClient>(handler);
}

}  // namespace klnetwork
