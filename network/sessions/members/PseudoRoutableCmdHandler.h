#pragma once

#include <functional>
#include <memory>

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klnetwork
{

class CPseudoRouter;

// The session member between a network session and the meeting router that
// this machine runs itself when no server routes the meeting. It owns that
// router from its creation until StopPseudoRouter, routes the session's
// meeting commands through it while it is active and past it otherwise, and
// at the session's end reports a meeting that was still running here to the
// master (type 68).
//
// Past the router, a partner's CMD_DATA_STREAM goes to the stream manager
// and a CMD_MEETING_CONTROL, when its payload is exactly one command record,
// to the meeting command receiver; this side's commands go out through the
// command sender with the session priority; without a command sender their
// handlers get AsioLib 14.
//
// Threads: the session's receive path and the meeting senders on the I/O
// worker. The router pointer is loaded atomically for each call and cleared
// by an atomic exchange, so a router in use stays alive until the call that
// uses it returns. The router's senders call back into this handler: nobody
// but this handler keeps the router beyond one call.
class PseudoRoutableCmdHandler : public KLSessionInformationMember, public IPseudoRoutableCmdHandler
{
public:
    using Completion = std::function<void(const boost::system::error_code&)>;

    static constexpr int kSessionPriority = 1003;

    explicit PseudoRoutableCmdHandler(KLSessionInformation& session);
    ~PseudoRoutableCmdHandler() override;

    // Every command of the meeting that arrives from the partner.
    void ReceiveCCommand(const klhelper::CCommand& command);
    void ForwardCCommandToLocal(const klhelper::CCommand& command);
    void SendCCommand(const klhelper::CCommand& command, Completion sent, Completion acknowledged);
    // Past the router, always.
    void SendCCommandDirect(const klhelper::CCommand& command, Completion sent,
                            Completion acknowledged);

    void StartPseudoRouter() override;
    void StopPseudoRouter() override;
    bool IsPseudoRouterActive() override;
    // Empty after StopPseudoRouter.
    std::shared_ptr<CPseudoRouter> GetPseudoRouter() const;

    void OnSessionEnded() override;

private:
    // For a meeting handed over to the router server: see
    // CPseudoRouter::CarrierPin.
    bool PinRouterCarrier(std::function<void(bool)> switched);

    std::shared_ptr<CPseudoRouter> m_router;
};

}  // namespace klnetwork
