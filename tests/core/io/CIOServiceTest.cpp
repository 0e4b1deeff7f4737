/*
 * Exercises the process-wide I/O service: one io_context run by a single named worker, and what
 * becomes of its handlers at Shutdown, Destroy and process exit. Tests that leave the service
 * running share it in the test process. Scenarios that end it run in a child process, because
 * Instance gives null after Destroy and the other tests still need it. In a child, Require takes
 * the place of the gtest checks, and the parent judges by the exit code.
 */
#include "core/io/CIOService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/threads/RecurringTimer.h"
#include "tests/support/IOServiceShutdownAtExit.h"

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;

// gtest owns and deletes the environment. The variable exists so that the registration runs during
// static initialization, before any test starts.
[[maybe_unused]] ::testing::Environment* const g_shutdownAtExit =
    ::testing::AddGlobalTestEnvironment(new kltest::IOServiceShutdownAtExit);

// Runs `scenario` in a fresh child process; it passes by returning.
void RunInFreshProcess(void (*scenario)())
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style starts the test binary anew for the child, so the scenario gets a
    // service and worker of its own rather than a forked copy without the thread. std::exit runs
    // the static destructors, which ExitWithoutShutdown depends on.
    EXPECT_EXIT(
        {
            scenario();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A failed check inside a child process: the text shows in the parent's
// failure message.
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        std::cerr << "failed: " << what << std::endl;
        // _Exit skips static destructors and exit hooks, so a failed check ends the child at once,
        // even when it is made from a destructor during exit.
        std::_Exit(1);
    }
}

struct HandlerRun
{
    std::thread::id thread;
    std::wstring workerName;
};

// Posts a probe and blocks until it has run. With one worker taking handlers in order, its return
// also means that everything this thread posted earlier is done. Calling it on the worker would
// wait forever.
HandlerRun RunOnService(boost::asio::io_context& service)
{
    std::promise<HandlerRun> done;
    boost::asio::post(
        service,
        [&done] {
            done.set_value({std::this_thread::get_id(), CIOService::CurrentWorkerName()});
        });
    return done.get_future().get();
}

TEST(CIOServiceTest, HandlersRunInOrderOnTheOneNamedWorker)
{
    boost::asio::io_context* service = CIOService::Instance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(CIOService::Instance(), service);

    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 5; ++i)
    {
        boost::asio::post(*service,
                          [&order, &threads, i]
                          {
                              order.push_back(i);
                              threads.push_back(std::this_thread::get_id());
                          });
    }
    // Queued behind the five handlers, so both vectors are complete here and can be read without a
    // lock.
    const HandlerRun last = RunOnService(*service);

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (std::thread::id thread : threads)
    {
        EXPECT_EQ(thread, last.thread);
    }
    EXPECT_NE(last.thread, std::this_thread::get_id());
    EXPECT_EQ(last.workerName, L"IOServiceWorker_0_0");
    EXPECT_EQ(CIOService::CurrentWorkerName(), L"");
}

