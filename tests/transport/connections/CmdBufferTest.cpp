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

}  // namespace
}  // namespace klasiolib
