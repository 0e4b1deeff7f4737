#include "core/threads/RecurringTimer.h"
#include "tests/support/Polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using kltest::WaitUntil;

boost::posix_time::time_duration Ms(long milliseconds)
{
    return boost::posix_time::milliseconds(milliseconds);
}

TEST(RecurringTimerTest, OneShotWaitsForStartFiresOnceAndLeavesTheRegistry)
{
    std::atomic<int> calls{0};
    auto timer = RecurringTimer::Create([&calls] { ++calls; }, Ms(20), false, false);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(calls, 0) << "a timer fired before Start";

    timer->Start();
    ASSERT_TRUE(WaitUntil([&calls] { return calls == 1; }));
    std::weak_ptr<RecurringTimer> watch = timer;
    timer.reset();
    EXPECT_TRUE(WaitUntil([&watch] { return watch.expired(); })) << "still registered";
    EXPECT_EQ(calls, 1);
}

TEST(RecurringTimerTest, RegistryKeepsARepeatingTimerUntilItStopsItselfInItsCallback)
{
    std::atomic<int> calls{0};
    std::weak_ptr<RecurringTimer> self;
    auto timer = RecurringTimer::Create(
        [&calls, &self]
        {
            if (++calls == 3)
            {
                self.lock()->Stop();
            }
        },
        Ms(10), false);
    self = timer;
    timer->Start();
    timer.reset();  // only the registry holds it now

    ASSERT_TRUE(WaitUntil([&self] { return self.expired(); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, 3);
}

TEST(RecurringTimerTest, StopWaitsForARunningCallbackAndNothingRunsAfterIt)
{
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    std::atomic<int> callsAfterStop{0};
    std::atomic<bool> stopReturned{false};
    auto timer = RecurringTimer::Create(
        [&]
        {
            if (stopReturned)
            {
                ++callsAfterStop;
            }
            inside = true;
            std::this_thread::sleep_for(200ms);
            finished = true;
        },
        Ms(5), true);

    ASSERT_TRUE(WaitUntil([&inside] { return inside.load(); }));
    timer->Stop();
    stopReturned = true;
    EXPECT_TRUE(finished) << "Stop returned while the callback was still running";
    timer->Stop();  // a second Stop is harmless
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(callsAfterStop, 0);
}

// Time between the end of a slow first callback and the start of the second.
Clock::duration GapAfterSlowCallback(bool fixedRate, long intervalMs, long firstCallbackMs)
{
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
    auto timer = RecurringTimer::Create(
        [&]
        {
            const auto start = Clock::now();
            bool first;
            {
                std::lock_guard<std::mutex> lock(mutex);
                first = runs.empty();
            }
            if (first)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(firstCallbackMs));
            }
            std::lock_guard<std::mutex> lock(mutex);
            runs.emplace_back(start, Clock::now());
        },
        Ms(intervalMs), true, true, fixedRate);
    const bool twoRuns = WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            return runs.size() >= 2;
        });
    timer->Stop();
    EXPECT_TRUE(twoRuns);
    return twoRuns ? runs[1].first - runs[0].second : Clock::duration::max();
}

TEST(RecurringTimerTest, FixedRateCatchesUpRelativeWaitsAFullInterval)
{
    // The first expiry is late by far more than the interval: on the fixed
    // grid the next expiry has passed already, relative to now it has not.
    EXPECT_LT(GapAfterSlowCallback(true, 300, 700), 250ms);
    EXPECT_GE(GapAfterSlowCallback(false, 300, 700), 290ms);
}

TEST(RecurringTimerTest, StopAllStopsEveryRunningTimer)
{
    constexpr int kTimers = 3;
    std::atomic<int> calls[kTimers] = {};
    std::atomic<bool> stopAllReturned{false};
    std::atomic<int> callsAfterStopAll{0};
    std::vector<std::weak_ptr<RecurringTimer>> watches;
    for (int i = 0; i < kTimers; ++i)
    {
        watches.push_back(RecurringTimer::Create(
            [&, i]
            {
                ++calls[i];
                if (stopAllReturned)
                {
                    ++callsAfterStopAll;
                }
            },
            Ms(10 + i), true, true, i == 0));
    }
    int unstartedCalls = 0;
    auto unstarted = RecurringTimer::Create([&unstartedCalls] { ++unstartedCalls; }, Ms(1), false);

    ASSERT_TRUE(WaitUntil(
        [&]
        {
            for (const auto& count : calls)
            {
                if (count == 0)
                {
                    return false;
                }
            }
            return true;
        }));
    RecurringTimer::StopAll();
    stopAllReturned = true;
    for (const auto& watch : watches)
    {
        EXPECT_TRUE(WaitUntil([&watch] { return watch.expired(); }));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callsAfterStopAll, 0);
    EXPECT_EQ(unstartedCalls, 0);
}

}  // namespace
}  // namespace klhelper
