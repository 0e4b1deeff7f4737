/*
 * Checks how CMediaManager hands media events to its callback handles, with real notification
 * centre and threads. A test holds the shared manager, hangs handles on it, then sends a
 * descriptor either with DispatchCallback, which runs the callbacks before it returns, or with
 * PostCallback, which queues the delivery for the main thread. LevelNotificationWatch records what
 * the dispatch also posts to the default centre. The manager is shared through the whole process,
 * so each test has to let go of its manager and handles before the next one starts.
 */
#include "media/audio/CMediaManager.h"

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

namespace
{

using klmultimedia::CallbackDescriptor;
using klmultimedia::CMediaCallbackHandle;
using klmultimedia::CMediaManager;

const char* const kInputLevelName = "AudioDeviceInputLevelChangedNotification";
const char* const kOutputLevelName = "AudioDeviceOutputLevelChangedNotification";

// Every level notification of the default centre while it lives: its name
// and the float under the level key (none when the key or type is wrong).
class LevelNotificationWatch
{
public:
    // Both registrations share one lambda that captures this, so the watch must stay at its
    // address until the destructor has removed the observers.
    LevelNotificationWatch()
    {
        for (const char* name : {kInputLevelName, kOutputLevelName})
        {
            m_ids.push_back(klgui::NotificationCenter::DefaultCenter().AddObserver(
                name,
                [this](const klgui::Notification& notification)
                {
                    std::optional<float> level;
                    const auto found = notification.userInfo.find("AudioDeviceLevelChangedKey");
                    // The type must be exactly float: a double under the key leaves level empty,
                    // so a wrong type shows up as a failed comparison instead of a bad_any_cast.
                    if (found != notification.userInfo.end() &&
                        found->second.type() == typeid(float))
                    {
                        level = std::any_cast<float>(found->second);
                    }
                    // The two vectors grow together, so the same index in seen and threads
                    // describes one notification. No lock guards them; the tests read them once
                    // the posting is over.
                    seen.emplace_back(notification.name, level);
                    threads.push_back(std::this_thread::get_id());
                }));
        }
    }
    // The observers go before the vectors they write to are destroyed; a later post would
    // otherwise call into a dead object.
    ~LevelNotificationWatch()
    {
        for (const auto id : m_ids)
        {
            klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }

    std::vector<std::pair<std::string, std::optional<float>>> seen;
    std::vector<std::thread::id> threads;

private:
    std::vector<klgui::NotificationCenter::ObserverId> m_ids;
};

// Builds events of any kind, not just levels; fields other than these two keep the descriptor's
// defaults.
CallbackDescriptor LevelEvent(std::int32_t kind, float value)
{
    CallbackDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.floatValue = value;
    return descriptor;
}

TEST(CMediaManagerTest, TheInstanceLivesExactlyAsLongAsItsHolders)
{
    // Fails if an earlier test leaked a manager, since the lifetime checks below would then
    // measure the wrong object.
    ASSERT_EQ(CMediaManager::GetExistingInstance(), nullptr) << "no test may leave one behind";
    std::weak_ptr<CMediaManager> first;
    {
        // This is the sole lasting owner, so leaving the block must expire the weak pointer at
        // once.
        const auto held = CMediaManager::GetInstance();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(CMediaManager::GetInstance(), held);
        EXPECT_EQ(CMediaManager::GetExistingInstance(), held);
        first = held;
    }
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(CMediaManager::GetExistingInstance(), nullptr);
    auto second = CMediaManager::GetInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first.expired()) << "a new manager, not the old one revived";
    // A handle holds its manager.
    auto handle = std::make_unique<CMediaCallbackHandle>(second);
    // Once second is reset, the handle alone keeps the manager alive. The shared pointer returned
    // by the check below is a temporary and does not prolong that.
    std::weak_ptr<CMediaManager> viaHandle = second;
    second.reset();
    EXPECT_NE(CMediaManager::GetExistingInstance(), nullptr);
    handle.reset();
    EXPECT_TRUE(viaHandle.expired());
}

TEST(CMediaManagerTest, EventsReachEveryHandleAndOnlyTheLevelKindsNotify)
{
    struct Case
    {
        std::int32_t kind;
        float value;
        const char* notification;  // null: none
    };
    // The last row has a kind without a constant here: handles must still receive it, while no
    // notification is posted.
    const Case cases[] = {
        {CallbackDescriptor::KindInputLevel, 0.5f, kInputLevelName},
        {CallbackDescriptor::KindOutputLevel, 0.25f, kOutputLevelName},
        {CallbackDescriptor::KindRemoteAudioLevel, 0.75f, nullptr},
        {CallbackDescriptor::KindNoiseGateThreshold, 0.1f, nullptr},
        {CallbackDescriptor::KindPreviewPicture, 0, nullptr},
        {12345, 1.0f, nullptr},
    };
    const auto manager = CMediaManager::GetInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // A fresh watch per row keeps the count at one at most. The vectors are declared before
        // the handles, so they outlive the callbacks that refer to them.
        LevelNotificationWatch watch;
        std::vector<std::pair<int, float>> first;
        std::vector<std::pair<int, float>> second;
        CMediaCallbackHandle firstHandle(manager);
        // Sits between the two listening handles, so a dispatch that stumbled over an empty
        // callback would miss the second.
        CMediaCallbackHandle silentHandle(manager);  // never given a callback
        CMediaCallbackHandle secondHandle(manager);
        firstHandle.SetCallback([&first](const CallbackDescriptor& d)
                                { first.emplace_back(d.kind, d.floatValue); });
        secondHandle.SetCallback([&second](const CallbackDescriptor& d)
                                 { second.emplace_back(d.kind, d.floatValue); });
        manager->DispatchCallback(LevelEvent(c.kind, c.value));
        const std::vector<std::pair<int, float>> expected{{c.kind, c.value}};
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, expected);
        if (c.notification)
        {
            ASSERT_EQ(watch.seen.size(), 1u);
            EXPECT_EQ(watch.seen[0].first, c.notification);
            EXPECT_EQ(watch.seen[0].second, std::optional<float>(c.value));
        }
        else
        {
            EXPECT_TRUE(watch.seen.empty());
        }
    }
}

