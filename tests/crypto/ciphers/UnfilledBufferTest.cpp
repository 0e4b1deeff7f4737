#include "crypto/ciphers/UnfilledBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using klencrypt::UnfilledBuffer;

// Sizes on both sides of every kept block size, and past the largest.
const std::vector<std::uint32_t>& Sizes()
{
    static const std::vector<std::uint32_t> sizes = {0,    1,    1000, 1024, 1025,  1990,  2048,
                                                     2100, 4000, 4096, 9000, 16300, 16384, 40000};
    return sizes;
}

void Fill(const klhelper::ByteArrayTuple& buffer, std::uint8_t mark)
{
    std::memset(buffer.Data(), mark, buffer.Length());
}

bool Holds(const klhelper::ByteArrayTuple& buffer, std::uint8_t mark)
{
    for (std::uint32_t i = 0; i < buffer.Length(); ++i)
    {
        if (buffer.Data()[i] != mark)
        {
            return false;
        }
    }
    return true;
}

// Buffers freed and made again, on this thread and freed on others, never
// share bytes with one still alive, and each can be written whole (the
// address sanitizer sees a kept block as freed, and any byte past the end).
TEST(UnfilledBufferTest, BuffersFreedAndMadeAgainNeverOverlapOneAlive)
{
    std::vector<std::pair<klhelper::ByteArrayTuple, std::uint8_t>> alive;
    for (std::uint8_t mark = 1; mark <= 6; ++mark)
    {
        std::vector<klhelper::ByteArrayTuple> passing;
        for (const std::uint32_t size : Sizes())
        {
            klhelper::ByteArrayTuple buffer = UnfilledBuffer(size);
            ASSERT_NE(buffer.Data(), nullptr);
            ASSERT_EQ(buffer.Length(), size);
            Fill(buffer, mark);
            if ((size + mark) % 3 == 0)
            {
                alive.emplace_back(buffer, mark);
            }
            else
            {
                passing.push_back(buffer);
            }
        }
        // Some freed here, the rest on a thread of their own.
        passing.resize(passing.size() / 2);
        std::thread elsewhere([moved = std::move(passing)]() mutable { moved.clear(); });
        elsewhere.join();
        for (const auto& [buffer, written] : alive)
        {
            EXPECT_TRUE(Holds(buffer, written))
                << buffer.Length() << " bytes, mark " << int{written};
        }
        if (mark % 2 == 0)
        {
            alive.erase(alive.begin(), alive.begin() + alive.size() / 2);
        }
    }
}

}  // namespace
