#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/wire/CCommand.h"

namespace klnetwork
{

// Received data-stream packets that cannot be taken in yet (the stream is
// not subscribed, a packet before them is missing, or the stream is not
// registered yet), by packet ID.
//
// Bounded: a cache holds at most kMaxStreamBytes, and all caches of one
// stream manager together at most kMaxTotalBytes (a shared counter). Past a
// bound the oldest packets are dropped up to the next reset point, so that
// what stays can still be started from, and the drop is logged. A forged or
// runaway sender thus cannot make the session hold more than the total.
//
// Threads: the owner's stream mutex (or the anticipated-packets mutex)
// guards a cache; the shared total is atomic.
class CPacketCache
{
public:
    static constexpr std::uint32_t kMaxStreamBytes = 2u * 1024 * 1024;
    static constexpr std::uint64_t kMaxTotalBytes = 16u * 1024 * 1024;
    static constexpr std::uint32_t kWarningIntervalMs = 60000;
    static constexpr std::uint32_t kNoPacket = 0xFFFFFFFFu;

    using TickSource = std::function<std::uint64_t()>;

    // `total` is shared by every cache of one stream manager (may be null:
    // no total bound); `tick` gives milliseconds for the warning interval.
    CPacketCache(std::uint32_t streamID, std::shared_ptr<std::atomic<std::uint64_t>> total,
                 TickSource tick);
    ~CPacketCache();
    CPacketCache(const CPacketCache&) = delete;
    CPacketCache& operator=(const CPacketCache&) = delete;

    // Stores the packet under its packet ID (offset 4 of the payload; a
    // packet shorter than 8 bytes is not stored); a second packet with the
    // same ID replaces the first. Then enforces the bounds.
    void Add(const klhelper::CCommand& packet);
    void RemoveLowest();
    // Drops every packet whose ID is at most `packetID`.
    void DropUpTo(std::uint32_t packetID);
    // kNoPacket when empty.
    std::uint32_t LowestID() const;
    // Throws klhelper::CException "empty PacketCache" when empty.
    klhelper::CCommand CopyLowest() const;
    // Whether the lowest packet's flags have bit 0 (false when empty).
    bool IsLowestResetPoint() const;

    std::uint32_t GetStoredBytes() const { return m_storedBytes; }
    std::size_t GetCount() const { return m_packets.size(); }
    void SetStreamID(std::uint32_t streamID) { m_streamID = streamID; }

private:
    void Erase(std::map<std::uint32_t, klhelper::CCommand>::iterator entry);
    void EnforceBounds();
    bool OverBound() const;

    std::uint32_t m_streamID;
    std::map<std::uint32_t, klhelper::CCommand> m_packets;
    std::uint32_t m_storedBytes = 0;
    std::uint64_t m_lastWarning = 0;
    bool m_warned = false;
    std::shared_ptr<std::atomic<std::uint64_t>> m_total;
    TickSource m_tick;
};

}  // namespace klnetwork
