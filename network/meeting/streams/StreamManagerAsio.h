#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "network/meeting/streams/CStreamManager.h"

namespace klhelper
{
class IOStrand;
}

namespace klnetwork
{

// The stream manager a meeting session creates: every packet of the
// session's streams is built, and every received packet taken in, on one
// strand of the I/O service. The send loop asks for one packet at a time
// within the carrier's packet size until the pending streams are drained,
// a rate limit asks for a pause (one timer for the whole manager, re-armed
// only to an earlier time) or a request yields neither a packet nor a wait
// (every pending stream yields to congestion, or the carrier leaves no
// payload room); then it ends and starts again at the next queued command,
// registration or congestion release.
//
// Threads: the strand for SendData, the timer and received packets; any
// thread may wake the sender. The strand is the one of the session's
// transport when the transport is attached at the first use (else one of
// its own): the carrier reads and sends on it, so a packet the carrier read
// is taken in at once and a built packet goes to the transport without a
// hand-over. Posted work holds the session record, so the manager outlives
// it; nothing runs once the record is gone.
class StreamManagerAsio : public CStreamManager
{
public:
    explicit StreamManagerAsio(KLSessionInformation& session);
    ~StreamManagerAsio() override;

    // The send loop (on the strand).
    void SendData();

    // At once when the caller runs on the strand (the carrier's read), else
    // posted.
    void ReceivedDataStream(const klhelper::CCommand& packet) override;
    void PostIncomingPacket(const klhelper::CCommand& packet, bool fromCache) override;
    void SendTransportPacket(const klhelper::CCommand& packet, Completion sent) override;
    void WakeSender() override;
    // True while the session uses its default (TCP or HTTP) carrier.
    bool RateLimitsApply() const override;

    // On the strand.
    bool IsTimerArmed() const { return m_timerArmed; }
    std::uint32_t GetArmedWait() const { return m_armedWait; }

protected:
    // Runs the function on the strand, holding the session record.
    virtual void Post(std::function<void()> function);
    virtual std::uint32_t GetMaxPacketSize() const;
    // True inside work of the strand Post runs on.
    virtual bool RunningOnStrand() const;

private:
    // Post, counting the work until it starts.
    void Queue(std::function<void()> function);
    void MakeStrand();
    void ArmTimer(std::uint32_t wait);
    void OnTimer(std::uint32_t wait);

    std::once_flag m_strandOnce;
    std::unique_ptr<klhelper::IOStrand> m_strand;
    // Work posted to the strand that has not started yet (any thread posts).
    std::atomic<int> m_posted{0};
    std::shared_ptr<void> m_timer;
    bool m_timerArmed = false;
    std::uint32_t m_armedWait = 0;
};

}  // namespace klnetwork
