#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "transport/base/PostCompletion.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class CParticipantRouter;
class CSubscriber;
class IMeetingControlLink;
class IStreamCacheWriter;

// What the meeting control tells a data-stream router of its stream when the
// stream is registered.
struct DataStreamDescription
{
    std::uint32_t streamID = 0;
    std::uint8_t priority = 0;
    // Travels with every queued packet of the stream.
    std::uint8_t streamFlag = 0;
    // The stream keeps a cache file that later subscribers replay first.
    bool cached = false;
    std::weak_ptr<IMeetingControlLink> meetingControl;
    std::weak_ptr<CParticipantRouter> source;
};

// The fan-out of one registered stream of a meeting that this machine
// routes: every packet goes, as one shared prioritized command, to the
// participant routers of the stream's subscribers and, for a cached stream,
// into the stream's cache file. A subscriber of a cached stream gets live
// packets only once it has replayed the whole cache (CSubscriber::IsLive).
//
// Threads: any. One recursive mutex guards the subscribers, the cache state
// and the counters, and is held for every routing step, so a subscriber's
// switch from replay to live packets falls between two packets; it is taken
// again from inside routing by CSubscriber::IsLive and from the participant
// routers' strands by AddHandedOut. Routing never waits for a send: the
// participant routers queue on their own strands (those of a meeting routed
// inside one session hand each packet at once to senders that post or queue
// it). Handlers that the router itself completes are posted.
class DataStreamRouter : public std::enable_shared_from_this<DataStreamRouter>
{
public:
    using Handler = CompletionHandler;

    // Bits of the data-stream packet header's flags that the router reads.
    static constexpr std::uint16_t kFlagEndOfCachedStream = 0x02;
    static constexpr std::uint16_t kFlagStartOfStream = 0x04;

    // What the router reads of a packet's data-stream header.
    struct PacketHeader
    {
        std::uint16_t flags = 0;
        std::uint32_t packetID = 0;
    };

    struct Counters
    {
        std::uint32_t routedPackets = 0;
        std::uint64_t routedBytes = 0;  // wire sizes
        std::uint32_t handedOutPackets = 0;
        std::uint64_t handedOutBytes = 0;  // payload lengths
    };

    explicit DataStreamRouter(DataStreamDescription description);
    ~DataStreamRouter();
    DataStreamRouter(const DataStreamRouter&) = delete;
    DataStreamRouter& operator=(const DataStreamRouter&) = delete;

    const DataStreamDescription& GetDescription() const { return m_description; }
    std::uint32_t GetStreamID() const { return m_description.streamID; }

    // Routes one packet of the stream. Its handlers travel inside the
    // prioritized command; only a packet refused here (waiting for the
    // start, no meeting control or factory) has them posted at once.
    void HandleDataStreamPacket(const klhelper::CCommand& packet, const PacketHeader& header,
                                Handler sendHandler, Handler ackHandler);

    // False when the participant already subscribed (the first subscriber
    // stays) or its participant router is gone.
    bool AddSubscriber(const std::shared_ptr<CSubscriber>& subscriber);
    bool RemoveSubscriber(const klhelper::ParticipantIdentifier& participant);
    std::vector<std::shared_ptr<CSubscriber>> GetSubscribers() const;
    std::vector<klhelper::ParticipantIdentifier> GetSubscriberIDs() const;

    // Sends a command directly to every subscriber whose participant router
    // still exists, outside their send queues.
    void SendToSubscribers(const klhelper::CCommand& command) const;
    // The same to the stream's source; false when it or its session is gone.
    bool SendToSource(const klhelper::CCommand& command) const;

    // A participant router put packets of this stream into a send batch.
    void AddHandedOut(std::uint32_t packets, std::uint64_t bytes);
    Counters GetCounters() const;

    std::shared_ptr<IMeetingControlLink> GetMeetingControl() const;
    std::uint32_t GetCachedBytes() const;
    void SetCacheWriter(std::shared_ptr<IStreamCacheWriter> writer);
    bool IsWaitingForStart() const;
    void SetWaitingForStart(bool waiting);
    // Forgets what the cache holds: the next subscriber starts live.
    void ResetCachedBytes();

    // Holds the router's lock: a subscriber ends its replay under it.
    std::unique_lock<std::recursive_mutex> Lock() const;

private:
    const DataStreamDescription m_description;
    mutable std::recursive_mutex m_mutex;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<CSubscriber>> m_subscribers;
    std::shared_ptr<IStreamCacheWriter> m_cacheWriter;
    std::uint32_t m_cachedBytes = 0;
    bool m_waitingForStart = false;
    Counters m_counters;
};

}  // namespace klasiolib
