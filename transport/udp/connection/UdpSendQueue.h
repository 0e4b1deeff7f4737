#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "transport/base/PostCompletion.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klasiolib
{

// One datagram waiting for the socket (or, without buffer, the marker of a
// graceful stop) with the handlers of its send, each called at most once.
struct SendCompletion
{
    UdpCmdBufferPtr buffer;
    std::vector<CompletionHandler> handlers;
};

// The two lanes of a UDP connection's send queue: resent datagrams go
// first, everything else waits for the flow control. Counts the bytes it
// holds (header and payload). One strand.
class UdpSendQueue
{
public:
    void Push(SendCompletion entry);
    // The front of the priority lane, else of the flow-controlled lane.
    SendCompletion Pop();
    bool Empty() const { return m_priority.empty() && m_flowControlled.empty(); }
    bool HasPriority() const { return !m_priority.empty(); }
    std::size_t Count() const { return m_priority.size() + m_flowControlled.size(); }
    std::uint64_t QueuedBytes() const { return m_bytes; }
    const std::deque<SendCompletion>& FlowControlled() const { return m_flowControlled; }

private:
    std::deque<SendCompletion> m_priority;
    std::deque<SendCompletion> m_flowControlled;
    std::uint64_t m_bytes = 0;
};

}  // namespace klasiolib
