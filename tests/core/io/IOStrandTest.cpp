// A strand's deferred handler: the continuation of the handler that defers
// it, never run beside it by another thread of the service, and posted like
// any other handler from a thread outside the service. A second handle on a
// strand: one order and never two at once through both.
#include "core/io/IOStrand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;

// An I/O service run by two threads until the fixture goes.
struct TwoThreadService
{
    TwoThreadService()
    {
        for (int n = 0; n < 2; ++n)
        {
            threads.emplace_back([this] { service.run(); });
        }
    }
    ~TwoThreadService()
    {
        work.reset();
        for (auto& thread : threads)
        {
            thread.join();
        }
    }

    boost::asio::io_context service;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        service.get_executor()};
    std::vector<std::thread> threads;
};

// Deferred from a handler to another strand while the service's second
// thread is idle: a post would have that thread run it at once; a deferred
// handler waits until the deferring one returned.
TEST(IOStrandTest, AHandlerDeferredFromAHandlerRunsOnlyOnceThatOneReturned)
{
    // Before the service, so that its threads are joined while these live.
    std::atomic<bool> returned{false};
    std::promise<bool> ranAfterReturn;
    TwoThreadService threads;
    IOStrand first(threads.service);
    IOStrand second(threads.service);
    first.Post(
        [&]
        {
            second.Defer([&] { ranAfterReturn.set_value(returned.load()); });
            // Time for the idle thread to take it, were it posted.
            std::this_thread::sleep_for(50ms);
            returned = true;
        });
    auto result = ranAfterReturn.get_future();
    ASSERT_EQ(std::future_status::ready, result.wait_for(10s));
    EXPECT_TRUE(result.get());
}

TEST(IOStrandTest, AHandlerDeferredFromOutsideTheServiceRunsAsAPostedOne)
{
    std::promise<bool> ran;
    TwoThreadService threads;
    IOStrand strand(threads.service);
    strand.Defer([&] { ran.set_value(strand.RunningInThisThread()); });
    auto result = ran.get_future();
    ASSERT_EQ(std::future_status::ready, result.wait_for(10s));
    EXPECT_TRUE(result.get());
}

// Handlers posted through a strand and a handle sharing it, in turn, on a
// service of two threads: they run one at a time, in the order posted, each
// inside both handles' strand; the handle outlives the strand it shares.
TEST(IOStrandTest, AHandleSharingAStrandKeepsItsOrderAndNeverRunsBesideIt)
{
    constexpr int kHandlers = 200;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> outside{false};
    std::vector<int> order;
    std::promise<void> done;
    TwoThreadService threads;
    auto original = std::make_unique<IOStrand>(threads.service);
    const std::unique_ptr<IOStrand> sharing = IOStrand::SharingWith(*original);
    for (int n = 0; n < kHandlers; ++n)
    {
        IOStrand& through = n % 2 == 0 ? *original : *sharing;
        through.Post(
            [&, n, sharingHandle = sharing.get()]
            {
                overlapped = overlapped || running.fetch_add(1) != 0;
                outside = outside || !sharingHandle->RunningInThisThread();
                order.push_back(n);
                std::this_thread::sleep_for(10us);
                running.fetch_sub(1);
            });
    }
    original.reset();
    sharing->Post([&] { done.set_value(); });
    ASSERT_EQ(std::future_status::ready, done.get_future().wait_for(10s));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(outside);
    ASSERT_EQ(static_cast<std::size_t>(kHandlers), order.size());
    for (int n = 0; n < kHandlers; ++n)
    {
        EXPECT_EQ(n, order[static_cast<std::size_t>(n)]);
    }
}

}  // namespace
}  // namespace klhelper
