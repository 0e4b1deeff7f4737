/*
 * States what a MainLoop must do as a type-parameterized googletest suite, for which a kind only
 * supplies a static Create(). A test gets a fresh loop from the fixture, queues units before or
 * during the run, and calls Run() on its own thread, which thereby becomes the loop thread. That
 * is why plain locals can record results: the units write them on that thread and the checks read
 * them once Run() has returned. Helper threads only post, stop or signal, and are joined before
 * the test body ends.
 */
#pragma once

// The contract of every main loop (platform/application/loop/MainLoop.h),
// one typed suite that each loop's test binary instantiates with its kind.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/loop/MainLoop.h"

namespace klplatformtest
{

using klplatform::MainLoop;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A loop of its own per test, made by the kind's factory (`Kind::Create()`),
// with the errors it reports collected.
template <typename Kind>
class MainLoopContractTest : public ::testing::Test
{
protected:
    MainLoopContractTest() : loop(Kind::Create())
    {
        // The hook takes the lock because Errors() copies the same list, and a loop may report
        // from a thread other than the one that reads.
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
        // Waiting for IsRunning() keeps the stop from arriving before Run() has begun. When this
        // is called from a unit of a running loop, that wait ends at once and only the delay
        // counts. The thread uses the fixture, so the caller must join it before the test ends.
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

// The fixture's base depends on the type parameter, so the tests reach its members through this->,
// without which the names would not be found.
TYPED_TEST_SUITE_P(MainLoopContractTest);

TYPED_TEST_P(MainLoopContractTest, WorkFromSeveralThreadsRunsOnTheLoopThreadInQueueingOrder)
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
                            // The ticket is taken when the lambda is created, on the posting
                            // thread. Without the common lock a thread could take ticket 7, be
                            // overtaken by the Post of ticket 8, and make a correct loop look out
                            // of order.
                            std::lock_guard<std::mutex> lock(postMutex);
                            this->loop->Post(
                                [&, ticket = nextTicket++]
                                {
                                    offLoopThread += this->loop->IsLoopThread() ? 0 : 1;
                                    // This vector has no lock of its own: the units run one after
                                    // another on the loop thread, and the test reads it after
                                    // Run().
                                    ran.push_back(ticket);
                                });
                        }
                    });
            }
            for (std::thread& thread : threads)
            {
                thread.join();
            }
            // Posted after all posters are joined, the stop lies behind all 4 * 250 = 1000 units.
            // An earlier stop would drop the units still queued and the size check would fail.
            this->loop->Post([&] { this->loop->Stop(5); });
        });

    EXPECT_EQ(this->loop->Run(), 5);
    poster.join();
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kEach));
    for (std::size_t i = 0; i < ran.size(); ++i)
    {
        ASSERT_EQ(ran[i], static_cast<int>(i)) << "position " << i;
    }
    EXPECT_EQ(offLoopThread, 0);
    EXPECT_FALSE(this->loop->IsRunning());
    EXPECT_TRUE(this->Errors().empty());
}

TYPED_TEST_P(MainLoopContractTest, PostOnTheLoopThreadRunsAfterWorkAlreadyQueued)
{
    std::vector<std::string> order;
    this->loop->Post(
        [&]
        {
            order.push_back("first begins");
            this->loop->Post([&] { order.push_back("posted by first"); });
            order.push_back("first ends");
        });
    this->loop->Post([&] { order.push_back("second"); });
    // The stop is posted from within a unit so that it lands last. The queue starts as first,
    // second, this unit; first appends "posted by first", and then this unit appends the stop
    // behind it. Stopping directly here would drop "posted by first".
    this->loop->Post([&] { this->loop->Post([&] { this->loop->Stop(); }); });

    // Before Run() no thread counts as the loop thread, not even the one that set the loop up.
    EXPECT_FALSE(this->loop->IsLoopThread());
    this->loop->Run();
    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "first ends", "second",
                                               "posted by first"}));
}

