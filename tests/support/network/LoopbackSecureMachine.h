#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "transport/router/RCmdAckMap.h"

namespace klhelper
{
class BCommand;
class CRCmdAck;
}  // namespace klhelper

namespace klnetwork
{
class MachineSettings;
class SecureNetwork;
class SecureNetworkContext;
}  // namespace klnetwork

namespace kltest
{

// A machine of a loopback server process on the secure network, as the
// product's services are: an ID of its own, a secure-channel context whose
// router commands go through `send` (the loopback router's hosted machine),
// this computer's clock as the router time and a key made at construction.
// Its first secure send asks the certificate authority (ID 14, under the
// test root of "UseTestMasterKeys") for its certificate, as any machine
// does, and then opens the channel to the destination.
//
// Threads: any; the context's own strands run the channel. Receive is
// called by the router with the commands sent to the ID.
class LoopbackSecureMachine
{
public:
    using RouterSend = std::function<bool(std::uint32_t destination, const klhelper::BCommand&,
                                          klrcmd::ReplyHandler, std::chrono::seconds timeout)>;

    LoopbackSecureMachine(std::uint32_t id, RouterSend send);
    // Shuts the channel down: every open send completes.
    ~LoopbackSecureMachine();
    LoopbackSecureMachine(const LoopbackSecureMachine&) = delete;
    LoopbackSecureMachine& operator=(const LoopbackSecureMachine&) = delete;

    std::uint32_t GetID() const { return m_id; }
    // A facade on the machine's context.
    std::shared_ptr<klnetwork::SecureNetwork> Network() const;
    void Receive(const klhelper::BCommand& command, std::uint32_t senderID,
                 const std::shared_ptr<klhelper::CRCmdAck>& ack);

private:
    const std::uint32_t m_id;
    std::shared_ptr<klnetwork::MachineSettings> m_settings;
    std::shared_ptr<klnetwork::SecureNetworkContext> m_context;
};

}  // namespace kltest