TEST(CMediaManagerTest, AClearedOrDestroyedHandleGetsNothingMore)
{
    const auto manager = CMediaManager::GetInstance();
    int cleared = 0;
    int destroyed = 0;
    int kept = 0;
    CMediaCallbackHandle clearedHandle(manager);
    auto destroyedHandle = std::make_unique<CMediaCallbackHandle>(manager);
    CMediaCallbackHandle keptHandle(manager);
    clearedHandle.SetCallback([&cleared](const CallbackDescriptor&) { ++cleared; });
    destroyedHandle->SetCallback([&destroyed](const CallbackDescriptor&) { ++destroyed; });
    keptHandle.SetCallback([&kept](const CallbackDescriptor&) { ++kept; });
    manager->DispatchCallback(LevelEvent(261, 0));
    clearedHandle.SetCallback(nullptr);
    destroyedHandle.reset();
    manager->DispatchCallback(LevelEvent(261, 0));
    // The first dispatch brings all three counters to 1; the second reaches keptHandle alone,
    // giving 1, 1 and 2.
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept, 2);
}

TEST(CMediaManagerTest, AHandleDestroyedInsideItsOwnCallbackDoesNotStopTheDispatch)
{
    const auto manager = CMediaManager::GetInstance();
    auto selfDestroying = std::make_unique<CMediaCallbackHandle>(manager);
    CMediaCallbackHandle later(manager);
    int selfCalls = 0;
    int laterCalls = 0;
    selfDestroying->SetCallback(
        [&](const CallbackDescriptor& d)
        {
            ++selfCalls;
            // Destroys the handle whose callback is running. The lines after it still use the
            // lambda's captures, so the callback object has to outlive its handle until the call
            // returns.
            selfDestroying.reset();
            // The callback may dispatch again from inside a delivery, too.
            if (d.kind == 261)
            {
                // Kind 6 does not meet the condition above, so the nesting stops at one level.
                manager->DispatchCallback(LevelEvent(6, 0));
            }
        });
    later.SetCallback([&laterCalls](const CallbackDescriptor&) { ++laterCalls; });
    manager->DispatchCallback(LevelEvent(261, 0));
    EXPECT_EQ(selfDestroying, nullptr);
    EXPECT_EQ(selfCalls, 1);
    // The nested dispatch of kind 6 calls later first, then the outer dispatch goes on and calls
    // it again: 2. The dispatch below adds one more.
    EXPECT_EQ(laterCalls, 2) << "the nested dispatch and the running one";
    manager->DispatchCallback(LevelEvent(261, 0));
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 3);
}

