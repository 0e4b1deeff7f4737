#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/io/BurstInbox.h"
#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "participants/CParticipant.h"
#include "transport/router/meeting/PriorizedCommandQueue.h"
#include "transport/router/meeting/PriorizedCommmand.h"
#include "transport/sessions/IRemoteSender.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klasiolib
{

class CSubscriber;
class DataStreamRouter;
class IRemoteSender;

// One participant of a meeting that this machine routes: the participant's
// record and its outgoing queue of data-stream packets. Packets of every
// stream the participant subscribed to wait in one queue by priority (then
// sequence) and leave on the participant's remote session in batches of at
// most kMaxBatchBytes payload bytes, one batch in flight at a time. A batch
// holds the packets every subscriber shares, never a copy. A batch whose
// send failed, or that found no session, is kept and sent again, unchanged,
// when the next packet is queued.
//
// The queue is watched: above kLogQueueBytes it is logged at most once a
// second, above kMaxQueueBytes the participant's session is ended (reason
// kEndReasonQueueOverflow); the queue keeps its content until the router
// goes.
//
// Threads: AddCommand and the other public calls from any thread; all queue
// work runs on the router's own strand. The subscription and source maps and
// the session are guarded by one mutex, never held while a subscriber or
// data-stream router is called; the strand looks a subscription up once for
// a run of packets of one stream, not for each. Posted work and the
// completion of a batch in flight hold the router.
class CParticipantRouter : public klhelper::CParticipant,
                           public std::enable_shared_from_this<CParticipantRouter>
{
public:
    static constexpr std::uint32_t kMaxBatchBytes = 65536;
    static constexpr std::uint32_t kLogQueueBytes = 5242880;
    static constexpr std::uint32_t kMaxQueueBytes = 10485760;
    static constexpr std::uint64_t kQueueLogIntervalMilliseconds = 1000;
    static constexpr std::uint32_t kEndReasonQueueOverflow = 22;
    // The carrier selector of routed packets: the current carrier for the
    // command.
    static constexpr std::uint32_t kSendSelector = 1003;

    explicit CParticipantRouter(const klhelper::CParticipant& participant);
    ~CParticipantRouter() override;
    CParticipantRouter(const CParticipantRouter&) = delete;
    CParticipantRouter& operator=(const CParticipantRouter&) = delete;

    // Queues the packet on the router's strand: packets added while the
    // strand has not taken the earlier ones yet go with them, one post for
    // the burst. Throws std::bad_weak_ptr when the router is not (or no
    // longer) owned by a shared pointer.
    virtual void AddCommand(const std::shared_ptr<PriorizedCommmand>& command);
    // Sends one command on the session at once, outside the queue, without
    // handlers; false (logged at level 200) when the session is gone.
    bool SendCCommand(const klhelper::CCommand& command);

    std::shared_ptr<IRemoteSender> GetRemoteSession() const;
    void SetRemoteSession(const std::shared_ptr<IRemoteSender>& session);

    // Under the stream ID of the subscriber's data-stream router; false when
    // that stream is subscribed already or its router is gone.
    bool AddSubscription(const std::shared_ptr<CSubscriber>& subscriber);
    bool RemoveSubscription(std::uint32_t streamID);
    std::shared_ptr<CSubscriber> FindSubscription(std::uint32_t streamID) const;
    bool AddSourceStream(const std::shared_ptr<DataStreamRouter>& stream);
    bool RemoveSourceStream(std::uint32_t streamID);
    // The routers of the subscribed and of the own streams that still exist.
    std::vector<std::shared_ptr<DataStreamRouter>> GetSubscribedStreams() const;
    std::vector<std::shared_ptr<DataStreamRouter>> GetSourceStreams() const;

private:
    // The subscription of the stream whose packets the strand handles now,
    // and what they add to the stream's counters until the next stream's
    // packet or the end of the run: one lookup and one count for the run.
    struct StreamRun
    {
        bool found = false;
        std::uint32_t streamID = 0;
        std::shared_ptr<CSubscriber> subscriber;
        std::shared_ptr<DataStreamRouter> stream;
        std::uint32_t handedOutPackets = 0;
        std::uint64_t handedOutBytes = 0;
    };

    // On the strand.
    void TakeAddedCommands();
    void EnqueueCommand(std::shared_ptr<PriorizedCommmand> command, StreamRun& run);
    // The run's subscriber for the stream, counting the earlier stream's
    // packets when the stream changes.
    const std::shared_ptr<CSubscriber>& SubscriptionOf(StreamRun& run, std::uint32_t streamID);
    static void CountHandedOut(StreamRun& run);
    void SendNextCommand();
    void FillBatch();
    void HandleWrite(const boost::system::error_code& error);
    void WatchQueueSize();

    klhelper::IOStrand m_strand;
    // The packets added and not yet taken by the strand.
    klhelper::BurstInbox<std::shared_ptr<PriorizedCommmand>> m_added;

    // Strand only.
    PriorizedCommandQueue m_queue;
    std::uint32_t m_bytesInQueue = 0;
    std::uint64_t m_lastQueueLogMilliseconds = 0;
    bool m_queueLogged = false;
    std::vector<SharedCommand> m_batch;
    bool m_sending = false;

    mutable std::mutex m_mutex;
    std::weak_ptr<IRemoteSender> m_session;
    std::map<std::uint32_t, std::weak_ptr<CSubscriber>> m_subscriptions;
    std::map<std::uint32_t, std::weak_ptr<DataStreamRouter>> m_sourceStreams;
};

}  // namespace klasiolib
