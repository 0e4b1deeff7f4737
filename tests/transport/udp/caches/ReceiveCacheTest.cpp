// Receive caches: strict per-stream order by order number, priority between
// streams, data-stream restart points, tolerant groups and their ageing out,
// and the byte bounds of a blocked stream.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/wire/CCmdDataStream.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "transport/udp/buffers/UdpCmdBufferPlc.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"
#include "transport/udp/caches/CReceiveCacheManager.h"
#include "transport/udp/caches/CSpecificBehaviorDataStream.h"
#include "transport/udp/caches/CUDPReceiveCache.h"

namespace
{

using klasiolib::UdpCmdBufferPtr;
using Bytes = std::vector<std::uint8_t>;

// A numbered receive buffer holding `held` after a header with `flags`.
UdpCmdBufferPtr Received(std::uint8_t flags, const Bytes& held)
{
    auto buffer = std::make_shared<klasiolib::UdpCmdBufferPlc>();
    const auto parts = buffer->GetReceiveBuffers(klasiolib::kUdpReceivePayload);
    parts.parts[0].data[10] = flags;
    if (!held.empty())
    {
        std::memcpy(parts.parts[1].data, held.data(), held.size());
    }
    buffer->CommitReceived(11 + held.size());
    return buffer;
}

UdpCmdBufferPtr Protected(std::uint32_t counter)
{
    Bytes held{0x17, 0x24, klhelper::CMD_UDP_PROTECTEDCCOMMAND, 9, 0, 0, 0, 0, 0,
               0x17, 0x24, klhelper::CMD_MEETING_CONTROL,       0, 0};
    klasiolib::WriteU32LE(held.data() + 5, counter);
    return Received(0x0b, held);
}

UdpCmdBufferPtr DataStream(std::uint32_t stream, std::uint32_t packet, std::uint8_t headerFlags = 0,
                           std::uint8_t datagramFlags = 0x0b, std::size_t extra = 0)
{
    Bytes held(5 + 12 + extra, 0);
    held[0] = 0x17;
    held[1] = 0x24;
    held[2] = klhelper::CMD_DATA_STREAM;
    klasiolib::WriteU16LE(held.data() + 3, static_cast<std::uint16_t>(12 + extra));
    held[5 + 2] = headerFlags;
    klasiolib::WriteU32LE(held.data() + 5 + 4, packet);
    klasiolib::WriteU32LE(held.data() + 5 + 8, stream);
    return Received(datagramFlags, held);
}

std::uint32_t PacketOf(const UdpCmdBufferPtr& buffer)
{
    return klasiolib::CSpecificBehaviorDataStream::PacketID(*buffer);
}

class ReceiveCacheTest : public ::testing::Test
{
protected:
    // Hands the buffer to its cache as the loss control does, then drains
    // what became ready; answers the packet IDs handed on, in order.
    std::vector<std::uint32_t> Deliver(const UdpCmdBufferPtr& buffer, bool inOrder = false)
    {
        std::vector<std::uint32_t> out;
        if (auto first = manager->GetCache(*buffer)->DeliverOrCache(buffer, inOrder))
        {
            out.push_back(Order(first));
        }
        while (auto ready = manager->FindReady())
        {
            out.push_back(Order(ready->TakeNext()));
        }
        return out;
    }

    static std::uint32_t Order(const UdpCmdBufferPtr& buffer)
    {
        if (buffer->GetCCmdType() == klhelper::CMD_DATA_STREAM)
        {
            return PacketOf(buffer);
        }
        // A protected command handed on has lost its wrapper: the inner
        // meeting-control frame is left; mark it by its type.
        return 1000u + buffer->GetCCmdType();
    }

