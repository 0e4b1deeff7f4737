/*
 * Runs pools of real threads and checks how they name their threads, outlive a throwing handler
 * and stop, mostly by reading the log lines a pool writes. The tests within this process start a
 * log capture before they create a pool, so that its first lines are caught too, and then post
 * handlers to the pool's io service. Letting the last reference go, or calling StopAll, starts the
 * stop, which shows as a "Stopped" line. The exit handlers can only be watched from outside, so
 * the last test runs a helper process and reads the log file it leaves.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace
{

using MultimediaPipeline::ThreadPool;

// Only queues the handler: boost::asio::post never runs it inside the call, so the caller goes on
// at once.
void Post(const std::shared_ptr<ThreadPool>& pool, std::function<void()> handler)
{
    boost::asio::post(*pool->GetIoService(), std::move(handler));
}

TEST(ThreadPoolTest, ThreadsAreNamedAfterThePoolAndStopWithoutTimeOut)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    auto pool = ThreadPool::Create(2, L"X");
    std::promise<void> ran;
    Post(pool, [&ran] { ran.set_value(); });
    // The wait is bounded so that a pool that runs nothing fails the test instead of hanging it.
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A thread that starts after its pool has gone runs nothing and logs no
    // name: wait for both before the pool goes.
    EXPECT_TRUE(log.WaitForLine("Thread: XThreadPool: Thread 0"));
    EXPECT_TRUE(log.WaitForLine("Thread: XThreadPool: Thread 1"));
    pool.reset();
    // The checks below read the log without waiting, so they rely on "Stopped" being written after
    // both "Ended" lines.
    ASSERT_TRUE(log.WaitForLine("XThreadPool:Stopped"));
    EXPECT_TRUE(log.Contains("XThreadPool:StopThreads"));
    EXPECT_EQ(log.CountContaining("XThreadPool:Ended"), 2u);
    EXPECT_FALSE(log.Contains("Thread not finished"));
}

TEST(ThreadPoolTest, AHandlerThatOutlastsTheLimitStopsTheServiceAndAbandonsTheQueue)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    // With a single thread the second handler can only queue behind the first, so it is still
    // waiting when the limit runs out.
    auto pool = ThreadPool::Create(1, L"Slow");
    std::promise<void> started;
    std::atomic<bool> abandonedRan{false};
    Post(pool,
         [&started]
         {
             started.set_value();
             // Four times the 100 ms that the log line below names, so the handler is still asleep
             // when the stop gives up on it.
             std::this_thread::sleep_for(std::chrono::milliseconds(400));
         });
    Post(pool, [&abandonedRan] { abandonedRan = true; });
    // The pool may go only once the handler runs; otherwise the stop could begin before the thread
    // has taken it up.
    started.get_future().wait();
    pool.reset();
    ASSERT_TRUE(log.WaitForLine("SlowThreadPool:Stopped"));
    EXPECT_TRUE(log.Contains("SlowThreadPool:Thread not finished after 100 ms"));
    EXPECT_FALSE(abandonedRan);
}

TEST(ThreadPoolTest, AThrowingHandlerIsLoggedAndItsThreadRunsOn)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    auto pool = ThreadPool::Create(1, L"T");
    // Each handler gives the id of the thread it runs on. Equal ids show that the exception did
    // not cost the pool its thread.
    std::promise<std::thread::id> first;
    std::promise<std::thread::id> after;
    Post(pool,
         [&first]
         {
             first.set_value(std::this_thread::get_id());
             throw std::runtime_error("handler fault");
         });
    Post(pool, [&after] { after.set_value(std::this_thread::get_id()); });
    auto afterFuture = after.get_future();
    ASSERT_EQ(afterFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(afterFuture.get(), first.get_future().get()) << "the one thread runs on";
    EXPECT_TRUE(log.WaitForLine("handler fault"));
    pool.reset();
    ASSERT_TRUE(log.WaitForLine("TThreadPool:Stopped"));
    EXPECT_FALSE(log.Contains("Thread not finished"));
    // One line for one thread: it ended at the stop, not at the exception before.
    EXPECT_EQ(log.CountContaining("TThreadPool:Ended"), 1u);
}

TEST(ThreadPoolTest, TheLastReferenceDroppedOnAPoolThreadStopsThePoolElsewhere)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    auto pool = ThreadPool::Create(2, L"Own");
    // Taken out beforehand because the order of a call's arguments is not fixed: the move into the
    // handler could empty the pointer before the service is read from it.
    auto service = pool->GetIoService();
    // The move leaves the test without a reference, so the pool is let go on one of its own
    // threads, and a thread cannot join itself.
    boost::asio::post(*service, [held = std::move(pool)]() mutable { held.reset(); });
    EXPECT_TRUE(log.WaitForLine("OwnThreadPool:Stopped"));
    EXPECT_FALSE(log.Contains("Thread not finished"));
}

TEST(ThreadPoolTest, StopAllEndsTheThreadsOfEveryLivingPoolAndLeavesLaterWorkUnrun)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    auto first = ThreadPool::Create(1, L"First");
    auto second = ThreadPool::Create(2, L"Second");
    // Both pools are still held here, and the checks below do not wait, so the threads must have
    // ended by the time this returns.
    ThreadPool::StopAll();
    EXPECT_TRUE(log.Contains("FirstThreadPool:Stopped"));
    EXPECT_TRUE(log.Contains("SecondThreadPool:Stopped"));
    EXPECT_EQ(log.CountContaining("SecondThreadPool:Ended"), 2u);
    std::atomic<bool> ran{false};
    // The io service still takes the handler, but no thread is left to run it.
    Post(first, [&ran] { ran = true; });
    first.reset();
    second.reset();
    EXPECT_FALSE(ran);
}

// A static that lets its pool go in the exit handlers, after main: the pool's
// thread and its stop still log, into the file, and nothing touches a logger
// that has gone (the sanitizers fail the helper's run otherwise).
TEST(ThreadPoolTest, APoolLetGoInTheExitHandlersStillLogs)
{
    const kltest::TempDir home;
    const kltest::ScopedEnvironment homeVariable("KL_HOME", home.Path());
    const kltest::ProcessResult run =
        kltest::RunProcess({KL_POOL_EXIT_LOGGER_PATH}, kltest::ErrorOutput::Capture);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // The user's log folder, or the machine's for root, both under the home.
    std::string path;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
    {
        if (entry.path().filename() ==
            klhelper::WStringToUtf8(klhelper::CLogging::kPrimaryFileName))
        {
            path = entry.path().string();
        }
    }
    // Without a log file the checks below would only report missing text, so stop here.
    ASSERT_FALSE(path.empty());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("pool thread: the process exits"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("ExitThreadPool:StopThreads"), std::string::npos) << text.str();
}

}  // namespace
