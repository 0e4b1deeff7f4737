#include "core/wire/CommandIdCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/wire/BCommand.h"
#include "platform/process/ProcessInfo.h"

namespace klhelper
{
namespace
{

TEST(CommandIdCounterTest, SkipsZeroWhenItWraps)
{
    CommandIdCounter counter(0xFFFFFFFEu);
    EXPECT_EQ(counter.Next(), 0xFFFFFFFFu);
    EXPECT_EQ(counter.Next(), 1u);
    EXPECT_EQ(counter.Next(), 2u);
    EXPECT_EQ(CommandIdCounter(0).Next(), 1u);
}

TEST(CommandIdCounterTest, ThreadsNeverShareAnIdNorSeeZero)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    // Start close to the wrap so that the threads cross it together.
    CommandIdCounter counter(0xFFFFFFFFu - kThreads * kPerThread / 2);
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&counter, &ids = seen[t]]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    ids.push_back(counter.Next());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::vector<std::uint32_t> all;
    for (const auto& ids : seen)
    {
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an ID came twice";
    EXPECT_NE(all.front(), 0u);
}

TEST(CommandIdCounterTest, ProcessSequenceStartsAtTheProcessIdTimes100000)
{
    EXPECT_EQ(CommandIdCounter::SeedForProcess(12345), 1234500000u);
    EXPECT_EQ(CommandIdCounter::SeedForProcess(50000), 705032704u);  // modulo 2^32

    const std::uint32_t seed =
        CommandIdCounter::SeedForProcess(static_cast<std::uint32_t>(klplatform::ProcessId()));
    const std::uint32_t first = BCommand::NewCommandID();
    const std::uint32_t second = BCommand::NewCommandID();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first + 1 == 0 ? 1u : first + 1);
    // Few IDs were drawn in this process before.
    EXPECT_GE(static_cast<std::uint32_t>(first - seed), 1u);
    EXPECT_LT(static_cast<std::uint32_t>(first - seed), 1000000u);
}

}  // namespace
}  // namespace klhelper
