// The buffer a stream carrier frames a write into, whose frames the send
// cache finds again by position for a resend.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/TestBytes.h"
#include "transport/carriers/stream/FramedBatch.h"

namespace klasiolib
{
namespace
{

void Append(FramedBatch& batch, const std::vector<std::uint8_t>& bytes)
{
    std::memcpy(batch.Prepare(bytes.size()), bytes.data(), bytes.size());
    batch.Commit(bytes.size());
}

bool Holds(const FramedBatch& batch, std::size_t position, const std::vector<std::uint8_t>& bytes)
{
    return std::memcmp(batch.At(position), bytes.data(), bytes.size()) == 0;
}

// Frames stay where they were written while the transport consumes the
// buffer and when a write turns out larger than the room made for it, on
// the heap and in a region alike.
TEST(FramedBatchTest, FramesKeepTheirPositionThroughConsumingAndGrowing)
{
    struct Case
    {
        const char* name;
        std::size_t capacity;
        std::size_t cachedBytes;
        bool inRegion;
    };
    const Case cases[] = {
        {"a small write on the heap", 4096, 0, false},
        {"a large write", SendCacheMemory::kRegionThreshold, 0, true},
        {"a small write of a carrier that caches much", 4096, SendCacheMemory::kRegionThreshold,
         true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        FramedBatch batch(test.capacity, test.cachedBytes);
        EXPECT_EQ(test.inRegion, batch.InRegion());
        const auto first = kltest::PatternBytes(test.capacity / 2, 1);
        const auto second = kltest::PatternBytes(test.capacity / 2, 2);
        Append(batch, first);
        const std::size_t secondAt = batch.End();
        Append(batch, second);
        batch.Consume(first.size() + 10);
        EXPECT_EQ(second.size() - 10, batch.Size());
        EXPECT_TRUE(Holds(batch, 0, first));
        EXPECT_TRUE(Holds(batch, secondAt, second));

        const auto beyond = kltest::PatternBytes(test.capacity, 3);
        const std::size_t beyondAt = batch.End();
        Append(batch, beyond);
        EXPECT_EQ(second.size() - 10 + beyond.size(), batch.Size());
        EXPECT_EQ(batch.At(secondAt + 10), batch.Data());
        EXPECT_TRUE(Holds(batch, 0, first));
        EXPECT_TRUE(Holds(batch, secondAt, second));
        EXPECT_TRUE(Holds(batch, beyondAt, beyond));
    }
}

// Writes carved from one region: letting some go, and carving more (also
// from a region given back and taken again), leaves the frames still held
// as they were.
TEST(FramedBatchTest, WritesFromOneRegionOutliveEachOther)
{
    const std::size_t size = SendCacheMemory::kRegionThreshold;
    const std::size_t perRegion = SendCacheMemory::kRegionSize / size;
    std::vector<std::unique_ptr<FramedBatch>> batches;
    std::vector<std::vector<std::uint8_t>> written;
    // Three regions' worth, every other write let go as soon as the next
    // one is written.
    for (std::size_t i = 0; i < 3 * perRegion; ++i)
    {
        auto batch = std::make_unique<FramedBatch>(size, 0);
        ASSERT_TRUE(batch->InRegion());
        written.push_back(kltest::PatternBytes(size, static_cast<std::uint8_t>(i)));
        Append(*batch, written.back());
        batches.push_back(std::move(batch));
        if (i % 2 == 1)
        {
            batches[i - 1].reset();
        }
    }
    for (std::size_t i = 1; i < batches.size(); i += 2)
    {
        EXPECT_TRUE(Holds(*batches[i], 0, written[i])) << i;
    }
    // All of them let go, then as many again.
    batches.clear();
    for (std::size_t i = 0; i < 2 * perRegion; ++i)
    {
        batches.push_back(std::make_unique<FramedBatch>(size, 0));
        Append(*batches.back(), written[i]);
    }
    for (std::size_t i = 0; i < batches.size(); ++i)
    {
        EXPECT_TRUE(Holds(*batches[i], 0, written[i])) << i;
    }
}

}  // namespace
}  // namespace klasiolib
