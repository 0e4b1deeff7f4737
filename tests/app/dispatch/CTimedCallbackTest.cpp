/*
 * Tests a registry of pending callbacks keyed by group and command id, in which an entry ends by
 * being taken and answered, timing out, being cancelled, or being removed silently. Add takes a
 * time-out in seconds: a positive one counts down, 0 sets no deadline and -1 expires at once,
 * which lets tests avoid real waiting. Time-outs arrive on the registry's own thread, so tests
 * wait on the recorder for them, whereas cancellations by Add and Stop arrive on the calling
 * thread and can be checked directly. The last test runs these paths against each other from many
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/CBCommandCallback.h"
#include "app/dispatch/CTimedCallback.h"
#include "app/dispatch/CancelCommandCallbacks.h"
#include "tests/app/dispatch/TimedCallbackRecorder.h"

namespace
{

using klclientbase::CBCommandCallback;
using klclientbase::CTimedCallback;
using klclientbase::CTimedCallbackBase;
using Clock = std::chrono::steady_clock;
using Key = CTimedCallback::Key;

// In the summaries checked below, the number after the colon tells the outcome: 0 for answered, 1
// for timed out, 2 for cancelled.
constexpr auto Answered = CBCommandCallback::CallbackAnswered;
constexpr auto TimedOut = CBCommandCallback::CallbackTimedOut;
constexpr auto Cancelled = CBCommandCallback::CallbackCancelled;

// A callback whose outcomes run given functions.
class HookCallback : public CTimedCallbackBase
{
public:
    HookCallback(std::function<void()> onTimeout, std::function<void()> onCancel)
        : m_onTimeout(std::move(onTimeout)), m_onCancel(std::move(onCancel))
    {
    }
    void OnTimeout() override { m_onTimeout(); }
    void OnCancel() override { m_onCancel(); }

private:
    std::function<void()> m_onTimeout;
    std::function<void()> m_onCancel;
};

class CTimedCallbackTest : public ::testing::Test
{
protected:
    // Stops the registry while the recorder still exists, because entries left pending by a test
    // are cancelled here and report to it.
    ~CTimedCallbackTest() override { registry.Stop(); }

    kltest::TimedCallbackRecorder recorder;
    CTimedCallback registry;
};

TEST_F(CTimedCallbackTest, AnUnansweredEntryTimesOutOnceOnTheRegistrysThread)
{
    // Taken before Add, so that the measured time cannot come out shorter than the registry's own
    // one-second wait.
    const Clock::time_point added = Clock::now();
    EXPECT_EQ(registry.Add(2, 17, recorder.Make("a"), 1), Key(2, 17));
    ASSERT_TRUE(recorder.WaitFor(1));
    const auto elapsed = Clock::now() - added;

    const auto outcomes = recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, TimedOut);
    EXPECT_EQ(outcomes[0].commandType, 0);  // the empty command
    EXPECT_NE(outcomes[0].thread, std::this_thread::get_id());
    EXPECT_GE(elapsed, std::chrono::seconds(1));
    // Two seconds of slack allow for a busy machine; the lower bound is the exact one.
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_EQ(registry.Take(2, 17), nullptr);
}

TEST_F(CTimedCallbackTest, AnEntryTakenInTimeHearsOnlyItsAnswer)
{
    registry.Add(2, 1, recorder.Make("answered"), 1);
    // Take hands the callback over and drops the entry, so from here on only the caller can end
    // it. The second Take finds nothing.
    const CTimedCallback::CallbackPointer taken = registry.Take(2, 1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(registry.Take(2, 1), nullptr);
    EXPECT_EQ(registry.Take(3, 3), nullptr);
    std::static_pointer_cast<CBCommandCallback>(taken)->Call(klhelper::BCommand(42));

    // A later entry that expires at once shows that the thread made its pass.
    registry.Add(2, 2, recorder.Make("expired"), -1);
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"answered:0", "expired:1"}));
    EXPECT_EQ(recorder.Outcomes()[0].commandType, 42);
}

TEST_F(CTimedCallbackTest, EntriesExpiringInOnePassHearItInKeyOrder)
{
    // The first time-out holds the thread until the other entries are in.
    std::promise<void> release;
    // The handler and the test meet through two promises: one tells the test that the handler is
    // running, the other lets the handler return.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    registry.Add(0, 0,
                 std::make_shared<HookCallback>(
                     [&]
                     {
                         holding.set_value();
                         released.wait();
                     },
                     [] {}),
                 -1);
    // Without this wait the thread could still be idle and might expire the next entries one at a
    // time, in the order they were added.
    holding.get_future().wait();
    registry.Add(2, 5, recorder.Make("2/5"), -1);
    registry.Add(1, 9, recorder.Make("1/9"), -1);
    registry.Add(1, -3, recorder.Make("1/-3"), -1);
    registry.Add(-1, 100, recorder.Make("-1/100"), -1);
    release.set_value();

    ASSERT_TRUE(recorder.WaitFor(4));
    // Keys sort by group, then by command id, both signed, so group -1 comes first and 1/-3
    // precedes 1/9. The order of the Add calls was different on purpose.
    EXPECT_EQ(recorder.Summary(),
              (std::vector<std::string>{"-1/100:1", "1/-3:1", "1/9:1", "2/5:1"}));
}

TEST_F(CTimedCallbackTest, StopCancelsEveryPendingEntryAndRefusesLaterOnes)
{
    // None of the three can expire before Stop: two have no deadline and the third has 100
    // seconds.
    registry.Add(1, 1, recorder.Make("a"), 0);
    registry.Add(2, 1, recorder.Make("b"), 100);
    registry.Add(2, 2, recorder.Make("c"), 0);
    registry.Stop();
    // No wait is needed, because Stop runs the cancel handlers itself before it returns.
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"a:2", "b:2", "c:2"}));
    for (const auto& outcome : recorder.Outcomes())
    {
        EXPECT_EQ(outcome.thread, std::this_thread::get_id());
        EXPECT_EQ(outcome.commandType, 0);
    }

    // A refused entry is still told that it was cancelled, so a caller waiting on its callback
    // does not hang. The key 0/0 marks the refusal.
    EXPECT_EQ(registry.Add(2, 3, recorder.Make("late"), 10), Key(0, 0));
    EXPECT_EQ(recorder.Summary().back(), "late:2");
    EXPECT_EQ(registry.Take(2, 3), nullptr);
    // A null callback has nobody to tell and must not be called; the count of four below is the
    // three entries plus "late".
    EXPECT_EQ(registry.Add(2, 4, nullptr, 10), Key(0, 0));
    registry.Stop();  // again: nothing more
    EXPECT_EQ(recorder.Outcomes().size(), 4u);
}

TEST_F(CTimedCallbackTest, StopOnAnUnusedRegistryOnlyMarksItStopped)
{
    CTimedCallback unused;
    unused.Stop();
    EXPECT_EQ(unused.Add(1, 1, recorder.Make("refused"), 0), Key(0, 0));
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"refused:2"}));
}

// A later registration under the same key cancels the earlier one, so that its
// waiter hears the end of its wait; Remove ends an entry without a word.
TEST_F(CTimedCallbackTest, ReplacedEntriesAreCancelledAndRemovedOnesAreSilent)
{
    registry.Add(2, 7, recorder.Make("first"), 0);
    const auto second = recorder.Make("second");
    registry.Add(2, 7, second, 0);
    // The earlier callback was cancelled inside the second Add, on this thread.
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"first:2"}));
    // Cancelling here would tell the callback that its wait is over while it is still registered.
    registry.Add(2, 7, second, 0);  // the same callback again is no replacement
    EXPECT_EQ(recorder.Outcomes().size(), 1u);
    EXPECT_EQ(registry.Take(2, 7), second);

    // Without a deadline: one already passed could time out before Remove.
    registry.Add(2, 8, recorder.Make("removed"), 0);
    registry.Remove(2, 8);
    // Removing a key that was not registered does nothing.
    registry.Remove(2, 9);
    registry.Stop();
    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{"first:2"}));
}

// No handler runs under the registry's lock: handlers may use the registry.
TEST_F(CTimedCallbackTest, HandlersMayCallBackIntoTheRegistry)
{
    auto reentrant = [&](const std::string& name)
    {
        // The name is copied into both handlers because they run after this factory function has
        // returned and its argument is gone.
        return std::make_shared<HookCallback>(
            [this, name] { registry.Add(5, 1, recorder.Make(name + " added on time-out"), -1); },
            [this, name]
            {
                // Finds nothing; the call is there because it would block if the handler ran with
                // the registry's lock held.
                registry.Take(9, 9);
                registry.Add(5, 2, recorder.Make(name + " added on cancel"), 0);
            });
    };
    registry.Add(4, 1, reentrant("timed out"), -1);
    // The outcome awaited is that of entry 5/1, which the time-out handler of 4/1 adds and which
    // then expires too.
    ASSERT_TRUE(recorder.WaitFor(1));
    registry.Add(4, 2, reentrant("replaced"), 0);
    registry.Add(4, 2, recorder.Make("replacement"), 0);  // cancels, which adds 5/2
    registry.Add(4, 3, reentrant("stopped"), 0);
    // Stop cancels 4/2, 4/3 (whose handler's Add is refused and cancelled at
    // once) and 5/2, in key order.
    registry.Stop();

    EXPECT_EQ(recorder.Summary(), (std::vector<std::string>{
                                      "timed out added on time-out:1", "replacement:2",
                                      "stopped added on cancel:2", "replaced added on cancel:2"}));
}

TEST_F(CTimedCallbackTest, GetGroupListsAGroupInCommandIdOrderAndLeavesItRegistered)
{
    const auto a = recorder.Make("a");
    const auto b = recorder.Make("b");
    registry.Add(2, 30, b, 0);
    registry.Add(2, -4, a, 0);
    // Groups 1 and 3 surround group 2, and their command id 5 lies between -4 and 30, so a listing
    // that ran past either end of the group or ignored it would show.
    registry.Add(1, 5, recorder.Make("other group"), 0);
    registry.Add(3, 5, recorder.Make("other group"), 0);
    const auto group = registry.GetGroup(2);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0], CTimedCallback::GroupEntry(a, -4));
    EXPECT_EQ(group[1], CTimedCallback::GroupEntry(b, 30));
    // The same size again shows that listing does not take entries out.
    EXPECT_EQ(registry.GetGroup(2).size(), 2u);
    EXPECT_TRUE(registry.GetGroup(7).empty());
}

// Entries are added, answered, replaced, cancelled by process, timed out and
// stopped from several threads at once: each still hears exactly one outcome.
TEST(CTimedCallbackStressTest, EveryEntryHearsExactlyOneOutcome)
{
    constexpr int kAdders = 4;
    constexpr int kPerAdder = 400;
    struct Counted
    {
        std::atomic<int> outcomes{0};
    };
    // Sized once and not changed afterwards, since the callbacks keep references to the elements
    // and an atomic cannot be moved. Being declared before the registry, it also outlives it.
    std::vector<Counted> counts(kAdders * kPerAdder);
    CTimedCallback registry;
    std::atomic<bool> adding{true};

    auto adder = [&](int thread)
    {
        // A fixed seed per thread repeats the same random numbers in each run; the interleaving of
        // the threads still varies.
        std::mt19937 random(thread);
        for (int i = 0; i < kPerAdder; ++i)
        {
            // Gives each entry a counter of its own: thread 2 at step 5 uses element 805.
            const int index = thread * kPerAdder + i;
            Counted& counted = counts[index];
            auto callback = std::make_shared<CBCommandCallback>(
                [&counted](const klhelper::BCommand&, CBCommandCallback::ECallbackResult)
                { ++counted.outcomes; },
                1u << (index % 3));
            // Few distinct keys, so that registrations replace each other.
            const int commandId = static_cast<int>(random() % 64);
            const int timeouts[] = {-1, 0, 1};
            // Two groups of 64 ids make 128 keys for 1600 entries, so many registrations meet a
            // key that is still in use.
            registry.Add(1 + static_cast<int>(random() % 2), commandId, callback,
                         timeouts[random() % 3]);
            // At step 300 the first adder has the registry stopped by a further thread and waits
            // for it. Its remaining 99 entries are then refused, and the other adders may be
            // caught in the middle of an Add.
            if (i == kPerAdder * 3 / 4 && thread == 0)
            {
                std::thread([&registry] { registry.Stop(); }).join();
            }
        }
    };
    auto taker = [&]
    {
        std::mt19937 random(99);
        // Taking an entry competes with its time-out, replacement and cancellation; whichever side
        // gets it out of the registry is the one that ends it.
        while (adding)
        {
            const auto callback =
                registry.Take(1 + static_cast<int>(random() % 2), static_cast<int>(random() % 64));
            if (callback)
            {
                std::static_pointer_cast<CBCommandCallback>(callback)->Call(klhelper::BCommand(1));
            }
        }
    };
    auto canceller = [&]
    {
        while (adding)
        {
            klclientbase::CancelCommandCallbacks(registry, 2);
            std::this_thread::yield();
        }
    };

    std::vector<std::thread> threads;
    // The taker and the canceller start before the adders, so they can compete from the first
    // entry on.
    threads.emplace_back(taker);
    threads.emplace_back(canceller);
    std::vector<std::thread> adders;
    for (int t = 0; t < kAdders; ++t)
    {
        adders.emplace_back(adder, t);
    }
    for (std::thread& thread : adders)
    {
        thread.join();
    }
    // Cleared only after the adders are joined, which keeps the taker and the canceller running
    // for as long as entries arrive.
    adding = false;
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    registry.Stop();

    int wrong = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        // Catches both an entry that was lost, with 0 outcomes, and one that was ended twice.
        if (counts[i].outcomes != 1)
        {
            ++wrong;
            ADD_FAILURE() << "entry " << i << " heard " << counts[i].outcomes << " outcomes";
        }
        // Gives up after the sixth bad entry, to keep the output short when something is broken
        // throughout.
        if (wrong > 5)
        {
            break;
        }
    }
}

}  // namespace
