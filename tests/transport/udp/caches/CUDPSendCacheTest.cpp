// The send cache of numbered datagrams: release on acknowledgement in serial
// order with the limit crossing, handlers posted after removal, lookups.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/caches/CUDPSendCache.h"

namespace
{

using klasiolib::CUDPSendCache;
using klasiolib::UdpCmdBufferPtr;

// A buffer whose stream holds `size` bytes (a frame of size − 5 payload).
UdpCmdBufferPtr BufferOfSize(std::size_t size)
{
    const std::string payload(size - 5, 'p');
    return std::make_shared<klasiolib::UdpCmdBufferPlc>(klhelper::CCommand(
        klhelper::CMD_DATA_STREAM, payload.data(), static_cast<std::uint32_t>(payload.size())));
}

TEST(CUDPSendCacheTest, AcknowledgingReportsOnlyTheFallFromOverTheLimitToWithin)
{
    CUDPSendCache empty;
    EXPECT_FALSE(empty.Acknowledge(5));
    EXPECT_EQ(empty.GetCachedBytes(), 0u);

    struct Case
    {
        std::size_t first;
        bool fellWithin;
    };
    // 50,000 bytes: the first entry's release leaves 40,960 or 40,961.
    for (const Case c : {Case{9040, true}, Case{9039, false}})
    {
        SCOPED_TRACE(c.first);
        CUDPSendCache cache;
        cache.Add(1, BufferOfSize(c.first));
        cache.Add(2, BufferOfSize(32773));
        cache.Add(3, BufferOfSize(50000 - c.first - 32773));
        EXPECT_EQ(cache.GetCachedBytes(), 50000u);
        EXPECT_TRUE(cache.IsOverLimit());
        EXPECT_FALSE(cache.Acknowledge(0));  // before every entry
        EXPECT_EQ(cache.Acknowledge(1), c.fellWithin);
        EXPECT_EQ(cache.IsOverLimit(), !c.fellWithin);
        EXPECT_EQ(cache.Acknowledge(2), !c.fellWithin);
        EXPECT_FALSE(cache.Acknowledge(2));
        EXPECT_EQ(cache.GetEntryCount(), 1u);
    }
}

TEST(CUDPSendCacheTest, ReleaseFollowsSerialOrderAcrossTheWrap)
{
    CUDPSendCache cache;
    for (std::uint32_t number : {0u, 1u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        cache.Add(number, BufferOfSize(10));
    }
    cache.Acknowledge(0xFFFFFFFFu);
    EXPECT_EQ(cache.GetEntryCount(), 2u);
    EXPECT_NO_THROW(cache.Get(0));
    EXPECT_NO_THROW(cache.Get(1));
    EXPECT_EQ(cache.GetCachedBytes(), 20u);
    const auto range = cache.GetRange(0xFFFFFFF0u, 0);
    ASSERT_EQ(range.size(), 1u);
    EXPECT_EQ(range[0].first, 0u);
}

TEST(CUDPSendCacheTest, AMissingNumberThrowsWithItsCodeAndText)
{
    CUDPSendCache cache;
    cache.Add(3, BufferOfSize(10));
    try
    {
        cache.Get(4);
        FAIL() << "no exception";
    }
    catch (const klasiolib::CUDPSendCacheException& e)
    {
        EXPECT_STREQ(e.what(), "PLC - packet 4 not available");
        EXPECT_EQ(e.GetCode(), 6);
    }
}

TEST(CUDPSendCacheTest, AcknowledgementHandlersArePostedOnceAfterRemovalOutsideTheLock)
{
    kltest::HandlerCounter counter;
    CUDPSendCache cache;
    std::atomic<int> entriesSeenByHandler{-1};
    auto first = BufferOfSize(10);
    auto silent = BufferOfSize(10);
    auto third = BufferOfSize(10);
    const auto ackFirst = counter.Make("first");
    first->SetHandlers(nullptr,
                       [&, ackFirst](const boost::system::error_code& error)
                       {
                           // Coming back into the cache must not deadlock.
                           entriesSeenByHandler = static_cast<int>(cache.GetEntryCount());
                           ackFirst(error);
                       });
    third->SetHandlers(nullptr, counter.Make("third"));
    cache.Add(1, first);
    cache.Add(2, silent);
    cache.Add(3, third);
    cache.Acknowledge(2);
    ASSERT_TRUE(counter.WaitFor("first"));
    EXPECT_EQ(entriesSeenByHandler, 1);
    EXPECT_FALSE(counter.Error("first"));
    EXPECT_FALSE(first->GetAckHandler());
    cache.Acknowledge(3);
    ASSERT_TRUE(counter.WaitForAll());
    kltest::WaitForIOWorker();
    counter.Verify();
}

TEST(CUDPSendCacheTest, ACopySharesTheEntriesAndHandlersAreCollectedOnceInOrder)
{
    CUDPSendCache cache;
    int calls = 0;
    auto a = BufferOfSize(10);
    auto b = BufferOfSize(12);
    a->SetHandlers([&](const boost::system::error_code&) { calls += 1; },
                   [&](const boost::system::error_code&) { calls += 10; });
    b->SetHandlers(nullptr, [&](const boost::system::error_code&) { calls += 100; });
    cache.Add(7, b);
    cache.Add(6, a);
    CUDPSendCache copy(cache);
    EXPECT_EQ(copy.GetCachedBytes(), 22u);
    EXPECT_EQ(copy.Get(6), a);

    auto [completions, acks] = copy.CollectHandlers();
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_EQ(acks.size(), 2u);
    acks[0](boost::system::error_code());
    EXPECT_EQ(calls, 10);  // a's first: packet order
    // The buffers are shared: the original has nothing left to collect.
    auto [none, noAcks] = cache.CollectHandlers();
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(noAcks.empty());
}

}  // namespace