TYPED_TEST_P(MainLoopContractTest, DelayedWorkRunsNoEarlierThanAsked)
{
    const std::vector<milliseconds> delays{milliseconds(-5), milliseconds(0), milliseconds(15),
                                           milliseconds(40)};
    // -1 marks work that has not run; a steady clock never yields a negative wait, so the mark
    // cannot be mistaken for a result.
    std::vector<milliseconds> waited(delays.size(), milliseconds(-1));
    int pending = static_cast<int>(delays.size());
    bool inline_ = false;

    this->loop->Post(
        [&]
        {
            for (std::size_t i = 0; i < delays.size(); ++i)
            {
                const Clock::time_point asked = Clock::now();
                this->loop->PostDelayed(
                    delays[i],
                    [&, i, asked]
                    {
                        // The cast cuts off fractions, so a wait of 14.9 ms counts as 14 and fails
                        // the check for 15.
                        waited[i] = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
                        if (--pending == 0)
                        {
                            this->loop->Stop();
                        }
                    });
                // Looked at right after PostDelayed returns: a wait already filled in means the
                // work ran inside the call. The delays of -5 and 0 are the ones that could tempt a
                // loop to do so.
                inline_ = inline_ || waited[i] != milliseconds(-1);
            }
        });
    this->loop->Run();

    EXPECT_FALSE(inline_) << "delayed work ran inside PostDelayed";
    for (std::size_t i = 0; i < delays.size(); ++i)
    {
        // A negative delay counts as zero, so for -5 the bound is 0 and for 40 it is 40.
        EXPECT_GE(waited[i], std::max(delays[i], milliseconds(0))) << "delay " << delays[i].count();
    }
}

TYPED_TEST_P(MainLoopContractTest, RunUntilServesWorkPostedFromAnotherThread)
{
    bool answered = false;
    bool result = false;
    std::vector<std::string> order;
    std::thread other;
    this->loop->Post(
        [&]
        {
            // The thread starts inside a unit that then blocks in RunUntil, so its posts can be
            // served only by the nested run. The first post comes before the one that sets the
            // flag, which fixes the expected order.
            other = std::thread(
                [&]
                {
                    this->loop->Post([&] { order.push_back("from other thread"); });
                    this->loop->Post([&] { answered = true; });
                });
            result = this->loop->RunUntil([&] { return answered; });
            order.push_back("dialog returned");
            this->loop->Stop();
        });
    this->loop->Run();
    other.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(order, (std::vector<std::string>{"from other thread", "dialog returned"}));
}

