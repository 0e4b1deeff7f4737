#include "core/threads/CEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(CEventTest, TimeOutLeavesTwoUntilCleared)
{
    CEvent event(false);
    const auto start = SteadyClock::now();
    EXPECT_EQ(event.Wait(5000us), CEvent::TimedOut);
    EXPECT_GE(SteadyClock::now() - start, 5ms);

    // The marker stays: even a long wait returns at once.
    const auto again = SteadyClock::now();
    EXPECT_EQ(event.Wait(10s), CEvent::TimedOut);
    EXPECT_EQ(event.IsSet(), CEvent::TimedOut);
    EXPECT_LT(SteadyClock::now() - again, 5s);

    event.Reset();
    EXPECT_EQ(event.IsSet(), 0);
    event.Set(1);
    EXPECT_EQ(event.Wait(0us), 1);
}

TEST(CEventTest, SetValueIsReturnedAndAutoResetClearsIt)
{
    CEvent manual(false);
    manual.Set(1);
    EXPECT_EQ(manual.Wait(), 1);
    EXPECT_EQ(manual.Wait(), 1);

    CEvent automatic(true);
    automatic.Set(4);
    EXPECT_EQ(automatic.Wait(), 4);
    EXPECT_EQ(automatic.IsSet(), 0);
    // Blocks again; the time-out marker is itself cleared by auto reset.
    EXPECT_EQ(automatic.Wait(1000us), CEvent::TimedOut);
    EXPECT_EQ(automatic.IsSet(), 0);
}

TEST(CEventTest, ResetIfClearsOnlyStatesWithAMaskBit)
{
    const struct
    {
        std::int32_t state;
        std::int32_t afterResetIf2;
    } cases[] = {{1, 1}, {2, 0}, {3, 0}, {4, 4}, {6, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        CEvent event(false);
        event.Set(c.state);
        event.ResetIf(2);
        EXPECT_EQ(event.IsSet(), c.afterResetIf2);
    }
}

TEST(CEventTest, SetIfClearKeepsAValueAlreadySet)
{
    const struct
    {
        std::int32_t state;
        std::int32_t after;
    } cases[] = {{0, 4}, {1, 1}, {2, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        CEvent event(false);
        if (c.state != 0)
        {
            event.Set(c.state);
        }
        event.SetIfClear(4);
        EXPECT_EQ(event.Wait(0us), c.after);
    }
}

TEST(CEventTest, TimeOutsAtTheEdgesOfTheRangeDoNotOverflow)
{
    CEvent event(false);
    EXPECT_EQ(event.Wait(-1s), CEvent::TimedOut);
    event.Set(3);
    EXPECT_EQ(event.Wait(CEvent::Timeout::max() - CEvent::Timeout(1)), 3);
    EXPECT_EQ(event.Wait(CEvent::Timeout::min()), 3);
}

TEST(CEventTest, WaiterOnAnotherThreadWakesWithTheValue)
{
    CEvent event(false);
    std::atomic<std::int32_t> received{-1};
    std::thread waiter([&] { received = event.Wait(CEvent::NoTimeout); });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(received.load(), -1);
    event.Set(4);
    waiter.join();
    EXPECT_EQ(received.load(), 4);
}

TEST(CEventTest, NotifyAllWakesEveryWaiter)
{
    CEvent event(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
    {
        waiters.emplace_back(
            [&]
            {
                if (event.Wait(CEvent::NoTimeout) == 1)
                {
                    ++woken;
                }
            });
    }
    std::this_thread::sleep_for(20ms);
    event.Set(1, true);
    for (std::thread& waiter : waiters)
    {
        waiter.join();
    }
    EXPECT_EQ(woken.load(), 3);
}

TEST(CEventTest, WithAutoResetOnlyOneWaiterSeesTheValue)
{
    CEvent event(true);
    std::atomic<std::int32_t> results[2] = {{-1}, {-1}};
    std::vector<std::thread> waiters;
    for (auto& result : results)
    {
        waiters.emplace_back([&] { result = event.Wait(300ms); });
    }
    std::this_thread::sleep_for(20ms);
    event.Set(7);
    for (std::thread& waiter : waiters)
    {
        waiter.join();
    }
    const int sevens = (results[0] == 7) + (results[1] == 7);
    const int timeOuts = (results[0] == 2) + (results[1] == 2);
    EXPECT_EQ(sevens, 1);
    EXPECT_EQ(timeOuts, 1);
}

}  // namespace
}  // namespace klhelper
