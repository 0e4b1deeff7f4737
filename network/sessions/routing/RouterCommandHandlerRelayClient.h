#pragma once

#include <cstdint>
#include <memory>

#include "transport/router/CRouterCommandHandlerRelay.h"

namespace klnetwork
{

// The relay of router commands on this machine's transport sessions: a
// relayed command is this machine's exactly when it is addressed to the own
// ID of the client settings. Unlike the base, a command addressed to the
// partner's stand-in ID 5 is not taken.
//
// Threads: its command handler's strand.
class RouterCommandHandlerRelayClient : public klasiolib::CRouterCommandHandlerRelay
{
public:
    using CRouterCommandHandlerRelay::CRouterCommandHandlerRelay;

protected:
    bool IsForMe(std::uint32_t targetID, std::uint32_t senderID) override;
};

// Makes the relay above for every command handler; the network start-up
// installs one as the process-wide factory.
//
// Threads: any.
class RouterCommandHandlerRelayFactoryClient : public klasiolib::CRouterCommandHandlerRelayFactory
{
public:
    std::unique_ptr<klasiolib::CRouterCommandHandlerRelay> CreateRelay(
        klasiolib::IProcessCommandHandler& handler) override;
};

}  // namespace klnetwork
