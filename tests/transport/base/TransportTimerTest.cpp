#include "transport/base/TransportTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

#include "core/io/IOStrand.h"
#include "tests/support/Polling.h"

namespace klasiolib
{
namespace
{

using namespace std::chrono_literals;

// A wait that expires while its strand is busy has its completion queued
// before the owner starts the timer again, cancels it or destroys it; the
// owner must then hear an abort, not a success that looks like the new wait.
TEST(TransportTimerTest, AWaitThatExpiredBehindABusyStrandIsAbortedByWhatFollows)
{
    enum class Then
    {
        Restart,
        Cancel,
        Destroy
    };
    for (const Then then : {Then::Restart, Then::Cancel, Then::Destroy})
    {
        SCOPED_TRACE(static_cast<int>(then));
        klhelper::IOStrand strand;
        auto timer = std::make_unique<TransportTimer>(strand);
        std::atomic<int> first{-1};
        std::atomic<bool> done{false};
        const auto followUp = [&]
        {
            if (then == Then::Restart)
            {
                timer->Start(1h, [](const boost::system::error_code&) {});
            }
            else if (then == Then::Cancel)
            {
                timer->Cancel();
            }
            else
            {
                timer.reset();
            }
            done = true;
        };
        strand.Post(
            [&]
            {
                timer->Start(0us, [&first](const boost::system::error_code& error)
                             { first = error == boost::asio::error::operation_aborted ? 1 : 0; });
                // The wait expires while this task holds the one I/O thread;
                // the follow-up is queued on the strand before the expiry is
                // seen, so the expired wait's completion lines up behind it.
                std::this_thread::sleep_for(20ms);
                strand.Post(followUp);
            });
        ASSERT_TRUE(kltest::WaitUntil([&] { return done && first != -1; }));
        EXPECT_EQ(first, 1) << "the expired wait must be reported as aborted";
        std::atomic<bool> released{false};
        strand.Post(
            [&timer, &released]
            {
                timer.reset();
                released = true;
            });
        ASSERT_TRUE(kltest::WaitUntil([&] { return released.load(); }));
    }
}

TEST(TransportTimerTest, AWaitThatIsLeftAloneCompletesWithSuccess)
{
    klhelper::IOStrand strand;
    TransportTimer timer(strand);
    std::atomic<int> result{-1};
    strand.Post(
        [&]
        {
            timer.Start(
                1ms, [&result](const boost::system::error_code& error) { result = error ? 1 : 0; });
        });
    ASSERT_TRUE(kltest::WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace klasiolib
