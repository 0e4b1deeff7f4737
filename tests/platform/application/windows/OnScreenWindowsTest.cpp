/*
 * Checks the list of windows lying below a given one, made up of the program's own windows and of
 * other applications' windows that "foreign-window" lines add and remove. The fixture clears the
 * foreign ones before and after each test, since they are kept outside it and would otherwise
 * reach the next test. Malformed lines must answer with the usage.
 */
#include "platform/application/windows/OnScreenWindows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

// What the tests compare of a listed window; the conversion in Below keeps the list's order, so
// equality of the vectors checks front to back as well.
struct Listed
{
    std::int32_t pid;
    std::string name;
    WindowFrame bounds;
    bool operator==(const Listed& other) const
    {
        return pid == other.pid && name == other.name && bounds == other.bounds;
    }
};

std::vector<Listed> Below(std::int64_t number)
{
    std::vector<Listed> listed;
    for (const auto& window : OnScreenWindowsBelow(number))
    {
        listed.push_back({window.ownerPID, window.ownerName, window.bounds});
    }
    return listed;
}

class OnScreenWindowsTest : public ::testing::Test
{
protected:
    OnScreenWindowsTest() { ClearForeignWindows(); }
    ~OnScreenWindowsTest() override
    {
        // Hiding a shown window may print, so the output is captured to keep it out of the test's
        // log.
        ClearForeignWindows();
        testing::internal::CaptureStdout();
        for (const auto& window : {overlay, low, high})
        {
            window->Hide();
        }
        testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<HeadlessWindow> overlay = HeadlessWindow::Create("Overlay");
    std::shared_ptr<HeadlessWindow> low = HeadlessWindow::Create("Low");
    std::shared_ptr<HeadlessWindow> high = HeadlessWindow::Create("High");
};

TEST_F(OnScreenWindowsTest, OwnWindowsBelowALevelComeBeforeOtherApplicationsNewestInFront)
{
    const double screenHeight = MainScreenFrame().height;
    testing::internal::CaptureStdout();
    overlay->SetLevel(3);
    overlay->Show();
    low->SetFrame({10, 20, 100, 50});
    low->Show();
    // High lies above the overlay (5 against 3), so it must be missing from the list below, while
    // Low, with no level set, is in it.
    high->SetLevel(5);
    high->Show();
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE(HandleWindowCommandLine("foreign-window add 4242 100 100 400 300 Text Edit"));
    // Added after 4242 and therefore listed in front of it.
    ASSERT_TRUE(HandleWindowCommandLine("foreign-window add 77 0 0 1440 22 Window Server"));
    const auto own = static_cast<std::int32_t>(::getpid());
    // Bounds in the window server's coordinates: y from the top.
    EXPECT_EQ(Below(overlay->GetNumber()),
              (std::vector<Listed>{{own, kOwnWindowOwnerName, {10, screenHeight - 70, 100, 50}},
                                   {77, "Window Server", {0, 0, 1440, 22}},
                                   {4242, "Text Edit", {100, 100, 400, 300}}}));
    // The two conversions undo each other, so a round trip gives the frame back.
    EXPECT_EQ(ScreenToWindowServer(WindowServerToScreen({1, 2, 3, 4})), (WindowFrame{1, 2, 3, 4}));

    ASSERT_TRUE(HandleWindowCommandLine("foreign-window remove 77"));
    // Low and window 4242 are left.
    EXPECT_EQ(Below(overlay->GetNumber()).size(), 2u);
    const auto gone = HandleWindowCommandLine("foreign-window remove 77");
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.refusal, "no window of process 77 on the screen");
}

TEST_F(OnScreenWindowsTest, MalformedForeignWindowLinesAnswerTheUsage)
{
    // In turn: no name, a pid of zero, a negative one, one too large for 32 bits, a negative
    // width, numbers that are not finite, trailing letters, a missing pid, an unknown verb and no
    // verb.
    const std::vector<std::string> lines = {
        "foreign-window add 4242 100 100 400 300",
        "foreign-window add 0 1 1 1 1 Name",
        "foreign-window add -5 1 1 1 1 Name",
        "foreign-window add 99999999999 1 1 1 1 Name",
        "foreign-window add 12 1 1 -1 1 Name",
        "foreign-window add 12 nan 1 1 1 Name",
        "foreign-window add 12 1 1 inf 1 Name",
        "foreign-window add 12 1x 1 1 1 Name",
        "foreign-window remove",
        "foreign-window remove 1a",
        "foreign-window move 1",
        "foreign-window",
    };
    for (const std::string& line : lines)
    {
        SCOPED_TRACE(line);
        const auto answer = HandleWindowCommandLine(line);
        EXPECT_FALSE(answer);
        EXPECT_EQ(answer.refusal.rfind("usage: foreign-window add <pid>", 0), 0u) << answer.refusal;
    }
    // Another process at the front would mean that one of these lines had added its window after
    // all.
    EXPECT_TRUE(OnScreenWindowsBelow(0).empty() ||
                OnScreenWindowsBelow(0).front().ownerPID == static_cast<std::int32_t>(::getpid()));
}

}  // namespace
}  // namespace klplatform
