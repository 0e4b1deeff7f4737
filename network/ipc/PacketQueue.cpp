#include "network/ipc/PacketQueue.h"

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"

namespace klnetwork
{

PacketQueue::PacketQueue(Clock now)
    : m_now(now ? std::move(now) : Clock([] { return klhelper::GetTimeMicroseconds(); }))
{
}

PacketQueue::~PacketQueue()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    while (!m_packets.empty())
    {
        RemoveFirst();
    }
    if (m_total != 0)
    {
        klhelper::Log(L"PacketQueue.Totalsize=" + std::to_wstring(m_total),
                      klhelper::LogLevelCritical);
    }
}

std::shared_ptr<QueuedPacket> PacketQueue::Add(std::uint32_t packetId, const std::uint8_t* bytes,
                                               std::uint32_t length, std::uint32_t callerValue,
                                               std::uint8_t callerFlag, bool placeholder)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<QueuedPacket>& slot = m_packets[packetId];
    if (slot && !slot->placeholder)
    {
        return slot;
    }
    if (slot)
    {
        m_total -= slot->length;
    }
    auto packet = std::make_shared<QueuedPacket>();
    packet->packetId = packetId;
    packet->placeholder = placeholder;
    packet->length = length;
    if (length != 0 && bytes != nullptr && !placeholder)
    {
        packet->bytes.assign(bytes, bytes + length);
    }
    packet->callerValue = callerValue;
    packet->callerFlag = callerFlag;
    slot = packet;
    m_total += length;
    return packet;
}

std::shared_ptr<QueuedPacket> PacketQueue::Find(std::uint32_t packetId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_packets.find(packetId);
    return found == m_packets.end() ? nullptr : found->second;
}

std::shared_ptr<QueuedPacket> PacketQueue::First() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_packets.empty() ? nullptr : m_packets.begin()->second;
}

std::shared_ptr<QueuedPacket> PacketQueue::Last() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_packets.empty() ? nullptr : m_packets.rbegin()->second;
}

void PacketQueue::RemoveFirst()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_packets.empty())
    {
        return;
    }
    m_total -= m_packets.begin()->second->length;
    m_packets.erase(m_packets.begin());
}

std::size_t PacketQueue::Count() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_packets.size();
}

void PacketQueue::StampLast()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_packets.empty())
    {
        m_packets.rbegin()->second->timeStamp = m_now();
    }
}

void PacketQueue::ForEach(const std::function<void(const QueuedPacket&)>& visit) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_packets)
    {
        visit(*entry.second);
    }
}

std::uint64_t PacketQueue::GetTotalSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_total;
}

}  // namespace klnetwork
