// A participant's send queue gives its packets in the order of the standard
// library's heap over the same order, whatever the pushes and pops.
#include <gtest/gtest.h>

#include <queue>
#include <random>
#include <set>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/router/meeting/PriorizedCommandQueue.h"
#include "transport/router/meeting/PriorizedCommmand.h"

namespace klasiolib
{
namespace priorizedcommandqueuetest
{

std::shared_ptr<PriorizedCommmand> Packet(std::uint32_t priority, std::uint32_t sequence)
{
    return std::make_shared<PriorizedCommmand>(klhelper::CCommand(107), priority, sequence, 0, 1,
                                               nullptr, nullptr);
}

using Heap =
    std::priority_queue<std::shared_ptr<PriorizedCommmand>,
                        std::vector<std::shared_ptr<PriorizedCommmand>>, PriorizedCommandOrder>;

// Pushes of a few priorities, their sequences mostly rising (as the meeting
// hands them out) and now and then late; pops in between and to the end.
// Sequences are unique, as the meeting's are, so the order is one.
TEST(PriorizedCommandQueueTest, PopsInTheHeapsOrderOverLongRunsOfPushesAndPops)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        PriorizedCommandQueue queue;
        Heap heap;
        std::uint32_t sequence = 1000;
        std::set<std::uint32_t> used;
        for (int step = 0; step < 20000; ++step)
        {
            if (random() % 3 != 0 || heap.empty())
            {
                const std::uint32_t priority = random() % 4;
                std::uint32_t taken = sequence;
                while (random() % 8 == 0 || used.count(taken) != 0)
                {
                    taken = sequence - random() % 200;
                }
                used.insert(taken);
                sequence += 1;
                const auto packet = Packet(priority, taken);
                queue.Push(packet);
                heap.push(packet);
            }
            else
            {
                ASSERT_EQ(heap.top(), queue.Top());
                ASSERT_EQ(heap.top(), queue.Pop());
                heap.pop();
            }
            ASSERT_EQ(heap.size(), queue.Size());
        }
        while (!heap.empty())
        {
            ASSERT_EQ(heap.top(), queue.Pop());
            heap.pop();
        }
        EXPECT_TRUE(queue.Empty());
    }
}

}  // namespace priorizedcommandqueuetest
}  // namespace klasiolib
