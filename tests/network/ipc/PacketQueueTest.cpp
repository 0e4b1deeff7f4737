#include "network/ipc/PacketQueue.h"

#include <gtest/gtest.h>

namespace klnetwork
{
namespace
{

TEST(PacketQueueTest, PlaceholdersAreReplacedRealPacketsKeptAndTheTotalFollows)
{
    PacketQueue queue([] { return std::uint64_t{777}; });
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    queue.Add(7, nullptr, 3, 0, 0, true);
    EXPECT_EQ(queue.GetTotalSize(), 3u);
    const auto filled = queue.Add(7, bytes, 5, 11, 1, false);
    EXPECT_FALSE(filled->placeholder);
    EXPECT_EQ(filled->bytes.size(), 5u);
    EXPECT_EQ(queue.GetTotalSize(), 5u);
    // A real packet is returned unchanged, the total stays.
    const auto again = queue.Add(7, bytes, 2, 99, 0, false);
    EXPECT_EQ(again, filled);
    EXPECT_EQ(again->callerValue, 11u);
    EXPECT_EQ(queue.GetTotalSize(), 5u);

    queue.Add(3, bytes, 4, 0, 0, false);
    queue.Add(9, nullptr, 0, 0, 0, false);
    EXPECT_EQ(queue.First()->packetId, 3u);
    EXPECT_EQ(queue.Last()->packetId, 9u);
    queue.StampLast();
    EXPECT_EQ(queue.Find(9)->timeStamp, 777u);
    EXPECT_EQ(queue.Find(3)->timeStamp, 0u);
    EXPECT_EQ(queue.Find(4), nullptr);
    while (queue.Count() > 0)
    {
        queue.RemoveFirst();
    }
    EXPECT_EQ(queue.GetTotalSize(), 0u);
    EXPECT_EQ(queue.First(), nullptr);
}

}  // namespace
}  // namespace klnetwork
