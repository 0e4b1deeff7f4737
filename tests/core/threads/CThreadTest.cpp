#include "core/threads/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/errors/CException.h"
#include "core/threads/CEvent.h"
#include "tests/support/LogFileCapture.h"

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;

TEST(CThreadTest, FunctionRunsUntilStopIsRequested)
{
    CEvent started(false);
    std::atomic<bool> finished{false};
    CThread* self = nullptr;
    CThread thread(
        [&]
        {
            started.Set(1);
            while (!self->IsStopRequested())
            {
                std::this_thread::sleep_for(1ms);
            }
            finished = true;
        });
    self = &thread;
    EXPECT_FALSE(thread.IsStopRequested());
    thread.Start();
    ASSERT_EQ(started.Wait(5s), 1);
    EXPECT_FALSE(finished.load());
    thread.Stop();
    thread.Join();
    EXPECT_TRUE(finished.load());
    thread.Join();  // already joined: nothing happens
}

TEST(CThreadTest, JoinWithoutThreadOrFromTheThreadItselfReturnsAtOnce)
{
    CThread never([] {});
    never.Join();

    std::atomic<bool> joinedItself{false};
    CThread* self = nullptr;
    CThread thread(
        [&]
        {
            self->Join();
            joinedItself = true;
        });
    self = &thread;
    thread.Start();
    thread.Join();
    EXPECT_TRUE(joinedItself.load());
}

TEST(CThreadTest, DestructorWaitsForTheFunction)
{
    std::atomic<bool> finished{false};
    {
        CThread thread(
            [&]
            {
                std::this_thread::sleep_for(30ms);
                finished = true;
            });
        thread.Start();
        thread.Stop();
    }
    EXPECT_TRUE(finished.load());
}

TEST(CThreadTest, StartIsRefusedWhileRunningAndAllowedAfterJoin)
{
    CEvent release(false);
    std::atomic<int> runs{0};
    CThread thread(
        [&]
        {
            release.Wait(5s);
            ++runs;
        });
    thread.Start();
    EXPECT_THROW(thread.Start(), CException);
    release.Set(1);
    thread.Join();
    thread.Start();
    thread.Join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(CThreadTest, FunctionMayDestroyItsOwnThreadObject)
{
    // Two rounds: the second hand-over joins the thread of the first.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        auto started = std::make_shared<CEvent>(false);
        auto done = std::make_shared<CEvent>(false);
        auto owner = std::make_shared<CThread*>(nullptr);
        // Captures by value: they must survive the destruction of the object.
        *owner = new CThread(
            [started, done, owner]
            {
                started->Wait(CEvent::NoTimeout);
                delete *owner;
                *owner = nullptr;
                done->Set(1);
            });
        (*owner)->Start();
        started->Set(1);
        ASSERT_EQ(done->Wait(5s), 1);
    }
}

// A join that runs out of time says so and still waits for the function,
// which may go on using its owner's state.
TEST(CThreadTest, OverrunningJoinIsLoggedAndWaitsOn)
{
    kltest::LogFileCapture log(LogLevelError);
    std::atomic<bool> finished{false};
    CThread thread(
        [&]
        {
            std::this_thread::sleep_for(150ms);
            finished = true;
        });
    thread.Start();
    EXPECT_FALSE(thread.WaitForEnd(10ms));
    EXPECT_FALSE(thread.JoinWithin(20ms));
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(thread.WaitForEnd(0ms));
    EXPECT_TRUE(thread.JoinWithin(0ms)) << "nothing left to join";
    EXPECT_TRUE(log.WaitForLine("did not end within 20 ms, still waiting for it"));

    CThread quick([] {});
    quick.Start();
    EXPECT_TRUE(quick.JoinWithin(5s));
}

TEST(CThreadTest, ExceptionOfTheFunctionIsLoggedAndEndsOnlyTheFunction)
{
    kltest::LogFileCapture log(LogLevelError);
    CThread thread([] { throw std::runtime_error("broken"); });
    thread.Start();
    EXPECT_TRUE(thread.JoinWithin(5s));
    EXPECT_TRUE(log.WaitForLine("the thread's function failed"));
}

}  // namespace
}  // namespace klhelper
