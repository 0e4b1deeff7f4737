#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

#include "core/io/BurstInbox.h"
#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "participants/CParticipant.h"
#include "transport/router/meeting/PriorizedCommmand.h"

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
// whose send failed, or that found no session, is kept and sent again,
// unchanged, when the next packet is queued.
//
// The queue is watched: above kLogQueueBytes it is logged at most once a
// second, above kMaxQueueBytes the participant's session is ended (reason
// kEndReasonQueueOverflow); the queue keeps its content until the router
// goes.
//
// Threads: AddCommand and the other public calls from any thread; all queue
// work runs on the router's own strand. The subscription and source maps and
// the session are guarded by one mutex, never held while a subscriber or
// data-stream router is called. Posted work and the completion of a batch
// in flight hold the router.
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
    using Queue =
        std::priority_queue<std::shared_ptr<PriorizedCommmand>,
                            std::deque<std::shared_ptr<PriorizedCommmand>>, PriorizedCommandOrder>;

    // On the strand.
    void TakeAddedCommands();
    void EnqueueCommand(const std::shared_ptr<PriorizedCommmand>& command);
    void SendNextCommand();
    void FillBatch();
    void HandleWrite(const boost::system::error_code& error);
    void WatchQueueSize();

    klhelper::IOStrand m_strand;
    // The packets added and not yet taken by the strand.
    klhelper::BurstInbox<std::shared_ptr<PriorizedCommmand>> m_added;

    // Strand only.
    Queue m_queue;
    std::uint32_t m_bytesInQueue = 0;
    std::uint64_t m_lastQueueLogMilliseconds = 0;
    bool m_queueLogged = false;
    std::vector<klhelper::CCommand> m_batch;
    bool m_sending = false;

    mutable std::mutex m_mutex;
    std::weak_ptr<IRemoteSender> m_session;
    std::map<std::uint32_t, std::weak_ptr<CSubscriber>> m_subscriptions;
    std::map<std::uint32_t, std::weak_ptr<DataStreamRouter>> m_sourceStreams;
};

}  // namespace klasiolib
