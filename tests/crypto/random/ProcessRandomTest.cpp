#include "crypto/random/ProcessRandom.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

namespace
{

using Block = std::array<std::uint8_t, 16>;

Block Draw()
{
    Block block{};
    klencrypt::GenerateProcessRandom(block.data(), block.size());
    return block;
}

TEST(ProcessRandomTest, SuccessiveDrawsDiffer)
{
    std::set<Block> seen;
    for (int k = 0; k < 1000; ++k)
    {
        seen.insert(Draw());
    }
    EXPECT_EQ(seen.size(), 1000u);
    klencrypt::GenerateProcessRandom(nullptr, 0);
}

// Short draws come from a block drawn ahead, long ones from the pool: in a
// mix of sizes no draw hands out bytes that another one did (an 8-byte run
// seen in two draws would not happen by chance in this many bytes).
TEST(ProcessRandomTest, DrawsOfMixedSizesNeverShareBytes)
{
    std::map<std::vector<std::uint8_t>, int> runs;
    const std::size_t sizes[] = {12, 13, 16, 8, 9, 15, 40, 12, 1, 3, 17, 32};
    int repeated = 0;
    int draw = 0;
    for (int round = 0; round < 200; ++round)
    {
        for (const std::size_t size : sizes)
        {
            std::vector<std::uint8_t> bytes(size);
            klencrypt::GenerateProcessRandom(bytes.data(), size);
            ++draw;
            for (std::size_t at = 0; at + 8 <= size; ++at)
            {
                const auto [place, added] = runs.emplace(
                    std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 8), draw);
                repeated += !added && place->second != draw;
            }
        }
    }
    EXPECT_EQ(repeated, 0);
}

// A forked child must not repeat the parent's stream (nonces under the same
// key would repeat): the child's first draw differs from the parent's next.
TEST(ProcessRandomTest, ForkedChildDrawsOtherBytes)
{
    Draw();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const Block block = Draw();
        const bool written =
            ::write(pipeEnds[1], block.data(), block.size()) == static_cast<ssize_t>(block.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const Block parent = Draw();
    Block fromChild{};
    EXPECT_EQ(::read(pipeEnds[0], fromChild.data(), fromChild.size()),
              static_cast<ssize_t>(fromChild.size()));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(parent, fromChild);
}

}  // namespace
