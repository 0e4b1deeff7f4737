#include "core/io/BurstInbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// A value that counts the nodes made for it: a push into a new node
// constructs its value there, a push into a spare node assigns it.
struct NodeCounted
{
    static inline std::atomic<int> made{0};
    int number = 0;
    NodeCounted() = default;
    explicit NodeCounted(int value) : number(value) {}
    NodeCounted(NodeCounted&& other) noexcept : number(other.number) { ++made; }
    NodeCounted& operator=(NodeCounted&& other) noexcept
    {
        number = other.number;
        return *this;
    }
};

int Number(int value)
{
    return value;
}

int Number(const NodeCounted& value)
{
    return value.number;
}

// What a take gives; the nodes are freed, or handed back for reuse.
template <typename T>
std::vector<int> Taken(klhelper::BurstInbox<T>& inbox, bool recycle = false)
{
    std::vector<int> values;
    auto* chain = inbox.TakeOldestFirst();
    while (chain != nullptr)
    {
        auto* const node = std::exchange(chain, chain->next);
        values.push_back(Number(node->value));
        if (recycle)
        {
            inbox.Recycle(node);
        }
        else
        {
            delete node;
        }
    }
    if (recycle)
    {
        inbox.HandBack();
    }
    return values;
}

// Only the push into an empty inbox asks for the consumer; a take gives
// what was pushed in push order and empties the inbox.
TEST(BurstInboxTest, TheFirstPushOfABurstAsksForTheConsumerAndATakeKeepsPushOrder)
{
    klhelper::BurstInbox<int> inbox;
    EXPECT_TRUE(inbox.Push(1));
    EXPECT_FALSE(inbox.Push(2));
    EXPECT_FALSE(inbox.Push(3));
    EXPECT_EQ(Taken(inbox), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(Taken(inbox).empty());
    EXPECT_TRUE(inbox.Push(4));
    EXPECT_EQ(Taken(inbox), (std::vector<int>{4}));
}

TEST(BurstInboxTest, RecycledNodesCarryLaterPushesInOrder)
{
    klhelper::BurstInbox<int> inbox;
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE(inbox.Push(round * 10 + 1));
        EXPECT_FALSE(inbox.Push(round * 10 + 2));
        EXPECT_FALSE(inbox.Push(round * 10 + 3));
        EXPECT_EQ(Taken(inbox, true),
                  (std::vector<int>{round * 10 + 1, round * 10 + 2, round * 10 + 3}));
    }
}

// Pushes from several threads while the consumer takes: every value once,
// each thread's in its order, and exactly one push per burst that found
// the inbox empty; with nodes freed by the consumer, and with nodes handed
// back, which the pushing threads then take from each other.
class BurstInboxConcurrentTest : public testing::TestWithParam<bool>
{
};

TEST_P(BurstInboxConcurrentTest, ConcurrentPushesArriveOnceInEachThreadsOrder)
{
    const bool recycle = GetParam();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    klhelper::BurstInbox<int> inbox;
    std::atomic<int> asked{0};
    std::vector<std::thread> pushers;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        pushers.emplace_back(
            [&, thread]
            {
                for (int number = 0; number < kPerThread; ++number)
                {
                    if (inbox.Push(thread * kPerThread + number))
                    {
                        ++asked;
                    }
                }
            });
    }
    std::vector<int> next(kThreads);
    for (int thread = 0; thread < kThreads; ++thread)
    {
        next[thread] = thread * kPerThread;
    }
    int received = 0;
    int bursts = 0;
    const auto take = [&]
    {
        const auto values = Taken(inbox, recycle);
        bursts += values.empty() ? 0 : 1;
        for (const int value : values)
        {
            const int thread = value / kPerThread;
            ASSERT_EQ(value, next[thread]) << "thread " << thread;
            ++next[thread];
            ++received;
        }
    };
    while (received < kThreads * kPerThread / 2)
    {
        take();
    }
    for (auto& pusher : pushers)
    {
        pusher.join();
    }
    take();
    EXPECT_EQ(received, kThreads * kPerThread);
    EXPECT_EQ(asked.load(), bursts);
}
INSTANTIATE_TEST_SUITE_P(FreedAndRecycled, BurstInboxConcurrentTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "Recycled" : "Freed"; });

// The nodes a consumer hands back carry the pushing thread's later pushes,
// into that inbox or another of the same type, and a steady stream makes no
// node after its first burst. Each case runs on a thread of its own, whose
// spare nodes go when it ends (the leak check sees any left).
TEST(BurstInboxTest, HandedBackNodesCarryThePushingThreadsLaterPushesIntoAnyInbox)
{
    std::thread(
        []
        {
            klhelper::BurstInbox<NodeCounted> inbox;
            const int before = NodeCounted::made;
            for (int round = 0; round < 5; ++round)
            {
                for (int number = 0; number < 100; ++number)
                {
                    inbox.Push(NodeCounted(number));
                }
                EXPECT_EQ(Taken(inbox, true).size(), 100u);
            }
            EXPECT_EQ(NodeCounted::made - before, 100) << "nodes made after the first burst";
        })
        .join();
    std::thread(
        []
        {
            klhelper::BurstInbox<NodeCounted> first;
            klhelper::BurstInbox<NodeCounted> second;
            for (int number = 0; number < 3; ++number)
            {
                first.Push(NodeCounted(number));
            }
            Taken(first, true);
            const int before = NodeCounted::made;
            first.Push(NodeCounted(7));
            second.Push(NodeCounted(8));
            second.Push(NodeCounted(9));
            EXPECT_EQ(NodeCounted::made - before, 0);
            second.Push(NodeCounted(10));
            EXPECT_EQ(NodeCounted::made - before, 1);
            EXPECT_EQ(Taken(second, true), (std::vector<int>{8, 9, 10}));
            EXPECT_EQ(Taken(first, true), (std::vector<int>{7}));
        })
        .join();
}

// A push from a destructor of the thread's end, after the thread's spare
// nodes were freed, makes its node instead of taking a freed one.
TEST(BurstInboxTest, APushAtTheThreadsEndAfterItsSparesWentMakesItsNode)
{
    klhelper::BurstInbox<NodeCounted> inbox;
    struct PushAtTheEnd
    {
        klhelper::BurstInbox<NodeCounted>* inbox;
        ~PushAtTheEnd() { inbox->Push(NodeCounted(99)); }
    };
    std::thread(
        [&inbox]
        {
            // Made before the thread's first push, so it goes after the spares.
            thread_local PushAtTheEnd atTheEnd{&inbox};
            for (int number = 0; number < 3; ++number)
            {
                inbox.Push(NodeCounted(number));
            }
            Taken(inbox, true);
            inbox.Push(NodeCounted(3));
        })
        .join();
    EXPECT_EQ(Taken(inbox), (std::vector<int>{3, 99}));
}

TEST(BurstInboxTest, ValuesLeftAtTheEndAreDestroyedAndARecycledNodeLetsGoOfItsValue)
{
    const auto value = std::make_shared<int>(7);
    {
        klhelper::BurstInbox<std::shared_ptr<int>> inbox;
        inbox.Push(value);
        inbox.Push(value);
        EXPECT_EQ(value.use_count(), 3);
        auto* const chain = inbox.TakeOldestFirst();
        inbox.Recycle(chain->next);
        inbox.Recycle(chain);
        EXPECT_EQ(value.use_count(), 1);
        inbox.HandBack();
        inbox.Push(value);
        inbox.Push(value);
        inbox.Push(value);
        EXPECT_EQ(value.use_count(), 4);
    }
    EXPECT_EQ(value.use_count(), 1);
}

}  // namespace
