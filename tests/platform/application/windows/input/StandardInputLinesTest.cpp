#include "platform/application/windows/input/StandardInputLines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "tests/support/OpenDescriptors.h"

namespace klplatform
{
namespace
{

// The lines handed to the loop once `count` have come, for `chunks`
// written one after the other into the input, which then ends when
// `endInput` is set.
std::vector<std::string> LinesRead(const std::vector<std::string>& chunks, std::size_t count,
                                   bool endInput)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const auto loop = MainLoop::Create();
    std::vector<std::string> lines;
    StandardInputLines input;
    EXPECT_TRUE(input.Start(
        [&](const std::string& line)
        {
            lines.push_back(line);
            if (lines.size() == count)
            {
                loop->Stop();
            }
        },
        ends[0], loop.get()));
    for (const std::string& chunk : chunks)
    {
        EXPECT_EQ(::write(ends[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
    if (endInput)
    {
        ::close(ends[1]);
    }
    loop->Run();
    input.Stop();
    ::close(ends[0]);
    if (!endInput)
    {
        ::close(ends[1]);
    }
    return lines;
}

TEST(StandardInputLinesTest, EachLineRunsOnTheLoopWithoutItsLineBreak)
{
    // A line may arrive in pieces, and a Windows line break loses its CR;
    // while the input goes on, a line without its break is not yet one.
    EXPECT_EQ(LinesRead({"press Main OK\nab", "c\r\n\nnot ended"}, 3, false),
              (std::vector<std::string>{"press Main OK", "abc", ""}));
}

// The input ends without a final line break: its last line still counts.
TEST(StandardInputLinesTest, TheLastLineCountsWithoutALineBreak)
{
    EXPECT_EQ(LinesRead({"show Main\npress Main OK\r"}, 2, true),
              (std::vector<std::string>{"show Main", "press Main OK"}));
}

TEST(StandardInputLinesTest, StopReturnsWhileNothingArrives)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto loop = MainLoop::Create();
    StandardInputLines input;
    ASSERT_TRUE(input.Start([](const std::string&) {}, ends[0], loop.get()));
    input.Stop();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(StandardInputLinesTest, AProgramStartedMeanwhileInheritsNothingOfTheReader)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const auto loop = MainLoop::Create();
    const std::set<int> before = kltest::OpenDescriptors();
    StandardInputLines input;
    ASSERT_TRUE(input.Start([](const std::string&) {}, ends[0], loop.get()));
    EXPECT_EQ(std::vector<int>{}, kltest::InheritableSince(before));
    input.Stop();
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace klplatform
