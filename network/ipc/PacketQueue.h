#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace klnetwork
{

// One packet of the legacy data senders and receivers.
struct QueuedPacket
{
    std::uint32_t packetId = 0;
    bool placeholder = false;  // only reserves the ID; may be replaced
    std::uint32_t length = 0;
    std::vector<std::uint8_t> bytes;  // empty for length 0 and placeholders
    std::uint32_t reserved = 0;
    std::uint32_t callerValue = 0;
    std::uint8_t callerFlag = 0;
    std::uint64_t timeStamp = 0;
};

// An ordered store of packets by packet ID with the running total of their
// lengths. Threads: any thread; every operation holds the queue's recursive
// mutex for its whole duration. Returned packets stay valid while they are
// held, also after their removal.
class PacketQueue
{
public:
    using Clock = std::function<std::uint64_t()>;

    // `now` stamps packets (klhelper::GetTimeMicroseconds when empty).
    explicit PacketQueue(Clock now = nullptr);
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // A real packet of that ID is returned unchanged; a placeholder is
    // filled; otherwise a new packet is stored.
    std::shared_ptr<QueuedPacket> Add(std::uint32_t packetId, const std::uint8_t* bytes,
                                      std::uint32_t length, std::uint32_t callerValue,
                                      std::uint8_t callerFlag, bool placeholder);
    std::shared_ptr<QueuedPacket> Find(std::uint32_t packetId) const;
    std::shared_ptr<QueuedPacket> First() const;
    std::shared_ptr<QueuedPacket> Last() const;
    void RemoveFirst();
    std::size_t Count() const;
    void StampLast();
    // Holds the queue's mutex across a user's multi-step operation (find the
    // back, insert placeholders; walk; deliver in order).
    std::unique_lock<std::recursive_mutex> Lock() const
    {
        return std::unique_lock<std::recursive_mutex>(m_mutex);
    }
    // Visits every packet in ID order under the mutex.
    void ForEach(const std::function<void(const QueuedPacket&)>& visit) const;
    std::uint64_t GetTotalSize() const;

private:
    const Clock m_now;
    mutable std::recursive_mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<QueuedPacket>> m_packets;
    std::uint64_t m_total = 0;
};

}  // namespace klnetwork
