#include "platform/desktop/ScreenSaverX11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace klplatform
{
namespace
{

// The test's X server as the person at it and the screen locker act on
// it: its own program for the screen saver (xset), and the server's
// answer to what shows now.
class ScreenSaverX11Test : public ::testing::Test
{
protected:
    ScreenSaverX11Test() : m_display(XOpenDisplay(std::getenv("DISPLAY"))) {}
    ~ScreenSaverX11Test() override
    {
        Saver("default");
        Saver("reset");
        if (m_display != nullptr)
        {
            XCloseDisplay(m_display);
        }
    }
    void SetUp() override { ASSERT_NE(m_display, nullptr); }

    static void Saver(const char* action)
    {
        const std::string command = std::string("xset s ") + action;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    bool SaverShows() { return Info().first; }
    // Milliseconds since the server last saw activity.
    unsigned long IdleMilliseconds() { return Info().second; }
    std::pair<bool, unsigned long> Info()
    {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        std::pair<bool, unsigned long> answer{false, 0};
        if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info))
        {
            answer = {info->state == ScreenSaverOn, info->idle};
        }
        XFree(info);
        return answer;
    }
    // Waits (up to ten seconds) until `done` holds.
    template <typename Condition>
    static bool Eventually(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The change the saver reports, waited for as the server sends it.
    static std::optional<bool> NextChange(ScreenSaverX11& saver)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (const std::optional<bool> change = saver.TakeChange())
            {
                return change;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    Display* m_display;
};

TEST_F(ScreenSaverX11Test, SharingWakesABlankScreen)
{
    Saver("activate");
    ASSERT_TRUE(SaverShows()) << "the server's saver did not start";
    ScreenSaverX11 saver(std::getenv("DISPLAY"));
    EXPECT_FALSE(SaverShows());
    EXPECT_EQ(saver.TakeChange(), std::optional<bool>(false)) << "the state after the wake";
    EXPECT_EQ(saver.TakeChange(), std::nullopt) << "told once";
}

TEST_F(ScreenSaverX11Test, ALockWhileSharedIsReportedAndSoIsItsEnd)
{
    ScreenSaverX11 saver(std::getenv("DISPLAY"));
    ASSERT_EQ(saver.TakeChange(), std::optional<bool>(false));
    Saver("activate");
    EXPECT_EQ(NextChange(saver), std::optional<bool>(true));
    Saver("reset");
    EXPECT_EQ(NextChange(saver), std::optional<bool>(false));
    EXPECT_EQ(saver.TakeChange(), std::nullopt);
}

// The server's own timeout blanks an idle screen within a second here;
// while the display is shared it does not, for all the idle time.
TEST_F(ScreenSaverX11Test, WhileSharedTheServersTimeoutBlanksNothing)
{
    Saver("1 0");
    ASSERT_TRUE(Eventually([this] { return SaverShows(); })) << "the timeout blanks nothing here";
    Saver("reset");
    ScreenSaverX11 saver(std::getenv("DISPLAY"));
    const unsigned long since = IdleMilliseconds();
    ASSERT_TRUE(Eventually([&] { return IdleMilliseconds() >= since + 2500; }));
    EXPECT_FALSE(SaverShows());
    EXPECT_EQ(saver.TakeChange(), std::optional<bool>(false));
}

TEST(ScreenSaverX11OpenTest, ADisplayThatCannotBeOpenedIsAnError)
{
    EXPECT_THROW(ScreenSaverX11(":9999"), std::runtime_error);
}

}  // namespace
}  // namespace klplatform
