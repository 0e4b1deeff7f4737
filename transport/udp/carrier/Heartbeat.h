#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/io/IOStrand.h"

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

// The liveness check of a UDP carrier: every 4 s it calls the send function
// (a CMD_UDP_HEARTBEAT to the peer); once nothing was received for 17,001 ms
// or more at a tick it logs "Lost UDP heartbeat!", stays lost and calls the
// lost function. Stopped for good by Stop: no timer is left to re-arm.
//
// Threads: Start, Stop and Received from the carrier's strand (Received and
// IsLost from any thread); the timer runs on a strand of the heartbeat's
// own. The two functions are copied under the mutex and called outside it,
// and the timer is taken under a mutex of its own, so Stop may race with a
// tick: that tick sends at most one more heartbeat
// and re-arms nothing. Must be owned by a shared pointer (Start throws
// std::bad_weak_ptr otherwise).
class Heartbeat : public std::enable_shared_from_this<Heartbeat>
{
public:
    static constexpr std::chrono::microseconds kPeriod{4000000};
    static constexpr std::uint32_t kLossThresholdMs = 17001;

    Heartbeat();
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    void SetFunctions(std::function<void()> send, std::function<void()> lost);
    void Start();
    void Stop();
    void Received();
    bool IsLost() const { return m_Lost.load(); }
    bool IsStarted() const { return m_Started.load(); }

private:
    void ScheduleTimer();
    void OnTimer(const boost::system::error_code& error);
    static std::uint32_t NowTick();

    std::mutex m_Mutex;
    std::function<void()> m_SendFunction;
    std::function<void()> m_LostFunction;
    klhelper::IOStrand m_Strand;
    std::mutex m_TimerMutex;  // guards the timer: Stop may come from another strand
    std::unique_ptr<TransportTimer> m_Timer;
    std::atomic<std::uint32_t> m_LastReceived{0};
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Lost{false};
};

}  // namespace klasiolib
