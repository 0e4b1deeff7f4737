/*
 * Feeds StandardInputLines from a pipe instead of the real standard input and checks which lines
 * its handler gets. Each test creates a pipe and a MainLoop and starts the reader on the read end.
 * Where lines are expected, the handler collects them while the loop runs and stops the loop at
 * the expected count. The reader is stopped before the read end is closed.
 */
#include "platform/application/windows/StandardInputLines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{
namespace
{

TEST(StandardInputLinesTest, EachLineRunsOnTheLoopWithoutItsLineBreak)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto loop = MainLoop::Create();
    std::vector<std::string> lines;
    StandardInputLines input;
    ASSERT_TRUE(input.Start(
        [&](const std::string& line)
        {
            lines.push_back(line);
            // "not ended" has no line break and the write end is still open, so the third line is
            // the last one due.
            if (lines.size() == 3)
            {
                loop->Stop();
            }
        },
        ends[0], loop.get()));
    // A line may arrive in pieces, and a Windows line break loses its CR.
    const std::string text = "press Main OK\nab";
    const std::string rest = "c\r\n\nnot ended";
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::write(ends[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    loop->Run();
    input.Stop();
    EXPECT_EQ(lines, (std::vector<std::string>{"press Main OK", "abc", ""}));
    ::close(ends[0]);
    ::close(ends[1]);
}

// The input ends without a final line break: its last line still counts.
TEST(StandardInputLinesTest, TheLastLineCountsWithoutALineBreak)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto loop = MainLoop::Create();
    std::vector<std::string> lines;
    StandardInputLines input;
    ASSERT_TRUE(input.Start(
        [&](const std::string& line)
        {
            lines.push_back(line);
            if (lines.size() == 2)
            {
                loop->Stop();
            }
        },
        ends[0], loop.get()));
    // The CR at the end must go although no LF follows it.
    const std::string text = "show Main\npress Main OK\r";
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    loop->Run();
    input.Stop();
    EXPECT_EQ(lines, (std::vector<std::string>{"show Main", "press Main OK"}));
    ::close(ends[0]);
}

TEST(StandardInputLinesTest, StopReturnsWhileNothingArrives)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto loop = MainLoop::Create();
    StandardInputLines input;
    // The write end stays open and silent, so Stop() cannot wait for data or for the end of the
    // input.
    ASSERT_TRUE(input.Start([](const std::string&) {}, ends[0], loop.get()));
    input.Stop();
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace klplatform
