// A late subscriber of a cached stream: the cache file's records, the replay
// block by block at the pace of the participant's sending, the switch to
// live packets without a gap or a repeat, and corrupt cache data.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "core/bytes/CStreamData.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/router/meeting/MeetingRouterFakes.h"
#include "transport/router/meeting/StreamCacheRecords.h"

namespace klasiolib
{
namespace cachedstreamreplaytest
{
using kltest::FakeMeetingControl;
using kltest::FakeStreamCache;
using kltest::Indices;
using kltest::kDataStreamType;
using kltest::NumberedPayloadCommand;
using kltest::WaitForIOWorker;
using kltest::WaitForTransport;

constexpr std::uint32_t kStream = 77;

void Route(DataStreamRouter& stream, std::uint32_t index, std::size_t size)
{
    DataStreamRouter::PacketHeader header;
    header.packetID = index;
    stream.HandleDataStreamPacket(NumberedPayloadCommand(kDataStreamType, index, size), header,
                                  nullptr, nullptr);
}

std::vector<std::uint32_t> Range(std::uint32_t count)
{
    std::vector<std::uint32_t> indices(count);
    std::iota(indices.begin(), indices.end(), 0u);
    return indices;
}

TEST(StreamCacheRecordsTest, CompleteRecordsAreTakenAndACutOneStaysForTheNextBlock)
{
    // Two records as the cache file holds them: type 107 with 3 bytes, type
    // 9 with none.
    const std::vector<std::uint8_t> file = {0x17, 0x24, 0x6B, 0x03, 0x00, 0xA1, 0xA2,
                                            0xA3, 0x17, 0x24, 0x09, 0x00, 0x00};
    for (std::size_t cut = 0; cut <= file.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        klhelper::CStreamData buffer(klhelper::CStreamData::ModePlain, 0);
        buffer.AddData(file.data(), static_cast<std::uint32_t>(cut), false);
        StreamCacheRecords::Block first = StreamCacheRecords::Take(buffer);
        EXPECT_FALSE(first.corrupt);
        const std::size_t expected = cut < 8 ? 0 : cut < 13 ? 1 : 2;
        ASSERT_EQ(expected, first.packets.size());
        EXPECT_EQ(cut - (expected == 0 ? 0 : expected == 1 ? 8 : 13), buffer.GetSize());
        // The rest of the file completes what was cut.
        buffer.AddData(file.data() + cut, static_cast<std::uint32_t>(file.size() - cut), false);
        StreamCacheRecords::Block second = StreamCacheRecords::Take(buffer);
        ASSERT_EQ(2u, first.packets.size() + second.packets.size());
        EXPECT_EQ(13u, first.bytes + second.bytes);
        EXPECT_EQ(0u, buffer.GetSize());
        std::vector<klhelper::CCommand> all = first.packets;
        all.insert(all.end(), second.packets.begin(), second.packets.end());
        EXPECT_EQ(107u, all[0].GetCommandType());
        ASSERT_EQ(3u, all[0].GetLength());
        EXPECT_EQ(0xA1, all[0].GetData()[0]);
        EXPECT_EQ(0xA3, all[0].GetData()[2]);
        EXPECT_EQ(9u, all[1].GetCommandType());
        EXPECT_EQ(0u, all[1].GetLength());
    }

    // Another magic, in front or behind a good record (the magic written
    // big-endian among them), marks the data corrupt.
    const std::vector<std::vector<std::uint8_t>> corrupt = {
        {0x24, 0x17, 0x6B, 0x00, 0x00},
        {0x17, 0x25, 0x6B, 0x00, 0x00},
        {0x17, 0x24, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    for (const auto& bytes : corrupt)
    {
        SCOPED_TRACE(bytes.size());
        klhelper::CStreamData buffer(klhelper::CStreamData::ModePlain, 0);
        buffer.AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
        EXPECT_TRUE(StreamCacheRecords::Take(buffer).corrupt);
    }
}

// A cached stream with its source and a late subscriber whose batches leave
// at once.
struct ReplayFixture
{
    std::shared_ptr<FakeMeetingControl> control = std::make_shared<FakeMeetingControl>();
    std::shared_ptr<FakeStreamCache> cache = std::make_shared<FakeStreamCache>();
    std::shared_ptr<DataStreamRouter> stream = control->AddStream(kStream, 3, true, nullptr, cache);
    FakeMeetingControl::Participant late = control->AddParticipant(5);
};

TEST(CachedStreamReplayTest, ASubscriberReplaysTheCacheInBlocksAndTurnsLiveWhenItCaughtUp)
{
    ReplayFixture fixture;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    Route(*fixture.stream, 0, 100);
    Route(*fixture.stream, 1, 200);
    Route(*fixture.stream, 2, 300);
    ASSERT_EQ(615u, fixture.stream->GetCachedBytes());

    // Blocks of 64 bytes: every record is cut at least once.
    std::shared_ptr<kltest::FakeCacheReader> reader;
    auto subscriber =
        fixture.control->Subscribe(fixture.late, fixture.stream, fixture.cache, 64, &reader);
    ASSERT_TRUE(WaitForTransport([&] { return fixture.late.session->AllSent().size() == 3; }));
    ASSERT_TRUE(WaitForTransport([&] { return subscriber->GetReplayedBytes() == 615; }));
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2}), Indices(fixture.late.session->AllSent()));
    EXPECT_GT(log.CountContaining("CSubscriber::FileWasRead(): no complete command!"), 0u);
    // One block per record and a few more: the reader is asked again only
    // when what it gave has left the queue.
    EXPECT_GE(reader->Requests(), 10);
    EXPECT_LE(reader->Requests(), 13);

