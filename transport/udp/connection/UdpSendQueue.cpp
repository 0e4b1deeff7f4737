#include "transport/udp/connection/UdpSendQueue.h"

namespace klasiolib
{

void UdpSendQueue::Push(SendCompletion entry)
{
    if (entry.buffer)
    {
        m_bytes += entry.buffer->GetSize();
    }
    if (entry.buffer && entry.buffer->IsResent())
    {
        m_priority.push_back(std::move(entry));
    }
    else
    {
        m_flowControlled.push_back(std::move(entry));
    }
}

SendCompletion UdpSendQueue::Pop()
{
    std::deque<SendCompletion>& lane = m_priority.empty() ? m_flowControlled : m_priority;
    SendCompletion entry = std::move(lane.front());
    lane.pop_front();
    if (entry.buffer)
    {
        m_bytes -= entry.buffer->GetSize();
    }
    return entry;
}

}  // namespace klasiolib
