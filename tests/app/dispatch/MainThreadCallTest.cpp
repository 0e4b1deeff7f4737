#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "core/errors/CException.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class MainThreadCallTest : public ::testing::Test
{
protected:
    kltest::MainThreadTestLoop main;
};

TEST_F(MainThreadCallTest, PostRunsInlineOnTheMainThreadAndPostAsyncLater)
{
    std::vector<std::string> order;
    main.RunWith(
        [&]
        {
            EXPECT_TRUE(main.call->IsMainThread());
            main.call->PostAsync([&] { order.push_back("async"); });
            main.call->Post([&] { order.push_back("post"); });
            main.call->Call([&] { order.push_back("call"); });
            order.push_back("returned");
            main.call->PostAsync([&] { main.loop->Stop(); });
        });
    EXPECT_EQ(order, (std::vector<std::string>{"post", "call", "returned", "async"}));
}

TEST_F(MainThreadCallTest, WorkFromOtherThreadsRunsOnTheMainThreadInOrderOfPosting)
{
    constexpr int kCount = 200;
    std::vector<int> ran;
    std::atomic<int> offMainThread{0};
    std::thread worker;
    main.RunWith(
        [&]
        {
            worker = std::thread(
                [&]
                {
                    EXPECT_FALSE(main.call->IsMainThread());
                    for (int i = 0; i < kCount; ++i)
                    {
                        // Alternating, so that Post and PostAsync share one queue.
                        auto record = [&, i]
                        {
                            offMainThread += main.call->IsMainThread() ? 0 : 1;
                            ran.push_back(i);
                        };
                        if (i % 2 == 0)
                        {
                            main.call->Post(record);
                        }
                        else
                        {
                            main.call->PostAsync(record);
                        }
                    }
                    main.call->Post([&] { main.loop->Stop(); });
                });
        });
    worker.join();
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(ran[i], i);
    }
    EXPECT_EQ(offMainThread, 0);
}

TEST_F(MainThreadCallTest, CallFromAnotherThreadReturnsAfterTheFunctionRan)
{
    std::atomic<bool> ran{false};
    bool sawRanAfterCall = false;
    std::thread worker;
    main.RunWith(
        [&]
        {
            worker = std::thread(
                [&]
                {
                    main.call->Call(
                        [&]
                        {
                            std::this_thread::sleep_for(milliseconds(5));
                            ran = main.call->IsMainThread();
                        });
                    sawRanAfterCall = ran;
                    // The function's exception reaches the caller.
                    EXPECT_THROW(main.call->Call([] { throw std::runtime_error("no"); }),
                                 std::runtime_error);
                    main.call->Post([&] { main.loop->Stop(); });
                });
        });
    worker.join();
    EXPECT_TRUE(sawRanAfterCall);
}

// A dialog on the main thread waits in a modal run; a Call from another
// thread that the dialog waits for is served meanwhile.
TEST_F(MainThreadCallTest, CallIsServedWhileTheMainThreadWaitsInAModalRun)
{
    bool answered = false;
    bool modalResult = false;
    std::thread worker;
    main.RunWith(
        [&]
        {
            worker = std::thread([&] { main.call->Call([&] { answered = true; }); });
            modalResult = main.loop->RunUntil([&] { return answered; });
            main.loop->Stop();
        });
    worker.join();
    EXPECT_TRUE(modalResult);
}

TEST_F(MainThreadCallTest, CallStillQueuedWhenTheLoopEndsFailsInsteadOfWaitingForEver)
{
    std::thread worker;
    bool ran = false;
    std::string failure;
    main.RunWith(
        [&]
        {
            const int postedBefore = main.loop->Posted();
            worker = std::thread(
                [&]
                {
                    try
                    {
                        main.call->Call([&] { ran = true; });
                    }
                    catch (const klhelper::CException& exception)
                    {
                        failure = exception.what();
                    }
                });
            EXPECT_TRUE(main.loop->WaitForPosted(postedBefore + 1));
            main.loop->Stop();  // the call, still queued, is dropped
        });
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_NE(failure.find("ended before the function ran"), std::string::npos) << failure;
}

