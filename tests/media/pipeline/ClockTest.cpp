/*
 * Tests that a pipeline clock numbers its ticks correctly and emits them on the right thread, and
 * that a divider turns steps into periodic firings. The clock tests share one script of calls and
 * one expected list, so synchronous and asynchronous clocks must give the same sequence. TickLog
 * collects the ticks under a mutex, because an asynchronous clock calls it from pool threads, and
 * can signal when the awaited number has arrived.
 */
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/statistics/TickDivider.h"

namespace
{

using MultimediaPipeline::Clock;
using MultimediaPipeline::ThreadPool;
using Tick = std::pair<std::uint32_t, bool>;

// Records the ticks a clock emits and the threads that emitted them.
struct TickLog
{
    void Connect(Clock& clock)
    {
        clock.Connect(
            [this](std::uint32_t number, bool reset)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ticks.emplace_back(number, reset);
                threads.push_back(std::this_thread::get_id());
                // The size passes each value once, so the promise is set at most once; a second
                // set_value would throw. With expected left at 0 it never fires, as the size is
                // already 1 at the first check.
                if (ticks.size() == expected)
                {
                    done.set_value();
                }
            });
    }

    std::mutex mutex;
    std::vector<Tick> ticks;
    std::vector<std::thread::id> threads;
    std::size_t expected = 0;
    std::promise<void> done;
};

// Tick(3) emits 0, 1 and 2, and Tick(0) emits nothing. Reset emits the next number, 3, with the
// flag set but does not use it up, so the following Tick(1) emits 3 again.
const std::vector<Tick> kTickThenReset{{0, false}, {1, false}, {2, false}, {3, true}, {3, false}};

void TickThenReset(Clock& clock)
{
    clock.Tick(3);
    clock.Tick(0);
    clock.Reset();
    clock.Tick(1);
}

TEST(ClockTest, ASynchronousClockTicksInTheCallersThread)
{
    auto pool = ThreadPool::Create(1, L"Clock");
    const klmultimedia::PipelineFactory factory(pool, true);
    auto clock = factory.CreateClock();
    TickLog log;
    log.Connect(*clock);
    TickThenReset(*clock);
    EXPECT_EQ(log.ticks, kTickThenReset);
    for (const auto& thread : log.threads)
    {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST(ClockTest, AnAsynchronousClockPostsItsTicksInOrderToItsStrand)
{
    // With two threads in the pool, the order of the ticks must come from the strand and not from
    // there being a single worker.
    auto pool = ThreadPool::Create(2, L"Clock");
    const klmultimedia::PipelineFactory factory(pool, false);
    auto clock = factory.CreateClock();
    TickLog log;
    // Set before the first tick, because the callback reads it on a pool thread.
    log.expected = kTickThenReset.size();
    log.Connect(*clock);
    TickThenReset(*clock);
    ASSERT_EQ(log.done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The promise is set while the callback still holds the mutex, so taking it here waits until
    // that callback has finished with the log.
    const std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.ticks, kTickThenReset);
    for (const auto& thread : log.threads)
    {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST(ClockTest, AnAsynchronousClockWithoutAPoolStaysSilent)
{
    Clock clock(nullptr, nullptr, true);
    TickLog log;
    log.Connect(clock);
    clock.Tick(2);  // needs no shared owner: nothing is posted
    clock.Reset();
    EXPECT_TRUE(log.ticks.empty());
}

TEST(TickDividerTest, FiresOncePerFullPeriodAndCarriesTheRest)
{
    struct Case
    {
        std::uint32_t period;
        std::int32_t step;
        std::vector<int> firedPerStep;
    };
    // The rest carries over: with period 320 and step 480 the first step fires once and leaves
    // 160, then 160 + 480 = 640 fires twice and leaves 0.
    const Case cases[] = {
        {3, 1, {0, 0, 1, 0, 0, 1, 0, 0, 1}},
        {320, 160, {0, 1, 0, 1}},
        {320, 480, {1, 2, 1, 2}},
        {160, 320, {2, 2}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message() << testCase.period << "/" << testCase.step);
        klmultimedia::TickDivider divider;
        divider.SetPeriod(testCase.period, testCase.step);
        int fired = 0;
        divider.Connect([&fired] { ++fired; });
        std::vector<int> firedPerStep;
        for (std::size_t step = 0; step < testCase.firedPerStep.size(); ++step)
        {
            // Cleared before each step, so that the list holds firings per step and not a running
            // total.
            fired = 0;
            divider.Step();
            firedPerStep.push_back(fired);
        }
        EXPECT_EQ(firedPerStep, testCase.firedPerStep);
    }
}

}  // namespace
