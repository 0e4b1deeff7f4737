#pragma once

#include <functional>
#include <memory>

namespace klasiolib
{

class IProcessCommandHandler;
class CarrierProducerContainer;
class RemoteSession;

// The pair of factories given when a remote session is made: its command
// handler and its carrier-producer container, each built with the new
// session. The accept server hands the same pair (IncomingSessionFactories)
// to every connection it accepts. A factory may be empty: the session then
// uses the base handler, or has no producers.
struct RemoteSessionFactories
{
    std::function<std::unique_ptr<IProcessCommandHandler>(RemoteSession&)> commandHandler;
    std::function<std::unique_ptr<CarrierProducerContainer>(RemoteSession&)> carrierProducers;
};

using IncomingSessionFactories = RemoteSessionFactories;

}  // namespace klasiolib
