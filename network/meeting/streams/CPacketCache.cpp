#include "network/meeting/streams/CPacketCache.h"

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kPacketIDOffset = 4;
constexpr std::uint32_t kFlagsOffset = 2;
}  // namespace

CPacketCache::CPacketCache(std::uint32_t streamID,
                           std::shared_ptr<std::atomic<std::uint64_t>> total, TickSource tick)
    : m_streamID(streamID), m_total(std::move(total)), m_tick(std::move(tick))
{
}

CPacketCache::~CPacketCache()
{
    if (m_total)
    {
        *m_total -= m_storedBytes;
    }
}

void CPacketCache::Add(const klhelper::CCommand& packet)
{
    if (packet.GetLength() < kPacketIDOffset + 4 || packet.GetData() == nullptr)
    {
        return;
    }
    const std::uint32_t packetID = klhelper::ReadLE32(packet.GetData() + kPacketIDOffset);
    const auto existing = m_packets.find(packetID);
    if (existing != m_packets.end())
    {
        Erase(existing);
    }
    m_packets.emplace(packetID, packet);
    m_storedBytes += packet.GetLength();
    if (m_total)
    {
        *m_total += packet.GetLength();
    }
    if (m_storedBytes > kMaxStreamBytes)
    {
        const std::uint64_t now = m_tick ? m_tick() : 0;
        if (!m_warned || now - m_lastWarning > kWarningIntervalMs)
        {
            klhelper::Log(klhelper::LogFormat(L"CPacketCache::Add(): size of Cache is %1% "
                                              L"(stream=%2%)") %
                              m_storedBytes % m_streamID,
                          klhelper::LogLevelWarning);
            m_lastWarning = now;
            m_warned = true;
        }
    }
    EnforceBounds();
}

bool CPacketCache::OverBound() const
{
    return m_storedBytes > kMaxStreamBytes || (m_total && *m_total > kMaxTotalBytes);
}

void CPacketCache::EnforceBounds()
{
    std::uint32_t dropped = 0;
    while (!m_packets.empty() && OverBound())
    {
        // The oldest packet, then everything up to the next reset point:
        // what stays starts where a receiver can start.
        Erase(m_packets.begin());
        ++dropped;
        while (!m_packets.empty() && !IsLowestResetPoint())
        {
            Erase(m_packets.begin());
            ++dropped;
        }
    }
    if (dropped != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CPacketCache::Add(): cache full, dropped %1% "
                                          L"packets (stream=%2%, %3% bytes stored)") %
                          dropped % m_streamID % m_storedBytes,
                      klhelper::LogLevelWarning);
    }
}

void CPacketCache::Erase(std::map<std::uint32_t, klhelper::CCommand>::iterator entry)
{
    m_storedBytes -= entry->second.GetLength();
    if (m_total)
    {
        *m_total -= entry->second.GetLength();
    }
    m_packets.erase(entry);
}

void CPacketCache::RemoveLowest()
{
    if (!m_packets.empty())
    {
        Erase(m_packets.begin());
    }
}

void CPacketCache::DropUpTo(std::uint32_t packetID)
{
    while (!m_packets.empty() && m_packets.begin()->first <= packetID)
    {
        Erase(m_packets.begin());
    }
}

std::uint32_t CPacketCache::LowestID() const
{
    return m_packets.empty() ? kNoPacket : m_packets.begin()->first;
}

klhelper::CCommand CPacketCache::CopyLowest() const
{
    if (m_packets.empty())
    {
        throw klhelper::CException("empty PacketCache");
    }
    return m_packets.begin()->second;
}

bool CPacketCache::IsLowestResetPoint() const
{
    if (m_packets.empty())
    {
        return false;
    }
    // Stored packets hold at least the packet ID, so the flags are there.
    return (klhelper::ReadLE16(m_packets.begin()->second.GetData() + kFlagsOffset) & 0x01) != 0;
}

}  // namespace klnetwork