// Work posted by a unit just before it starts a modal run is served inside
// that run, and so is work another thread posts after it.
TYPED_TEST_P(MainLoopContractTest, RunUntilServesWorkPostedByTheUnitThatStartsIt)
{
    std::vector<std::string> order;
    bool result = false;
    std::thread other;
    // If the nested run never served the unit queued before it, nothing else would end the test.
    // This stop then makes Run() return 1 instead of 0, a failure rather than a hang; on success
    // it is dropped with the rest of the queue.
    this->loop->PostDelayed(milliseconds(20000), [&] { this->loop->Stop(1); });  // watchdog
    this->loop->Post(
        [&]
        {
            bool answered = false;
            this->loop->Post(
                [&]
                {
                    order.push_back("posted before the run");
                    other = std::thread([&] { this->loop->Post([&] { answered = true; }); });
                });
            result = this->loop->RunUntil([&] { return answered; });
            order.push_back("dialog returned");
            this->loop->Stop();
        });
    EXPECT_EQ(this->loop->Run(), 0);
    // The thread is started by the unit the nested run should serve. If the watchdog ended the run
    // first, there is no thread, and join() on an empty one would throw.
    if (other.joinable())
    {
        other.join();
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(order, (std::vector<std::string>{"posted before the run", "dialog returned"}));
}

TYPED_TEST_P(MainLoopContractTest, StopFromAnotherThreadEndsRunAndANestedRun)
{
    std::thread stopper = this->StopLater(milliseconds(10), 9);
    EXPECT_EQ(this->loop->Run(), 9);
    stopper.join();

    // A stop during a modal run ends it without done() and ends Run() too.
    bool nestedResult = true;
    this->loop->Post(
        [&]
        {
            // The first thread has been joined, so the variable can take a new one; assigning over
            // a joinable std::thread ends the process.
            stopper = this->StopLater(milliseconds(10), 4);
            nestedResult = this->loop->RunUntil([] { return false; });
        });
    EXPECT_EQ(this->loop->Run(), 4);
    stopper.join();
    EXPECT_FALSE(nestedResult);
}

// What is still queued when a run ends (queued before the stop took effect or
// between the stop and the end of Run) is dropped, its captures released;
// work posted after Run returned waits for the next Run.
TYPED_TEST_P(MainLoopContractTest, WorkStillQueuedWhenTheRunEndsIsDroppedAndLaterWorkWaits)
{
    // The queued lambdas hold copies of this pointer and the test gives up its own before Run(),
    // so the weak pointer expires only once every one of those lambdas has been destroyed.
    auto capture = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = capture;
    int ranAfterStop = 0;
    this->loop->Post(
        [&, capture]
        {
            this->loop->Stop(3);
            this->loop->Post([&, capture] { ++ranAfterStop; });
            this->loop->PostDelayed(milliseconds(0), [&, capture] { ++ranAfterStop; });
        });
    // Delayed work that is far from due must be dropped as well, not only what is ready to run
    // when the loop stops.
    this->loop->PostDelayed(milliseconds(60000), [&, capture] { ++ranAfterStop; });
    capture.reset();

    EXPECT_EQ(this->loop->Run(), 3);
    EXPECT_TRUE(watch.expired()) << "dropped work still holds its captures";

    bool ranNext = false;
    this->loop->Post(
        [&]
        {
            ranNext = true;
            this->loop->Stop();
        });
    // The second run returns 0, so the code 3 of the earlier stop does not carry over. The counter
    // is checked only after this run, where dropped work that was still queued could have shown
    // up.
    EXPECT_EQ(this->loop->Run(), 0);
    EXPECT_TRUE(ranNext);
    EXPECT_EQ(ranAfterStop, 0);
}

TYPED_TEST_P(MainLoopContractTest, SignalsReachTheHandlerOnTheLoopThread)
{
    std::vector<int> received;
    int offLoopThread = 0;
    this->loop->WatchSignals({SIGUSR1, SIGUSR2},
                             [&](int signal)
                             {
                                 offLoopThread += this->loop->IsLoopThread() ? 0 : 1;
                                 received.push_back(signal);
                                 if (received.size() == 3)
                                 {
                                     this->loop->Stop();
                                 }
                             });
    // raise() on the loop thread twice (the handler stays installed), then
    // kill() from another thread.
    std::thread killer;
    this->loop->Post(
        [&]
        {
            // A blocked standard signal is kept pending only once. A loop that merely collected
            // signals that way would see one SIGUSR2 for these two calls, never count to three,
            // and never stop.
            raise(SIGUSR2);
            raise(SIGUSR2);
            // kill() addresses the whole process, so the system may pick any thread that does not
            // block the signal; the handler must still run on the loop thread.
            killer = std::thread([] { kill(getpid(), SIGUSR1); });
        });
    this->loop->Run();
    killer.join();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], SIGUSR2);
    EXPECT_EQ(received[1], SIGUSR2);
    EXPECT_EQ(received[2], SIGUSR1);
    EXPECT_EQ(offLoopThread, 0);
}

TYPED_TEST_P(MainLoopContractTest, ErrorsAreReportedThroughTheHookAndTheLoopGoesOn)
{
    bool after = false;
    this->loop->Post([] { throw std::runtime_error("unit failed"); });
    // An int is no std::exception and has no message, so the loop must report it with a text of
    // its own, "unknown exception".
    this->loop->PostDelayed(milliseconds(0), [] { throw 42; });
    // Both delays are requested from inside units queued behind the first failing one. The flag is
    // set after 1 ms and the stop comes after 5 ms, so the flag shows that the loop outlived the
    // errors.
    this->loop->Post([&] { this->loop->PostDelayed(milliseconds(1), [&] { after = true; }); });
    this->loop->Post([&]
                     { this->loop->PostDelayed(milliseconds(5), [&] { this->loop->Stop(); }); });
    this->loop->Run();
    EXPECT_TRUE(after);

    // Misuse from the wrong thread is refused and reported, not run.
    EXPECT_FALSE(this->loop->RunUntil([] { return true; }));
    // Run() has returned, so the test's thread is no longer the loop thread and the call must be
    // refused.
    this->loop->WatchSignals({0}, [](int) {});

    const std::vector<std::string> reported = this->Errors();
    EXPECT_EQ(reported.size(), 4u);
    for (const char* expected : {"unit failed", "unknown exception", "RunUntil", "WatchSignals"})
    {
        // Four reports in all and one match per text means that each failure is reported once,
        // neither lost nor doubled.
        EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                                [expected](const std::string& line)
                                { return line.find(expected) != std::string::npos; }),
                  1)
            << expected;
    }
}

