#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/loop/MainLoop.h"

namespace
{

using klplatform::MainLoop;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A loop of its own per test, with the errors it reports collected.
class MainLoopTest : public ::testing::Test
{
protected:
    MainLoopTest() : loop(MainLoop::Create())
    {
        loop->SetErrorHook(
            [this](const std::string& message)
            {
                std::lock_guard<std::mutex> lock(errorsMutex);
                errors.push_back(message);
            });
    }

    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(errorsMutex);
        return errors;
    }

    // Stops the loop from another thread once it runs, after `delay`.
    std::thread StopLater(milliseconds delay, int code = 0)
    {
        return std::thread(
            [this, delay, code]
            {
                while (!loop->IsRunning())
                {
                    std::this_thread::yield();
                }
                std::this_thread::sleep_for(delay);
                loop->Stop(code);
            });
    }

    std::unique_ptr<MainLoop> loop;
    std::mutex errorsMutex;
    std::vector<std::string> errors;
};

TEST_F(MainLoopTest, WorkFromSeveralThreadsRunsOnTheLoopThreadInQueueingOrder)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    // A ticket taken under the same lock as the Post fixes the queueing order.
    std::mutex postMutex;
    int nextTicket = 0;
    std::vector<int> ran;
    std::atomic<int> offLoopThread{0};

    std::thread poster(
        [&]
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
            {
                threads.emplace_back(
                    [&]
                    {
                        for (int i = 0; i < kEach; ++i)
                        {
                            std::lock_guard<std::mutex> lock(postMutex);
                            loop->Post(
                                [&, ticket = nextTicket++]
                                {
                                    offLoopThread += loop->IsLoopThread() ? 0 : 1;
                                    ran.push_back(ticket);
                                });
                        }
                    });
            }
            for (std::thread& thread : threads)
            {
                thread.join();
            }
            loop->Post([&] { loop->Stop(5); });
        });

    EXPECT_EQ(loop->Run(), 5);
    poster.join();
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kEach));
    for (std::size_t i = 0; i < ran.size(); ++i)
    {
        ASSERT_EQ(ran[i], static_cast<int>(i)) << "position " << i;
    }
    EXPECT_EQ(offLoopThread, 0);
    EXPECT_FALSE(loop->IsRunning());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MainLoopTest, PostOnTheLoopThreadRunsAfterWorkAlreadyQueued)
{
    std::vector<std::string> order;
    loop->Post(
        [&]
        {
            order.push_back("first begins");
            loop->Post([&] { order.push_back("posted by first"); });
            order.push_back("first ends");
        });
    loop->Post([&] { order.push_back("second"); });
    loop->Post([&] { loop->Post([&] { loop->Stop(); }); });

    EXPECT_FALSE(loop->IsLoopThread());
    loop->Run();
    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "first ends", "second",
                                               "posted by first"}));
}

TEST_F(MainLoopTest, DelayedWorkRunsNoEarlierThanAsked)
{
    const std::vector<milliseconds> delays{milliseconds(-5), milliseconds(0), milliseconds(15),
                                           milliseconds(40)};
    std::vector<milliseconds> waited(delays.size(), milliseconds(-1));
    int pending = static_cast<int>(delays.size());
    bool inline_ = false;

    loop->Post(
        [&]
        {
            for (std::size_t i = 0; i < delays.size(); ++i)
            {
                const Clock::time_point asked = Clock::now();
                loop->PostDelayed(
                    delays[i],
                    [&, i, asked]
                    {
                        waited[i] = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
                        if (--pending == 0)
                        {
                            loop->Stop();
                        }
                    });
                inline_ = inline_ || waited[i] != milliseconds(-1);
            }
        });
    loop->Run();

    EXPECT_FALSE(inline_) << "delayed work ran inside PostDelayed";
    for (std::size_t i = 0; i < delays.size(); ++i)
    {
        EXPECT_GE(waited[i], std::max(delays[i], milliseconds(0))) << "delay " << delays[i].count();
    }
}

TEST_F(MainLoopTest, RunUntilServesWorkPostedFromAnotherThread)
{
    bool answered = false;
    bool result = false;
    std::vector<std::string> order;
    std::thread other;
    loop->Post(
        [&]
        {
            other = std::thread(
                [&]
                {
                    loop->Post([&] { order.push_back("from other thread"); });
                    loop->Post([&] { answered = true; });
                });
            result = loop->RunUntil([&] { return answered; });
            order.push_back("dialog returned");
            loop->Stop();
        });
    loop->Run();
    other.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(order, (std::vector<std::string>{"from other thread", "dialog returned"}));
}

