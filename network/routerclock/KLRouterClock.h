#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/routerclock/IKLClock.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klasiolib
{
class TransportTimer;
}

namespace klclientbase
{
class IDurationTimer;
}

namespace klhelper
{
class BCommand;
class CCommand;
class IOStrand;
class ISettings;
}  // namespace klhelper

namespace klshared
{
class RouterTimeKeeper;
}

namespace klnetwork
{

// The time of the router that this machine's keep-alive connection runs
// through. It asks the router (a router command of class 11, type 3, to the
// machine's own ID), keeps the answer extrapolated by the duration clock,
// refreshes it every 12 hours, retries 10 s after a failure and asks again
// when 30 s after a request still no time is known. At most one request is
// out at a time, and requests go out only while "Is_Logged_In" is true.
//
// Threads: timers and answers run on the clock's strand on the I/O worker;
// GetTime, SetTimeAvailableCallback, Reset, Start and Stop may be called from
// any thread. Only the waiting list is locked; callbacks are called outside
// the lock, the last registered first. Timer and answer handlers hold the
// clock weakly, so a released clock ignores them. A callback may call the
// clock again but must not release its last owner. Always held by a shared
// pointer.
class KLRouterClock : public IKLClock, public std::enable_shared_from_this<KLRouterClock>
{
public:
    // Hands the request's chunks to the keep-alive session.
    using Sender = std::function<void(std::vector<klhelper::CCommand>&& chunks)>;

    static constexpr int kRefreshSeconds = 43200;
    static constexpr int kRetrySeconds = 10;
    static constexpr int kNoAnswerSeconds = 30;
    static constexpr int kAnswerTimeoutSeconds = 12;

    // `settings` give the own client ID and the login state. The router
    // command layer ends a request that got no answer after `answerTimeout`.
    KLRouterClock(std::shared_ptr<klclientbase::IDurationTimer> durationClock,
                  std::shared_ptr<klhelper::ISettings> settings, Sender sender,
                  std::chrono::seconds answerTimeout = std::chrono::seconds(kAnswerTimeoutSeconds));
    ~KLRouterClock() override;
    KLRouterClock(const KLRouterClock&) = delete;
    KLRouterClock& operator=(const KLRouterClock&) = delete;

    // Watches "Is_Logged_In": when the machine comes online without a time,
    // a request is planned at once.
    void WatchLogin();

    boost::posix_time::ptime GetTime() override;
    void Reset() override;
    void SetTimeAvailableCallback(TimeCallback callback) override;
    boost::signals2::connection ConnectTimeReceived(const TimeReceivedSlot& slot) override;
    // Waiting callers get the invalid time; the timers are cancelled.
    void Stop() override;
    // Nothing is requested until something asks.
    void Start() override;
    bool IsStopped() const { return m_stopped; }

    const std::shared_ptr<klclientbase::IDurationTimer>& GetDurationClock() const
    {
        return m_durationClock;
    }

private:
    struct Signals;

    void ScheduleNextRequest(int seconds);
    // A caller that found no time and no request out (on any thread) asks
    // at once, dropping the stale time, unless a request went out after it
    // read `requestsSent`: the answer may have come in between.
    void AskNowUnlessAskedSince(std::uint64_t requestsSent);
    // On m_strand.
    void StartRequestTimer(int seconds);
    void RequestRouterTime(const boost::system::error_code& error);
    void ReceiveRouterTime(const boost::system::error_code& error,
                           const klhelper::BCommand& answer);
    void OnRetryTimer(const boost::system::error_code& error);
    void NotifyWaiting(const boost::posix_time::ptime& time);
    void OnLoginChanged(bool wasLoggedIn);
    // The interval, at most the seconds left before the tick count wraps.
    int CapByWrapReserve(int seconds) const;

    const std::shared_ptr<klclientbase::IDurationTimer> m_durationClock;
    const std::shared_ptr<klhelper::ISettings> m_settings;
    const Sender m_sender;
    const std::chrono::seconds m_answerTimeout;
    const std::unique_ptr<klhelper::IOStrand> m_strand;
    // Used on m_strand only.
    const std::unique_ptr<klasiolib::TransportTimer> m_requestTimer;
    const std::unique_ptr<klasiolib::TransportTimer> m_retryTimer;
    const std::unique_ptr<klshared::RouterTimeKeeper> m_keeper;
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_requestPending{false};
    // Requests handed to the sender; written on m_strand.
    std::atomic<std::uint64_t> m_requestsSent{0};
    std::mutex m_waitingMutex;
    std::vector<TimeCallback> m_waiting;
    // Under m_waitingMutex: how often the waiters were called, and with what
    // time the last time (for a waiter that came in between).
    std::uint64_t m_notifications = 0;
    boost::posix_time::ptime m_lastNotified;
    const std::unique_ptr<Signals> m_signals;
};

// The keep-alive client's clock: the platform's duration clock, requests
// through the process-wide keep-alive client, watching the login.
std::shared_ptr<KLRouterClock> CreateRouterClock(std::shared_ptr<klhelper::ISettings> settings);

}  // namespace klnetwork