    Route(*fixture.stream, 3, 40);
    ASSERT_TRUE(WaitForTransport([&] { return fixture.late.session->AllSent().size() == 4; }));
    EXPECT_TRUE(subscriber->IsLive());
    EXPECT_EQ(Range(4), Indices(fixture.late.session->AllSent()));
    EXPECT_EQ(660u, fixture.stream->GetCachedBytes());
    // Live now: the reader is let go and no block is asked for any more.
    WaitForIOWorker();
    const int requests = reader->Requests();
    Route(*fixture.stream, 4, 40);
    ASSERT_TRUE(WaitForTransport([&] { return fixture.late.session->AllSent().size() == 5; }));
    WaitForIOWorker();
    EXPECT_EQ(requests, reader->Requests());
    EXPECT_EQ(1, reader.use_count());
    EXPECT_EQ(Range(5), Indices(fixture.late.session->AllSent()));
}

TEST(CachedStreamReplayTest, PacketsRoutedDuringTheReplayReachTheLateSubscriberOnceAndInOrder)
{
    for (std::size_t blockSize : {40u, 333u, 100000u})
    {
        SCOPED_TRACE(blockSize);
        ReplayFixture fixture;
        auto early = fixture.control->AddParticipant(1);
        fixture.control->Subscribe(early, fixture.stream);
        constexpr std::uint32_t kCached = 30;
        constexpr std::uint32_t kTotal = 90;
        for (std::uint32_t index = 0; index < kCached; ++index)
        {
            Route(*fixture.stream, index, 20 + index);
        }
        auto subscriber =
            fixture.control->Subscribe(fixture.late, fixture.stream, fixture.cache, blockSize);
        for (std::uint32_t index = kCached; index < kTotal; ++index)
        {
            Route(*fixture.stream, index, 20 + index % 50);
            if (index % 4 == 0)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        ASSERT_TRUE(
            WaitForTransport([&] { return fixture.late.session->AllSent().size() >= kTotal; }));
        // One more, live or from the cache as the replay stands; afterwards
        // the subscriber has caught up.
        Route(*fixture.stream, kTotal, 20);
        ASSERT_TRUE(
            WaitForTransport([&] { return fixture.late.session->AllSent().size() > kTotal; }));
        EXPECT_TRUE(WaitForTransport([&] { return subscriber->IsLive(); }));
        WaitForIOWorker();
        EXPECT_EQ(Range(kTotal + 1), Indices(fixture.late.session->AllSent()));
        EXPECT_EQ(Range(kTotal + 1), Indices(early.session->AllSent()));
    }
}

TEST(CachedStreamReplayTest, CorruptCacheDataStopsTheReplayForGood)
{
    struct Case
    {
        const char* name;
        bool goodRecordFirst;
    };
    for (const Case& c : {Case{"at the start", false}, Case{"behind a good record", true}})
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        ReplayFixture fixture;
        Route(*fixture.stream, 0, 4);
        Route(*fixture.stream, 1, 4);
        {
            // The magic of the first or the second record overwritten.
            std::lock_guard<std::mutex> lock(fixture.cache->mutex);
            const std::size_t at = c.goodRecordFirst ? 9 : 0;
            fixture.cache->bytes[at] = 0x00;
            fixture.cache->bytes[at + 1] = 0x00;
        }
        std::shared_ptr<kltest::FakeCacheReader> reader;
        auto subscriber =
            fixture.control->Subscribe(fixture.late, fixture.stream, fixture.cache, 4096, &reader);
        ASSERT_TRUE(log.WaitForLine("CSubscriber::FileWasRead() invalid MagicCode"));
        WaitForIOWorker();
        EXPECT_EQ(1, reader->Requests());
        EXPECT_EQ(0u, subscriber->GetReplayedBytes());
        Route(*fixture.stream, 2, 10);
        WaitForIOWorker();
        EXPECT_FALSE(subscriber->IsLive());
        EXPECT_EQ(0u, fixture.late.session->BatchCount());
    }
}

TEST(CachedStreamReplayTest, ABlockThatArrivesAfterTheSwitchToLiveIsNotReplayed)
{
    ReplayFixture fixture;
    auto subscriber = fixture.control->Subscribe(fixture.late, fixture.stream);
    Route(*fixture.stream, 0, 10);
    ASSERT_TRUE(WaitForTransport([&] { return fixture.late.session->AllSent().size() == 1; }));
    ASSERT_TRUE(subscriber->IsLive());

    // The cache's copy of the live packet, read late: it must not come twice.
    klhelper::CStreamData buffer(klhelper::CStreamData::ModePlain, 0);
    {
        std::lock_guard<std::mutex> lock(fixture.cache->mutex);
        buffer.AddData(fixture.cache->bytes.data(),
                       static_cast<std::uint32_t>(fixture.cache->bytes.size()), false);
    }
    subscriber->FileWasRead(buffer);
    WaitForIOWorker();
    EXPECT_EQ(1u, fixture.late.session->AllSent().size());
    EXPECT_EQ(0u, subscriber->GetReplayedBytes());
}

}  // namespace cachedstreamreplaytest
}  // namespace klasiolib