    std::shared_ptr<klasiolib::CReceiveCacheManager> manager =
        std::make_shared<klasiolib::CReceiveCacheManager>();
};

using V = std::vector<std::uint32_t>;

TEST_F(ReceiveCacheTest, StrictCacheHandsOnByOrderNumberAndDropsRepeats)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    EXPECT_EQ(Deliver(DataStream(7, 1), true), V{1});
    EXPECT_EQ(Deliver(DataStream(7, 3)), V{});
    EXPECT_EQ(Deliver(DataStream(7, 4)), V{});
    EXPECT_EQ(Deliver(DataStream(7, 2)), (V{2, 3, 4}));
    EXPECT_EQ(Deliver(DataStream(7, 2)), V{});
    EXPECT_TRUE(log.WaitForLine("PLC - DeliverOrCache: localID=2, lastDelivered=4"));
    const auto cache = manager->GetCache(*DataStream(7, 9));
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(cache->GetCachedBytes(), 0u);
}

TEST_F(ReceiveCacheTest, AStreamsFirstDatagramPassesOnlyWithTheInOrderHint)
{
    EXPECT_EQ(Deliver(DataStream(1, 500), true), V{500});
    EXPECT_EQ(Deliver(DataStream(2, 500), false), V{});
    EXPECT_EQ(manager->GetCache(*DataStream(2, 0))->GetEntryCount(), 1u);
}

TEST_F(ReceiveCacheTest, StreamsAreOrderedApartAndWrapAroundThe32BitNumber)
{
    EXPECT_EQ(Deliver(DataStream(1, 0xFFFFFFFEu), true), V{0xFFFFFFFEu});
    EXPECT_EQ(Deliver(DataStream(2, 10), true), V{10});
    EXPECT_EQ(Deliver(DataStream(1, 0)), V{});
    EXPECT_EQ(Deliver(DataStream(2, 11)), V{11});
    EXPECT_EQ(Deliver(DataStream(1, 0xFFFFFFFFu)), (V{0xFFFFFFFFu, 0}));
}

TEST_F(ReceiveCacheTest, ACachedProtectedCommandHoldsBackDataStreamsEvenInOrder)
{
    EXPECT_EQ(Deliver(Protected(1), true), V{1057});
    EXPECT_EQ(Deliver(Protected(3)), V{});  // 2 is missing
    EXPECT_EQ(manager->GetHighestPendingPriority(), 1);
    EXPECT_EQ(Deliver(DataStream(5, 1), true), V{});
    EXPECT_EQ(Deliver(DataStream(5, 2)), V{});
    // The missing command releases its stream and then the data stream.
    EXPECT_EQ(Deliver(Protected(2)), (V{1057, 1057, 1, 2}));
    EXPECT_EQ(manager->GetHighestPendingPriority(), 0);
}

TEST_F(ReceiveCacheTest, AProtectedCommandIsUnwrappedWhenHandedOn)
{
    const auto buffer = Protected(1);
    const auto out = manager->GetCache(*buffer)->DeliverOrCache(buffer, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetStreamBuf().Size(), 5u);
    EXPECT_EQ(out->GetStreamBuf().Data()[2], klhelper::CMD_MEETING_CONTROL);
}

TEST_F(ReceiveCacheTest, ARestartPointCachedAheadDropsWhatIsBeforeItAndGoesNext)
{
    EXPECT_EQ(Deliver(DataStream(3, 1), true), V{1});
    EXPECT_EQ(Deliver(DataStream(3, 3)), V{});
    EXPECT_EQ(Deliver(DataStream(3, 4)), V{});
    // 2 never comes; 6 with flag 0x04 restarts the stream at itself.
    EXPECT_EQ(Deliver(DataStream(3, 6, klasiolib::CSpecificBehaviorDataStream::kRestartWhenCached)),
              V{6});
    EXPECT_EQ(Deliver(DataStream(3, 7)), V{7});
    EXPECT_EQ(manager->GetHighestPendingPriority(), 0);
}

TEST_F(ReceiveCacheTest, ARestartPointOfTheFirstKindCachedAheadAlsoGoesNext)
{
    EXPECT_EQ(Deliver(DataStream(4, 1), true), V{1});
    EXPECT_EQ(Deliver(DataStream(4, 5)), V{});
    // 2 and 3 never come; 4 with flag 0x01 continues the stream from itself
    // and keeps what follows it.
    EXPECT_EQ(Deliver(DataStream(4, 4, klasiolib::CSpecificBehaviorDataStream::kRestartOnDelivery)),
              (V{4, 5}));
    const auto cache = manager->GetCache(*DataStream(4, 0));
    EXPECT_EQ(cache->GetLastDelivered(), 5u);
    EXPECT_EQ(cache->GetEntryCount(), 0u);
}

