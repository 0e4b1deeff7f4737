#include "transport/connections/CmdBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace klasiolib
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes Joined(const ICmdBuffer& buffer)
{
    std::vector<ICmdBuffer::Range> ranges;
    buffer.AppendRanges(ranges);
    Bytes bytes;
    for (const ICmdBuffer::Range& range : ranges)
    {
        EXPECT_NE(0u, range.size);
        bytes.insert(bytes.end(), range.data, range.data + range.size);
    }
    return bytes;
}

// Headers of its own between payloads left in place: consumed from any
// offset, the runs and the flat copy are the rest of the same bytes, and a
// payload lives as long as the buffer holds it.
TEST(GatherCmdBufferTest, RunsAndTheFlatCopyAreTheSameBytesFromEveryOffset)
{
    const Bytes header1 = {1, 2, 3};
    const Bytes header2 = {4, 5};
    Bytes all;
    std::weak_ptr<Bytes> watched;
    const auto fill = [&](GatherCmdBuffer& buffer)
    {
        auto payload1 = std::make_shared<Bytes>(Bytes{10, 11, 12, 13});
        auto payload2 = std::make_shared<Bytes>(Bytes{20});
        watched = payload1;
        buffer.AppendCopy(header1.data(), header1.size());
        buffer.AppendInPlace(payload1->data(), payload1->size(), payload1);
        buffer.AppendInPlace(nullptr, 0, nullptr);
        buffer.AppendCopy(header2.data(), header2.size());
        buffer.AppendCopy(header1.data(), 1);
        buffer.AppendInPlace(payload2->data(), payload2->size(), payload2);
        all = {1, 2, 3, 10, 11, 12, 13, 4, 5, 1, 20};
    };
    {
        GatherCmdBuffer buffer;
        fill(buffer);
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired());
    for (std::size_t first = 0; first <= all.size(); ++first)
    {
        for (std::size_t second = 0; first + second <= all.size() + 1; ++second)
        {
            SCOPED_TRACE(testing::Message() << first << " then " << second);
            GatherCmdBuffer buffer;
            fill(buffer);
            ASSERT_EQ(all.size(), buffer.Size());
            EXPECT_EQ(all, Joined(buffer));
            buffer.Consume(first);
            buffer.Consume(second);
            const std::size_t gone = std::min(all.size(), first + second);
            const Bytes rest(all.begin() + static_cast<std::ptrdiff_t>(gone), all.end());
            ASSERT_EQ(rest.size(), buffer.Size());
            EXPECT_EQ(rest, Joined(buffer));
            // The flat copy, and appending after it, keep the order.
            EXPECT_EQ(rest, Bytes(buffer.Data(), buffer.Data() + buffer.Size()));
            buffer.AppendCopy(header2.data(), header2.size());
            Bytes more = rest;
            more.insert(more.end(), header2.begin(), header2.end());
            EXPECT_EQ(more, Joined(buffer));
            EXPECT_EQ(more, Bytes(buffer.Data(), buffer.Data() + buffer.Size()));
        }
    }
}

}  // namespace
}  // namespace klasiolib
