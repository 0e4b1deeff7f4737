#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "network/securenetwork/channel/SecureChannelTimers.h"

namespace kltest
{

// Time for the secure channel that moves only when a test advances it. Due
// calls run in the advancing thread, in the order of their due times, each
// with the clock set to its due time; calls scheduled while advancing run in
// the same advance when they fall due in it.
class ManualChannelTimers : public klencrypt::SecureChannelTimers
{
public:
    explicit ManualChannelTimers(std::uint64_t startMilliseconds = 0);
    ~ManualChannelTimers() override;

    std::uint64_t NowMilliseconds() override;
    std::shared_ptr<ScheduledCall> Schedule(std::chrono::milliseconds delay, Call call) override;

    void Advance(std::chrono::milliseconds step);
    // The number of calls waiting whose owners still hold them.
    std::size_t GetPendingCount();

private:
    class ManualCall;

    std::mutex m_mutex;
    std::uint64_t m_now;
    std::uint64_t m_sequence = 0;
    // (due time, order of scheduling) -> the call, held by its owner
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<ManualCall>> m_calls;
    static constexpr std::size_t kFirstSweep = 64;
    // The number of entries at which given-up calls are dropped next.
    std::size_t m_sweepAt = kFirstSweep;
};

}  // namespace kltest