TYPED_TEST_P(MainLoopContractTest, ObserversRunInOrderOnceTheQueueIsEmptyAsATurnOfTheirOwn)
{
    std::vector<std::string> order;
    // The first observer captures this variable by reference and so sees the id assigned further
    // down, after all three are registered. Observer 3 is added last because it must still be
    // waiting for its turn in the pass when it is removed.
    MainLoop::ObserverId removed = 0;
    const MainLoop::ObserverId first = this->loop->AddBeforeWaitObserver(
        [&]
        {
            order.push_back("observer 1");
            // Removed during the pass: not called from then on.
            this->loop->RemoveBeforeWaitObserver(removed);
        });
    this->loop->AddBeforeWaitObserver(
        [&]
        {
            order.push_back("observer 2");
            this->loop->Stop();
        });
    removed = this->loop->AddBeforeWaitObserver([&] { order.push_back("observer 3"); });
    EXPECT_NE(first, 0u);
    this->loop->Post([&] { order.push_back("a"); });
    this->loop->Post([&] { order.push_back("b"); });

    this->loop->Run();
    // One pass, after the last queued unit, never between two units.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "observer 1", "observer 2"}));
}

TYPED_TEST_P(MainLoopContractTest, ObserversGetATurnInEveryRoundOfAQueueThatNeverEmpties)
{
    // Each unit queues the next, as a stream of pictures and commands keeps
    // a busy main thread's queue from emptying.
    constexpr int kUnitsAtMost = 200;
    int units = 0;
    std::vector<int> unitsAtPass;
    // The function refers to itself by reference to queue its next round, so it has to stay alive
    // until Run() has returned.
    std::function<void()> unit;
    unit = [&]
    {
        ++units;
        // The cap ends the test if observers are starved: the loop stops at 200 units with fewer
        // than three passes noted, and the size check fails.
        if (units == kUnitsAtMost)
        {
            this->loop->Stop();
            return;
        }
        this->loop->Post(unit);
    };
    this->loop->AddBeforeWaitObserver(
        [&]
        {
            unitsAtPass.push_back(units);
            if (unitsAtPass.size() == 3)
            {
                this->loop->Stop();
            }
        });
    // Two units are queued and each queues one successor, so the queue never runs empty and a
    // round is two units long.
    this->loop->Post(unit);
    this->loop->Post(unit);

    this->loop->Run();
    ASSERT_EQ(unitsAtPass.size(), 3u) << units << " units ran";
    // A pass soon after the first round (the two units queued at the start),
    // then one after each later round of about as many; never two passes
    // without a unit between them.
    EXPECT_LE(unitsAtPass[0], 3);
    // Passes after 2, 4 and 6 units are fine. 2 and 2 fails as two passes without work between
    // them, and 2 and 6 fails because 6 is more than 2 + 3.
    for (std::size_t i = 1; i < unitsAtPass.size(); ++i)
    {
        EXPECT_GT(unitsAtPass[i], unitsAtPass[i - 1]);
        EXPECT_LE(unitsAtPass[i], unitsAtPass[i - 1] + 3);
    }
}

// googletest needs every TYPED_TEST_P of the suite in this list; a test that is defined but not
// listed makes it report an error and abort.
REGISTER_TYPED_TEST_SUITE_P(
    MainLoopContractTest, WorkFromSeveralThreadsRunsOnTheLoopThreadInQueueingOrder,
    PostOnTheLoopThreadRunsAfterWorkAlreadyQueued, DelayedWorkRunsNoEarlierThanAsked,
    RunUntilServesWorkPostedFromAnotherThread, RunUntilServesWorkPostedByTheUnitThatStartsIt,
    StopFromAnotherThreadEndsRunAndANestedRun,
    WorkStillQueuedWhenTheRunEndsIsDroppedAndLaterWorkWaits, SignalsReachTheHandlerOnTheLoopThread,
    ErrorsAreReportedThroughTheHookAndTheLoopGoesOn,
    ObserversRunInOrderOnceTheQueueIsEmptyAsATurnOfTheirOwn,
    ObserversGetATurnInEveryRoundOfAQueueThatNeverEmpties);

}  // namespace klplatformtest