TEST(CIOServiceTest, ThrowingHandlerDoesNotStopLaterHandlers)
{
    boost::asio::io_context& service = *CIOService::Instance();
    const HandlerRun before = RunOnService(service);

    // An exception that leaves a handler comes out of io_context::run, so the worker has to catch
    // it, also one not derived from std::exception, and run again. The equal thread ids show that
    // the worker survived and was not replaced.
    boost::asio::post(service, [] { throw std::runtime_error("handler failure"); });
    boost::asio::post(service, [] { throw 42; });
    std::future<HandlerRun> after =
        std::async(std::launch::async, [&service] { return RunOnService(service); });

    ASSERT_EQ(after.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(after.get().thread, before.thread);
}

TEST(CIOServiceTest, ShutdownOnTheWorkerThreadIsRefused)
{
    // Shutdown waits for the worker, so on the worker it would wait for itself. A call that
    // returned normally would deliver an empty error code and fail the comparison instead of
    // leaving the future unset.
    std::promise<std::error_code> refused;
    boost::asio::post(*CIOService::Instance(),
                      [&refused]
                      {
                          try
                          {
                              CIOService::Shutdown();
                              refused.set_value({});
                          }
                          catch (const std::system_error& error)
                          {
                              refused.set_value(error.code());
                          }
                      });
    EXPECT_EQ(refused.get_future().get(),
              std::make_error_code(std::errc::resource_deadlock_would_occur));
    // The service is still running.
    RunOnService(*CIOService::Instance());
}

void ShutdownAndDestroyTwice()
{
    boost::asio::io_context* service = CIOService::Instance();
    std::atomic<bool> queuedHandlerRan{false};
    boost::asio::post(*service,
                      [&queuedHandlerRan]
                      {
                          std::this_thread::sleep_for(50ms);
                          queuedHandlerRan = true;
                      });

    const auto started = std::chrono::steady_clock::now();
    CIOService::Shutdown();
    // Pending handlers finish; an idle worker ends at once, far below the limit.
    Require(queuedHandlerRan, "a handler queued before Shutdown ran");
    Require(std::chrono::steady_clock::now() - started < 4s, "Shutdown did not wait for the limit");

    // The second call of each must neither throw nor hang, or the child would not exit with 0.
    CIOService::Shutdown();
    CIOService::Destroy();
    CIOService::Destroy();
    Require(CIOService::Instance() == nullptr, "Instance is null after Destroy");
}

TEST(CIOServiceTest, ShutdownThenDestroyTwiceIsSafeAndFinal)
{
    RunInFreshProcess(&ShutdownAndDestroyTwice);
}

void SlowHandlerAtShutdown()
{
    boost::asio::io_context& service = *CIOService::Instance();
    std::promise<void> slowStarted;
    std::atomic<bool> slowFinished{false};
    boost::asio::post(service,
                      [&]
                      {
                          slowStarted.set_value();
                          std::this_thread::sleep_for(600ms);
                          slowFinished = true;
                      });
    // After the reset the queued lambda holds the only strong reference, so tokenWatch expires
    // exactly when that handler object is destroyed, whether or not it ever ran.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> tokenWatch = token;
    std::atomic<bool> queuedRan{false};
    boost::asio::post(service, [&queuedRan, token] { queuedRan = true; });
    token.reset();
    // The slow handler must be running, not just queued, before the limit starts to count.
    slowStarted.get_future().wait();

    // The limit passes after 100 ms while the handler sleeps for 600 ms. The service is stopped,
    // so the queued handler never starts, but a running handler cannot be interrupted and is
    // waited for.
    CIOService::Shutdown(100ms);
    Require(slowFinished, "Shutdown returns only after the running handler finished");
    Require(!queuedRan, "the stopped service runs no further handler");
    Require(!tokenWatch.expired(), "the queued handler is kept until Destroy");

    CIOService::Destroy();
    Require(!queuedRan, "Destroy does not run queued handlers");
    Require(tokenWatch.expired(), "Destroy destroys queued handlers");
}

TEST(CIOServiceTest, HandlerOverTheStopLimitIsCutShortAfterItFinishes)
{
    RunInFreshProcess(&SlowHandlerAtShutdown);
}

// Made before the service, so it goes at exit after the service's own exit
// hook: by then the worker has run its last handler and been joined.
struct ExitWitness
{
    std::atomic<bool> handlerDone{false};
    ~ExitWitness()
    {
        Require(handlerDone, "the worker's handler ran before a static object made earlier went");
    }
};

void ExitWithoutShutdown()
{
    static ExitWitness witness;
    // A hang at exit ends the child with a signal instead of holding the test.
    alarm(20);
    // Nothing here waits for the handler: the scenario returns and std::exit begins while it most
    // likely still sleeps. Only a join during exit lets it set the flag before witness is
    // destroyed.
    boost::asio::post(*CIOService::Instance(),
                      []
                      {
                          std::this_thread::sleep_for(200ms);
                          witness.handlerDone = true;
                      });
}

TEST(CIOServiceTest, AnExitWithoutShutdownJoinsTheWorkerBeforeEarlierStaticObjectsGo)
{
    RunInFreshProcess(&ExitWithoutShutdown);
}

}  // namespace
}  // namespace klhelper