// Work posted by a unit just before it starts a modal run is served inside
// that run, and so is work another thread posts after it.
TEST_F(MainLoopTest, RunUntilServesWorkPostedByTheUnitThatStartsIt)
{
    std::vector<std::string> order;
    bool result = false;
    std::thread other;
    loop->PostDelayed(milliseconds(20000), [&] { loop->Stop(1); });  // watchdog
    loop->Post(
        [&]
        {
            bool answered = false;
            loop->Post(
                [&]
                {
                    order.push_back("posted before the run");
                    other = std::thread([&] { loop->Post([&] { answered = true; }); });
                });
            result = loop->RunUntil([&] { return answered; });
            order.push_back("dialog returned");
            loop->Stop();
        });
    EXPECT_EQ(loop->Run(), 0);
    if (other.joinable())
    {
        other.join();
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(order, (std::vector<std::string>{"posted before the run", "dialog returned"}));
}

TEST_F(MainLoopTest, StopFromAnotherThreadEndsRunAndANestedRun)
{
    std::thread stopper = StopLater(milliseconds(10), 9);
    EXPECT_EQ(loop->Run(), 9);
    stopper.join();

    // A stop during a modal run ends it without done() and ends Run() too.
    bool nestedResult = true;
    loop->Post(
        [&]
        {
            stopper = StopLater(milliseconds(10), 4);
            nestedResult = loop->RunUntil([] { return false; });
        });
    EXPECT_EQ(loop->Run(), 4);
    stopper.join();
    EXPECT_FALSE(nestedResult);
}

// What is still queued when a run ends (queued before the stop took effect or
// between the stop and the end of Run) is dropped, its captures released;
// work posted after Run returned waits for the next Run.
TEST_F(MainLoopTest, WorkStillQueuedWhenTheRunEndsIsDroppedAndLaterWorkWaits)
{
    auto capture = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = capture;
    int ranAfterStop = 0;
    loop->Post(
        [&, capture]
        {
            loop->Stop(3);
            loop->Post([&, capture] { ++ranAfterStop; });
            loop->PostDelayed(milliseconds(0), [&, capture] { ++ranAfterStop; });
        });
    loop->PostDelayed(milliseconds(60000), [&, capture] { ++ranAfterStop; });
    capture.reset();

    EXPECT_EQ(loop->Run(), 3);
    EXPECT_TRUE(watch.expired()) << "dropped work still holds its captures";

    bool ranNext = false;
    loop->Post(
        [&]
        {
            ranNext = true;
            loop->Stop();
        });
    EXPECT_EQ(loop->Run(), 0);
    EXPECT_TRUE(ranNext);
    EXPECT_EQ(ranAfterStop, 0);
}

TEST_F(MainLoopTest, SignalsReachTheHandlerOnTheLoopThread)
{
    std::vector<int> received;
    int offLoopThread = 0;
    loop->WatchSignals({SIGUSR1, SIGUSR2},
                       [&](int signal)
                       {
                           offLoopThread += loop->IsLoopThread() ? 0 : 1;
                           received.push_back(signal);
                           if (received.size() == 3)
                           {
                               loop->Stop();
                           }
                       });
    // raise() on the loop thread twice (the handler stays installed), then
    // kill() from another thread.
    std::thread killer;
    loop->Post(
        [&]
        {
            raise(SIGUSR2);
            raise(SIGUSR2);
            killer = std::thread([] { kill(getpid(), SIGUSR1); });
        });
    loop->Run();
    killer.join();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], SIGUSR2);
    EXPECT_EQ(received[1], SIGUSR2);
    EXPECT_EQ(received[2], SIGUSR1);
    EXPECT_EQ(offLoopThread, 0);
}

TEST_F(MainLoopTest, ErrorsAreReportedThroughTheHookAndTheLoopGoesOn)
{
    bool after = false;
    loop->Post([] { throw std::runtime_error("unit failed"); });
    loop->PostDelayed(milliseconds(0), [] { throw 42; });
    loop->Post([&] { loop->PostDelayed(milliseconds(1), [&] { after = true; }); });
    loop->Post([&] { loop->PostDelayed(milliseconds(5), [&] { loop->Stop(); }); });
    loop->Run();
    EXPECT_TRUE(after);

    // Misuse from the wrong thread is refused and reported, not run.
    EXPECT_FALSE(loop->RunUntil([] { return true; }));
    loop->WatchSignals({0}, [](int) {});

    const std::vector<std::string> reported = Errors();
    EXPECT_EQ(reported.size(), 4u);
    for (const char* expected : {"unit failed", "unknown exception", "RunUntil", "WatchSignals"})
    {
        EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                                [expected](const std::string& line)
                                { return line.find(expected) != std::string::npos; }),
                  1)
            << expected;
    }
}

}  // namespace
