#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "codec/buffers/ResizableBuffer.h"

namespace klshared
{
namespace
{

TEST(ResizableBufferTest, ReserveGrowsByTheGivenShareAndKeepsTheBytesWritten)
{
    ResizableBuffer buffer(4);
    std::memcpy(buffer.End(), "abc", 3);
    buffer.Commit(3);
    buffer.Reserve(4, 50);  // enough already
    EXPECT_EQ(buffer.Capacity(), 4u);
    buffer.Reserve(10, 50);
    EXPECT_EQ(buffer.Capacity(), 15u);
    EXPECT_EQ(buffer.Length(), 3u);
    EXPECT_EQ(std::memcmp(buffer.Data(), "abc", 3), 0);
    buffer.Append(reinterpret_cast<const std::uint8_t*>("defghijklmnopq"), 14);
    EXPECT_EQ(buffer.Length(), 17u);
    EXPECT_EQ(buffer.Capacity(), 25u);
    EXPECT_EQ(std::memcmp(buffer.Data(), "abcdefghijklmnopq", 17), 0);
    buffer.Clear();
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(buffer.Capacity(), 25u);
}

TEST(ResizableBufferPoolTest, BuffersComeBackEmptyNewestFirstAndIdleOnesGoAfterAMinute)
{
    std::uint64_t now = 1000;
    auto pool = ResizableBufferPool::Create([&] { return now; });
    ResizableBuffer* older = nullptr;
    ResizableBuffer* newer = nullptr;
    {
        auto a = pool->Get(100);
        auto b = pool->Get(100);
        older = a.get();
        newer = b.get();
        a->Append(reinterpret_cast<const std::uint8_t*>("x"), 1);
        a.reset();
        now += 10;
        b.reset();
    }
    EXPECT_EQ(pool->FreeCount(), 2u);
    {
        auto first = pool->Get(50);
        EXPECT_EQ(first.get(), newer);
        auto second = pool->Get(50);
        EXPECT_EQ(second.get(), older);
        EXPECT_TRUE(second->Empty());
        // None is large enough: a new one.
        auto large = pool->Get(1000);
        EXPECT_NE(large.get(), older);
        EXPECT_GE(large->Capacity(), 1000u);
    }
    EXPECT_EQ(pool->FreeCount(), 3u);

    // Idle buffers go when a purge is due (a minute after the last one)
    // and they have been idle for more than a minute.
    now = 0;
    auto purging = ResizableBufferPool::Create([&] { return now; });
    {
        auto a = purging->Get(100);
        auto b = purging->Get(100);
    }
    now = ResizableBufferPool::kMaxIdleMs;
    purging->Get(1);  // no purge yet; the buffer taken comes back at this time
    EXPECT_EQ(purging->FreeCount(), 2u);
    now += 1;
    {
        auto large = purging->Get(1000);
        EXPECT_EQ(purging->FreeCount(), 1u);  // the one idle since 0 is gone
    }
    EXPECT_EQ(purging->FreeCount(), 2u);
}

TEST(ResizableBufferPoolTest, ABufferOutlivesItsPoolHandleAndThreadsShareThePool)
{
    std::shared_ptr<ResizableBuffer> kept;
    {
        auto pool = ResizableBufferPool::Create([] { return std::uint64_t{0}; });
        kept = pool->Get(16);
    }
    kept->Append(reinterpret_cast<const std::uint8_t*>("still here"), 10);
    kept.reset();  // returns to the pool the buffer kept alive

    auto shared = ResizableBufferPool::Instance();
    EXPECT_EQ(shared, ResizableBufferPool::Instance());
    // The process's pool keeps what earlier tests returned to it.
    const std::size_t freeBefore = shared->FreeCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    auto buffer = shared->Get(100000);
                    buffer->Append(reinterpret_cast<const std::uint8_t*>("y"), 1);
                    ASSERT_EQ(buffer->Length(), 1u);
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_LE(shared->FreeCount(), freeBefore + 8u);
}

}  // namespace
}  // namespace klshared
