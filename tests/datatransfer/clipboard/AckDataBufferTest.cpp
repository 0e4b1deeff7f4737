#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"

namespace kldatatransceiver
{
namespace
{

// A buffer whose messages are recorded.
struct BufferFixture : ::testing::Test
{
    std::vector<std::uint32_t> Kinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint32_t> kinds;
        for (const auto& message : messages)
        {
            kinds.push_back(message.kind);
        }
        return kinds;
    }
    std::size_t Count(std::uint32_t kind)
    {
        std::size_t count = 0;
        for (const auto k : Kinds())
        {
            count += k == kind ? 1 : 0;
        }
        return count;
    }

    std::mutex mutex;
    std::vector<ChunkRequest> messages;
    std::unique_ptr<AckDataBuffer> buffer = std::make_unique<AckDataBuffer>(
        11, 22,
        [this](const ChunkRequest& message)
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(message);
        },
        nullptr, 0);
};

// A reader taking 4096 bytes at a time from complete data whose block (the
// first packet) is 1000 bytes: the acknowledgements per read.
TEST_F(BufferFixture, ConsumedBlocksAreAcknowledgedTheLastPartialOneToo)
{
    const struct
    {
        std::uint32_t total;
        std::vector<std::uint32_t> reads;
        std::vector<std::size_t> acknowledgements;
    } cases[] = {
        {12500, {4096, 4096, 4096, 212}, {4, 4, 4, 1}},
        {12000, {4096, 4096, 3808, 0}, {4, 4, 4, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        messages.clear();
        buffer->StartRequest(3, AckDataBuffer::kWholeRow, c.total);
        ASSERT_EQ(1u, Count(ChunkRequest::Request));
        EXPECT_EQ(3u, messages[0].rowIndex);
        EXPECT_EQ(AckDataBuffer::kWholeRow, messages[0].dataIndex);
        EXPECT_EQ(11u, messages[0].transmissionId);
        EXPECT_EQ(22u, messages[0].streamId);
        const kltest::Bytes data = kltest::PatternBytes(c.total, 7, 1);
        for (std::uint32_t at = 0; at < c.total; at += 1000)
        {
            buffer->Append(data.data() + at, std::min<std::uint32_t>(1000, c.total - at), true);
        }
        buffer->SetResult(6);
        kltest::Bytes read;
        for (std::size_t i = 0; i < c.reads.size(); ++i)
        {
            const std::size_t before = Count(ChunkRequest::Acknowledge);
            std::vector<std::uint8_t> piece(4096);
            std::uint32_t status = 0;
            EXPECT_EQ(c.reads[i], buffer->Read(4096, piece.data(), status)) << i;
            EXPECT_EQ(AckDataBuffer::kStatusComplete, status);
            EXPECT_EQ(c.acknowledgements[i], Count(ChunkRequest::Acknowledge) - before) << i;
            read.insert(read.end(), piece.begin(), piece.begin() + c.reads[i]);
        }
        EXPECT_EQ(data, read);
    }
}

TEST_F(BufferFixture, AnEmptyRequestAndACachedItemNeedNoMessage)
{
    buffer->StartRequest(1, 2, 0);
    std::uint8_t out[16];
    std::uint32_t status = 0;
    EXPECT_EQ(0u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ(AckDataBuffer::kStatusComplete, status);
    EXPECT_TRUE(Kinds().empty());

    buffer->CacheExtendedData(
        {ExtendedData(7, 3, klhelper::ByteArrayTuple::Copy("xyz", 3)).Serialize(),
         klhelper::ByteArrayTuple::Copy("bad", 3),
         ExtendedData(7, 4, klhelper::ByteArrayTuple::Copy("w", 1)).Serialize()});
    buffer->StartRequest(7, 3, 3);
    EXPECT_EQ(3u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ("xyz", std::string(reinterpret_cast<char*>(out), 3));
    EXPECT_EQ(0u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ(AckDataBuffer::kStatusComplete, status);
    EXPECT_TRUE(Kinds().empty()) << "a cached answer is not acknowledged";
    // Used once; the item after the damaged one never reached the cache.
    buffer->StartRequest(7, 3, 3);
    buffer->StartRequest(7, 4, 1);
    EXPECT_EQ((std::vector<std::uint32_t>{ChunkRequest::Request, ChunkRequest::Request}), Kinds());
}

TEST_F(BufferFixture, AbortsFailuresAndSilence)
{
    std::uint8_t out[8];
    std::uint32_t status = 0;
    // An abort of a complete request keeps the bytes readable.
    buffer->StartRequest(0, 0, 4);
    buffer->Append(reinterpret_cast<const std::uint8_t*>("abcd"), 4, true);
    buffer->SetResult(4);
    buffer->Abort();
    EXPECT_EQ(ChunkRequest::AbortAfterCompletion, Kinds().back());
    EXPECT_EQ(4u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ(AckDataBuffer::kStatusComplete, status);

    // An abort of a running one makes the next read fail with 2.
    buffer->StartRequest(0, 0, 4);
    buffer->Append(reinterpret_cast<const std::uint8_t*>("ab"), 2, true);
    buffer->Abort();
    EXPECT_EQ(ChunkRequest::Abort, Kinds().back());
    EXPECT_EQ(0u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ(2u, status);

    // A transfer failure hides what is buffered; a later completion does not
    // undo it.
    buffer->StartRequest(0, 0, 4);
    buffer->Append(reinterpret_cast<const std::uint8_t*>("ab"), 2, true);
    buffer->SetResult(3);
    buffer->SetResult(6);
    EXPECT_EQ(0u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ(3u, status);

    // No data within the wait limit: status 5, and the request runs on.
    buffer->SetWaitLimit(std::chrono::milliseconds(0));
    buffer->StartRequest(0, 0, 4);
    EXPECT_EQ(0u, buffer->Read(sizeof(out), out, status));
    EXPECT_EQ(AckDataBuffer::kStatusSilence, status);
    EXPECT_TRUE(buffer->IsTransferRunning());
}

TEST_F(BufferFixture, TheStorageGrowsToExactlyWhatItHolds)
{
    const kltest::LogFileCapture log;
    buffer->StartRequest(0, 0, AckDataBuffer::kInitialCapacity + 10);
    const kltest::Bytes block(AckDataBuffer::kInitialCapacity, 1);
    buffer->Append(block.data(), static_cast<std::uint32_t>(block.size()), true);
    EXPECT_FALSE(log.Contains("AckDataBuffer: Resize"));
    buffer->Append(block.data(), 10, true);
    EXPECT_TRUE(log.Contains("AckDataBuffer: Resize 10 bytes, Capa 1048586 used 1048586"))
        << log.Text();
}

TEST_F(BufferFixture, AWaitingReaderLearnsOfTheEndAndOfData)
{
    buffer->StartRequest(0, 0, 10);
    std::uint32_t status = 99;
    std::uint32_t length = 99;
    std::uint8_t out[8] = {};
    std::thread reader([&] { length = buffer->Read(sizeof(out), out, status); });
    // Whether the reader waits already or not, the data and the end reach it.
    buffer->Append(reinterpret_cast<const std::uint8_t*>("abc"), 3, true);
    buffer->SetResult(6);
    reader.join();
    EXPECT_EQ(3u, length);
    EXPECT_EQ(AckDataBuffer::kStatusComplete, status);
}

}  // namespace
}  // namespace kldatatransceiver
