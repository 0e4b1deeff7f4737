#pragma once

#include <cstdint>

#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

// What the loss and flow controls need of their UDP connection: sending a
// control command (acknowledgement, resend request) as an unnumbered
// datagram, sending a cached buffer again ahead of the queue, whether the
// connection has stopped, and its number for log lines. Called on the
// connection's strand.
class IUdpConnectionLink
{
public:
    virtual ~IUdpConnectionLink() = default;
    virtual void SendControlCommand(const klhelper::CCommand& cmd) = 0;
    virtual void SendPriorityBuffer(const UdpCmdBufferPtr& buffer) = 0;
    virtual bool IsStopped() const = 0;
    virtual std::uint64_t GetConnectionID() const = 0;
};

}  // namespace klasiolib
