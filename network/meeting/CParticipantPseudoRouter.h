#pragma once

#include <memory>

#include "network/meeting/MeetingControlFactories.h"
#include "transport/router/meeting/CParticipantRouter.h"

namespace klnetwork
{

// A participant of a meeting that this machine routes inside one session
// (the local participant behind the loopback sender, the partner behind the
// relay sender). Those senders deliver at once, so nothing is queued or
// ordered here: each packet goes to the participant's sender in the order
// the stream routers hand it over. The packet's own handlers still run once,
// when the last participant let go of it, as for every routed packet.
//
// Threads: AddCommand from the stream routers' threads; it calls the sender
// in the caller's thread.
class CParticipantPseudoRouter : public klasiolib::CParticipantRouter
{
public:
    using klasiolib::CParticipantRouter::CParticipantRouter;

    // Runs the packet's dispatch notification, then sends it with the
    // routed packets' selector; without a sender the packet is dropped
    // (logged at warning level).
    void AddCommand(const std::shared_ptr<klasiolib::PriorizedCommmand>& command) override;
};

// What the meeting control of such a session makes its participants with.
class CParticipantPseudoRouterFactory : public klasiolib::IParticipantRouterFactory
{
public:
    std::shared_ptr<klasiolib::CParticipantRouter> CreateParticipantRouter(
        const klhelper::BCommand& command) override;
};

}  // namespace klnetwork
