#include "tests/support/TestBytes.h"
#include "transport/connections/CmdBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace klasiolib
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

void Append(CmdBufferImpl& buffer, const Bytes& bytes)
{
    if (bytes.empty())
    {
        return;
    }
    std::memcpy(buffer.Prepare(bytes.size()), bytes.data(), bytes.size());
    buffer.Commit(bytes.size());
}

Bytes Readable(const CmdBufferImpl& buffer)
{
    return Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

// The held bytes survive the buffer reclaiming its consumed front (also
// where it moves them 32 bytes in, off a slow copy distance) and growing.
TEST(CmdBufferTest, HeldBytesSurviveCompactionAndGrowth)
{
    struct Case
    {
        const char* name;
        std::size_t capacity;
        std::size_t first;
        std::size_t consumed;
        std::size_t more;
    };
    const Case cases[] = {
        {"front reclaimed, bytes moved to the start", 16384, 9000, 5000, 4000},
        {"front reclaimed 4070 in: moved 32 in", 16384, 8140, 4070, 5000},
        {"front reclaimed 4095 in, no room to spare: moved to the start", 8190, 8190, 4095, 4095},
        {"front too small to reclaim: grows", 8192, 8000, 3000, 6000},
        {"all consumed", 8192, 5000, 5000, 8192},
        {"grows from nothing", 0, 0, 0, 40000},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CmdBufferImpl buffer(test.capacity);
        const Bytes first = kltest::PatternBytes(test.first, 1);
        const Bytes more = kltest::PatternBytes(test.more, 2);
        Append(buffer, first);
        buffer.Consume(test.consumed);
        Append(buffer, more);
        Bytes expected(first.begin() + static_cast<std::ptrdiff_t>(test.consumed), first.end());
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_TRUE(Readable(buffer) == expected);
    }
}

// A read's bytes move to the carrier: with their storage when they fill a
// good part of it, copied when they are a few (a voice packet in a read of
// 8 KiB), so that the next read reuses the storage instead of allocating
// one. Either way the taken buffer holds exactly the readable bytes, and
// the connection's is empty.
TEST(CmdBufferTest, TakenBytesMoveWithTheirStorageOrAreCopiedWhenFew)
{
    struct Case
    {
        const char* name;
        std::size_t read;
        std::size_t consumed;
        bool storageMoves;
    };
    const Case cases[] = {
        {"a full read", 8192, 0, true},
        {"a third of the storage", 2731, 0, true},
        {"a quarter of the storage", 2048, 0, false},
        {"a voice packet", 120, 0, false},
        {"a few bytes left behind a consumed front", 3000, 2900, false},
        {"nothing", 0, 0, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CmdBufferImpl buffer;
        std::uint8_t* const storage = buffer.Prepare(8192);
        const Bytes read = kltest::PatternBytes(test.read, 3);
        if (!read.empty())
        {
            std::memcpy(storage, read.data(), read.size());
        }
        buffer.Commit(test.read);
        buffer.Consume(test.consumed);
        const auto taken = buffer.TakeReadable();
        EXPECT_EQ(Readable(*taken),
                  Bytes(read.begin() + static_cast<std::ptrdiff_t>(test.consumed), read.end()));
        EXPECT_EQ(buffer.Size(), 0U);
        EXPECT_EQ(test.storageMoves, taken->Data() == storage + test.consumed);
        // The next read's room: the kept storage, or a new one.
        EXPECT_EQ(!test.storageMoves, buffer.Prepare(8192) == storage);
        // Either buffer goes on growing as any other.
        const Bytes more = kltest::PatternBytes(100, 4);
        Append(*taken, more);
        Bytes expected(read.begin() + static_cast<std::ptrdiff_t>(test.consumed), read.end());
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_EQ(Readable(*taken), expected);
    }
}

}  // namespace
}  // namespace klasiolib