// Handles come and go on other threads while one thread dispatches without
// a pause. Clearing does not wait for a delivery under way: a callback
// cleared during a dispatch runs at most once more, and only in a dispatch
// that had started before the clear returned; once that dispatch returned,
// nothing calls it again (its captures may go away then).
TEST(CMediaManagerTest, ACallbackClearedDuringADispatchOnAnotherThreadRunsAtMostOnceMore)
{
    const auto manager = CMediaManager::GetInstance();
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};   // index of the last dispatch begun
    std::atomic<int> finished{0};  // index of the last dispatch returned
    std::thread dispatcher(
        [&]
        {
            while (!stop)
            {
                // This thread is the sole writer of both indices, so reading and then storing
                // loses no update. Storing started before the dispatch and finished after it keeps
                // started equal to finished or one ahead.
                const int index = started + 1;
                started = index;
                manager->DispatchCallback(LevelEvent(261, 0));
                finished = index;
            }
        });
    const auto waitFor = [](const std::function<bool()>& done)
    {
        // The time limit turns a lost delivery into a failed assertion instead of a hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < limit)
        {
            std::this_thread::yield();
        }
        return done();
    };
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker)
    {
        workers.emplace_back(
            [&]
            {
                for (int round = 0; round < 50; ++round)
                {
                    // Declared before the handle and captured by reference, so these must stay
                    // alive until a delivery under way has ended; the second wait below sees to
                    // that.
                    std::atomic<int> calls{0};
                    std::atomic<int> lastDispatch{0};
                    CMediaCallbackHandle handle(manager);
                    handle.SetCallback(
                        [&](const CallbackDescriptor&)
                        {
                            lastDispatch = started.load();
                            ++calls;
                        });
                    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
                    handle.SetCallback(nullptr);
                    const int callsAtClear = calls;
                    // Read after the clear. If it is 7, dispatch 7 may still deliver once; waiting
                    // until finished exceeds 7 proves that dispatch 7 has returned. A call from
                    // dispatch 8 would set lastDispatch to 8 and fail the check.
                    const int underWay = started;
                    ASSERT_TRUE(waitFor([&] { return finished > underWay; }));
                    EXPECT_LE(calls - callsAtClear, 1);
                    EXPECT_LE(lastDispatch, underWay);
                }
            });
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
    // Comes after the joins because the workers wait for dispatches to start and finish; stopping
    // earlier would let their waits run out.
    stop = true;
    dispatcher.join();
}

TEST(CMediaManagerTest, PostedEventsAreDeliveredOnTheMainThreadLater)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    const auto mainThread = std::this_thread::get_id();
    auto manager = CMediaManager::GetInstance();
    LevelNotificationWatch watch;
    std::vector<std::pair<std::thread::id, int>> delivered;
    CMediaCallbackHandle handle(manager);
    handle.SetCallback(
        [&](const CallbackDescriptor& d)
        {
            delivered.emplace_back(std::this_thread::get_id(), d.kind);
            if (d.kind == CallbackDescriptor::KindInputLevel)
            {
                main.loop->Stop(0);
            }
        });
    // Fallback: if the level event never arrives, the loop ends with code 1 and the code check
    // fails.
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    // Starts as true so that the check fails if the body never runs.
    bool deliveredInline = true;
    const int code = main.RunWith(
        [&]
        {
            // From the main thread itself: queued, never inline.
            manager->PostCallback(LevelEvent(CallbackDescriptor::KindNoiseGateThreshold, 0.2f));
            deliveredInline = !delivered.empty();
            std::thread worker([&manager] { manager->PostCallback(LevelEvent(255, 0.5f)); });
            // The main thread blocks here, so PostCallback must return without waiting for
            // delivery. The join also fixes the order: the worker's event is queued second, and
            // its delivery stops the loop.
            worker.join();
        });
    // Removed before main, which the call belongs to, goes out of scope.
    SetMainThreadCall(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(deliveredInline);
    const std::vector<std::pair<std::thread::id, int>> expected{{mainThread, 265},
                                                                {mainThread, 255}};
    EXPECT_EQ(delivered, expected);
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].second, std::optional<float>(0.5f));
    EXPECT_EQ(watch.threads[0], mainThread);
}

TEST(CMediaManagerTest, APostedEventKeepsTheManagerAliveUntilItRan)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    std::weak_ptr<CMediaManager> weakManager;
    bool aliveWhileQueued = false;
    const int code = main.RunWith(
        [&]
        {
            auto manager = CMediaManager::GetInstance();
            weakManager = manager;
            manager->PostCallback(LevelEvent(261, 0));
            // Drops the test's own reference, leaving the queued event as the holder.
            manager.reset();
            aliveWhileQueued = !weakManager.expired();
            // Queued behind the event, so the event has run by the time the loop stops and its
            // reference should be gone.
            main.loop->Post([&main] { main.loop->Stop(0); });
        });
    SetMainThreadCall(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(aliveWhileQueued);
    EXPECT_TRUE(weakManager.expired());
}

}  // namespace