// A shutdown that joins a thread waiting in Call after the loop's last run
// (the call queued for a run that never comes) would wait for ever: Close
// answers the waiting call, and every later one, at once.
TEST_F(MainThreadCallTest, CloseAnswersCallsQueuedAfterTheLastRunAndLaterOnes)
{
    main.RunWith([&] { main.loop->Stop(); });
    std::atomic<bool> ran{false};
    const int postedBefore = main.loop->Posted();
    std::string waitingFailure;
    std::thread waiting(
        [&]
        {
            try
            {
                main.call->Call([&] { ran = true; });
            }
            catch (const klhelper::CException& exception)
            {
                waitingFailure = exception.what();
            }
        });
    ASSERT_TRUE(main.loop->WaitForPosted(postedBefore + 1));
    main.call->Close();
    waiting.join();
    EXPECT_NE(waitingFailure.find("shut down before the function ran"), std::string::npos)
        << waitingFailure;
    std::string laterFailure;
    std::thread later(
        [&]
        {
            try
            {
                main.call->Call([&] { ran = true; });
            }
            catch (const klhelper::CException& exception)
            {
                laterFailure = exception.what();
            }
        });
    later.join();
    EXPECT_NE(laterFailure.find("shutting down"), std::string::npos) << laterFailure;
    // The queued call, should the loop run once more, does not run either.
    main.RunWith([&] { main.call->PostAsync([&] { main.loop->Stop(); }); });
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadCallTest, EmptyFunctionThrowsInlineAndIsIgnoredWhenQueued)
{
    main.RunWith(
        [&]
        {
            EXPECT_THROW(main.call->Post(MainThreadCall::Function()), std::bad_function_call);
            EXPECT_THROW(main.call->Call(MainThreadCall::Function()), std::bad_function_call);
            main.call->PostAsync(MainThreadCall::Function());
            main.call->PostDelayed(MainThreadCall::Function(), 0);
            main.call->PostAsync([&] { main.loop->Stop(); });
        });
}

// From another thread the delay counts from the moment the scheduling step
// reached the main thread, not from the call; the step is held up here.
TEST_F(MainThreadCallTest, DelayedCallsRunNoEarlierThanAsked)
{
    Clock::time_point firstUnitEnded;
    Clock::time_point ran30;
    bool ranZeroInline = false;
    bool ranZero = false;
    std::thread worker;
    main.RunWith(
        [&]
        {
            main.call->PostDelayed([&] { ranZero = true; }, 0);
            ranZeroInline = ranZero;
            worker = std::thread(
                [&]
                {
                    main.call->PostDelayed(
                        [&]
                        {
                            ran30 = Clock::now();
                            main.loop->Stop();
                        },
                        30);
                });
            worker.join();
            std::this_thread::sleep_for(milliseconds(15));
            firstUnitEnded = Clock::now();
        });
    EXPECT_FALSE(ranZeroInline);
    EXPECT_TRUE(ranZero);
    EXPECT_GE(ran30 - firstUnitEnded, milliseconds(30));
}

// Posted work must not throw; what escapes is logged at level 400 and the
// main thread goes on with the next work.
TEST(MainThreadCallLoggingTest, AThrowingFunctionIsLoggedAndTheLoopGoesOn)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    kltest::MainThreadTestLoop main;
    bool next = false;
    main.RunWith(
        [&]
        {
            main.call->PostAsync([] { throw std::runtime_error("posted work failed"); });
            main.call->PostAsync(
                [&]
                {
                    next = true;
                    main.loop->Stop();
                });
        });
    EXPECT_TRUE(next);
    std::size_t logged = 0;
    for (const std::string& line : log.Lines())
    {
        if (line.find("posted work failed") != std::string::npos)
        {
            ++logged;
            EXPECT_NE(line.find("!!!"), std::string::npos) << "not at level 400: " << line;
        }
    }
    EXPECT_EQ(logged, 1u);
}

TEST(MainThreadCallGlobalTest, AtomicAccessToTheProcessWideInstance)
{
    SetMainThreadCall(nullptr);
    EXPECT_EQ(GetMainThreadCall(), nullptr);
    auto loop = klplatform::MainLoop::Create();
    auto instance = std::make_shared<MainThreadCall>(*loop);
    SetMainThreadCall(instance);
    EXPECT_EQ(GetMainThreadCall(), instance);
    EXPECT_EQ(g_mainThreadCall, instance);
    SetMainThreadCall(nullptr);
    EXPECT_EQ(GetMainThreadCall(), nullptr);
}

}  // namespace
