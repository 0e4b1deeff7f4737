#include "platform/audio/MirroredRingBuffer.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace
{

const std::uint32_t kRingPage = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE));

// How a thread of the two-thread case waits for the other one when the ring
// is full or empty: it looks again at once a few thousand times, as the
// other thread, running beside it, frees or fills the ring within a few
// microseconds, and then sleeps a little, as the other one has no core just
// now. A yield instead hands the core to whatever else runs on it, for that
// one's whole time slice, at each of the thousands of turns: on a loaded
// machine the case took a hundred times as long.
class Patience
{
public:
    void Progressed() { m_tries = 0; }
    void Wait()
    {
        if (++m_tries < kTries)
        {
            return;
        }
        m_tries = 0;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

private:
    static constexpr int kTries = 4000;
    int m_tries = 0;
};

TEST(MirroredRingBufferTest, LengthIsWholePages)
{
    const struct
    {
        std::uint32_t asked;
        std::uint32_t length;
    } cases[] = {{0, kRingPage},
                 {1, kRingPage},
                 {kRingPage, kRingPage},
                 {kRingPage + 1, 2 * kRingPage},
                 {3 * 640, kRingPage}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        klplatform::MirroredRingBuffer ring;
        ASSERT_TRUE(ring.Initialise(c.asked));
        EXPECT_EQ(c.length, ring.Length());
        EXPECT_EQ(0u, ring.FillCount());
    }
}

// Every tail position: a read of the whole length is one contiguous copy
// that gives back what was written, in order, across the end of the pages.
TEST(MirroredRingBufferTest, WholeLengthIsContiguousFromAnyOffset)
{
    klplatform::MirroredRingBuffer ring;
    ASSERT_TRUE(ring.Initialise(1));
    const std::uint32_t length = ring.Length();
    std::vector<std::uint8_t> pattern(length);
    for (std::uint32_t offset : {0u, 1u, 7u, length / 2, length - 1})
    {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(ring.Initialise(1));
        std::vector<std::uint8_t> skip(offset, 0xEE);
        ASSERT_TRUE(ring.ProduceBytes(skip.data(), offset));
        ring.Consume(offset);
        std::iota(pattern.begin(), pattern.end(), static_cast<std::uint8_t>(offset));
        ASSERT_TRUE(ring.ProduceBytes(pattern.data(), length));
        std::uint32_t available = 0;
        const std::uint8_t* tail = ring.Tail(available);
        ASSERT_NE(nullptr, tail);
        ASSERT_EQ(length, available);
        EXPECT_EQ(0, std::memcmp(tail, pattern.data(), length));
        ring.Consume(length);
        EXPECT_EQ(nullptr, ring.Tail(available));
        EXPECT_EQ(0u, available);
    }
}

TEST(MirroredRingBufferTest, FullRingRefusesAndStaysUnchanged)
{
    klplatform::MirroredRingBuffer ring;
    ASSERT_TRUE(ring.Initialise(1));
    const std::uint32_t length = ring.Length();
    std::vector<std::uint8_t> bytes(length + 1, 0x5A);
    EXPECT_FALSE(ring.ProduceBytes(bytes.data(), length + 1));
    EXPECT_EQ(0u, ring.FillCount());
    ASSERT_TRUE(ring.ProduceBytes(bytes.data(), length - 10));
    EXPECT_FALSE(ring.ProduceBytes(bytes.data(), 11));
    EXPECT_EQ(length - 10, ring.FillCount());
    EXPECT_TRUE(ring.ProduceBytes(bytes.data(), 10));
    std::uint32_t room = 99;
    EXPECT_EQ(nullptr, ring.Head(room));
    EXPECT_EQ(0u, room);
    EXPECT_FALSE(ring.ProduceBytes(bytes.data(), 1));
    EXPECT_EQ(length, ring.FillCount());
}

TEST(MirroredRingBufferTest, UnmappedRingHoldsNothing)
{
    klplatform::MirroredRingBuffer ring;
    std::uint8_t byte = 1;
    std::uint32_t available = 5;
    EXPECT_FALSE(ring.ProduceBytes(&byte, 1));
    EXPECT_EQ(nullptr, ring.Tail(available));
    EXPECT_EQ(nullptr, ring.Head(available));
    ring.Consume(1);
    ASSERT_TRUE(ring.Initialise(64));
    ring.Cleanup();
    EXPECT_FALSE(ring.IsMapped());
    EXPECT_FALSE(ring.ProduceBytes(&byte, 1));
}

// One producer and one consumer thread, no lock: a counting sequence of
// odd-sized blocks arrives whole and in order.
TEST(MirroredRingBufferTest, ProducerAndConsumerThreadsKeepTheOrder)
{
    klplatform::MirroredRingBuffer ring;
    ASSERT_TRUE(ring.Initialise(1));
    constexpr std::uint32_t kTotal = 3'000'000;
    std::thread producer(
        [&]
        {
            std::uint32_t next = 0;
            std::vector<std::uint32_t> block;
            Patience patience;
            while (next < kTotal)
            {
                const std::uint32_t count = std::min<std::uint32_t>(kTotal - next, 1 + next % 97);
                block.resize(count);
                std::iota(block.begin(), block.end(), next);
                if (ring.ProduceBytes(block.data(), count * 4))
                {
                    next += count;
                    patience.Progressed();
                }
                else
                {
                    patience.Wait();
                }
            }
        });
    std::uint32_t expected = 0;
    std::uint32_t firstWrong = kTotal;  // where the first value out of order arrived
    Patience patience;
    while (expected < kTotal)
    {
        std::uint32_t available = 0;
        const std::uint8_t* tail = ring.Tail(available);
        if (!tail)
        {
            patience.Wait();
            continue;
        }
        patience.Progressed();
        const std::uint32_t values = available / 4;
        for (std::uint32_t i = 0; i < values; ++i)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, tail + 4 * i, 4);
            if (value != expected && firstWrong == kTotal)
            {
                firstWrong = expected;
            }
            ++expected;
        }
        ring.Consume(values * 4);
    }
    producer.join();
    EXPECT_EQ(firstWrong, kTotal) << "a value out of order at " << firstWrong;
}

}  // namespace