TEST_F(ReceiveCacheTest, TolerantCacheHandsOnCompleteGroupsOnly)
{
    // Unnumbered datagrams (0x04) of stream 9, group flags in the datagram.
    const auto packet = [](std::uint32_t id, std::uint8_t group)
    { return DataStream(9, id, 0, static_cast<std::uint8_t>(0x04 | group)); };
    EXPECT_EQ(Deliver(packet(12, 0x02)), V{});
    EXPECT_EQ(Deliver(packet(10, 0x01)), V{});
    EXPECT_EQ(Deliver(packet(11, 0x00)), (V{10, 11, 12}));
    EXPECT_EQ(Deliver(packet(20, 0x03)), V{20});
    EXPECT_EQ(Deliver(packet(30, 0x01)), V{});
    EXPECT_EQ(Deliver(packet(32, 0x02)), V{});
}

TEST_F(ReceiveCacheTest, TolerantCacheAgesOutIncompleteGroups)
{
    const auto first = DataStream(8, 1000, 0, 0x05);
    const auto cache = manager->GetCache(*first);
    EXPECT_EQ(Deliver(first), V{});
    for (std::uint32_t id = 1001; id < 1000 + 1024; ++id)
    {
        ASSERT_EQ(Deliver(DataStream(8, id, 0, 0x04)), V{});
    }
    EXPECT_EQ(cache->GetEntryCount(), 1024u);
    EXPECT_EQ(Deliver(DataStream(8, 1000 + 1024, 0, 0x04)), V{});
    // 1025 entries: those up to and including 1000 + 512 are gone.
    EXPECT_EQ(cache->GetEntryCount(), 1025u - 513u);
    // The start at 1000 aged out with them: an end closes nothing.
    EXPECT_EQ(Deliver(DataStream(8, 1000 + 1025, 0, 0x06)), V{});
}

TEST_F(ReceiveCacheTest, ABlockedStreamIsLoggedAbove2MiBAndOverItsLimitAbove16MiB)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    EXPECT_EQ(Deliver(DataStream(6, 1), true), V{1});
    const std::size_t payload = 30000;
    std::uint32_t id = 3;
    while (!manager->IsOverLimit())
    {
        ASSERT_EQ(Deliver(DataStream(6, id++, 0, 0x0b, payload)), V{});
        ASSERT_LT(id, 1000u);
    }
    const auto cache = manager->GetCache(*DataStream(6, 0));
    EXPECT_GT(cache->GetCachedBytes(), klasiolib::CUDPReceiveCache::kEndingCacheBytes);
    EXPECT_LE(cache->GetCachedBytes(),
              klasiolib::CUDPReceiveCache::kEndingCacheBytes + payload + 17);
    EXPECT_TRUE(log.WaitForLine("CUDPReceiveCache::Add(): (1|"));
    // The missing datagram releases all of it.
    const auto released = Deliver(DataStream(6, 2));
    EXPECT_EQ(released.size(), id - 2);
    EXPECT_FALSE(manager->IsOverLimit());
}

TEST_F(ReceiveCacheTest, ADataStreamDatagramTooShortForItsHeaderIsRefused)
{
    Bytes held{0x17, 0x24, klhelper::CMD_DATA_STREAM, 4, 0, 1, 2, 3, 4};
    EXPECT_THROW(manager->GetCache(*Received(0x0b, held)), klhelper::CCmdDataStreamException);
    EXPECT_EQ(klasiolib::CReceiveCacheManager::GetStreamKey(*Protected(1)), -1);
    EXPECT_EQ(klasiolib::CReceiveCacheManager::GetStreamKey(*DataStream(77, 1)), 77);
    EXPECT_EQ(klasiolib::CReceiveCacheManager::GetStreamKey(*Received(0x0b, {})), 0);
}

}  // namespace
