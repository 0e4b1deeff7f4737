#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace klhelper
{
class CStreamData;
}

namespace klasiolib
{

class CParticipantRouter;
class CPriorizedCommandFactory;
class DataStreamRouter;
class IStreamCacheReader;

// One participant's subscription to one stream of a meeting this machine
// routes. For a cached stream the subscriber first replays the stream's
// cache file into the participant's send queue, one block at a time (the
// next block is read when the last packet of a block leaves the queue), and
// takes live packets only once it has replayed everything the stream cached
// (IsLive). It starts not live and, once live, stays live.
//
// Threads: any. The cache reader, the live flag and the replayed bytes are
// guarded by the subscriber's mutex, taken only inside the data-stream
// router's lock where both are needed (lock order: router, then
// subscriber). The queued bytes are counted without a lock: the participant
// router's strand counts each packet it queues and sends.
class CSubscriber : public std::enable_shared_from_this<CSubscriber>
{
public:
    CSubscriber(const std::shared_ptr<CParticipantRouter>& participant,
                const std::shared_ptr<DataStreamRouter>& stream,
                std::shared_ptr<CPriorizedCommandFactory> factory);
    ~CSubscriber();
    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;

    std::shared_ptr<CParticipantRouter> GetParticipantRouter() const;
    std::shared_ptr<DataStreamRouter> GetDataStreamRouter() const;

    // Set by the meeting control before the replay starts.
    void SetCacheReader(std::shared_ptr<IStreamCacheReader> reader);
    // Asks the cache reader, if any, for the next block.
    void StartReading();
    // The same unless the subscriber is live.
    void ContinueReading();
    // A block of the cache file: its complete records are queued for the
    // participant, in file order, and the rest stays in `buffer`. A wrong
    // magic stops the replay for good (logged at level 300; nothing of the
    // block is queued). A block that arrives once the subscriber is live is
    // ignored: the live packets already carry on from the cache's end.
    void FileWasRead(klhelper::CStreamData& buffer);

    // Whether live packets may go to this subscriber: it becomes live (and
    // lets go of its cache reader) once its replayed bytes equal the bytes
    // the stream cached. False while a router is gone.
    bool IsLive();
    std::uint32_t GetReplayedBytes() const;

    void AddQueuedBytes(std::uint32_t bytes);
    // Never below zero: a packet queued for an earlier subscription of the
    // same stream may leave after this one began.
    void RemoveQueuedBytes(std::uint32_t bytes);
    std::uint32_t GetQueuedBytes() const;

private:
    void RequestNextBlock(bool unlessLive);

    const std::weak_ptr<CParticipantRouter> m_participant;
    const std::weak_ptr<DataStreamRouter> m_stream;
    const std::shared_ptr<CPriorizedCommandFactory> m_factory;
    mutable std::mutex m_mutex;
    std::shared_ptr<IStreamCacheReader> m_reader;
    bool m_live = false;
    std::uint32_t m_replayedBytes = 0;
    std::atomic<std::uint32_t> m_queuedBytes{0};
};

}  // namespace klasiolib
