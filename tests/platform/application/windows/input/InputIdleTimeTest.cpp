#include "platform/application/windows/input/InputIdleTime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klplatform
{
namespace
{

constexpr InputKind kEveryInputKind[] = {InputKind::KeyDown, InputKind::ModifierFlagsChanged,
                                         InputKind::MouseMoved, InputKind::LeftMouseDown,
                                         InputKind::RightMouseDown};

// The kinds whose last input came at or after `since`.
std::vector<InputKind> KindsNotedSince(InputClock::time_point since)
{
    const auto now = InputClock::now();
    std::vector<InputKind> noted;
    for (const InputKind kind : kEveryInputKind)
    {
        const auto last =
            now - std::chrono::duration_cast<InputClock::duration>(
                      std::chrono::duration<double>(SecondsSinceLastInput(kind, now)));
        // A microsecond of rounding in the conversion back.
        if (last + std::chrono::microseconds(1) >= since)
        {
            noted.push_back(kind);
        }
    }
    return noted;
}

TEST(InputIdleTimeTest, WhatAPersonDoesInAWindowCountsAsInputOfItsKind)
{
    HeadlessWindow window(9301, "Idle input");
    window.Show();
    window.SetPointerInputHandler([](const PointerInput&) { return true; });
    window.SetKeyInputHandler([](const KeyInput&) { return true; });
    window.SetTextInputHandler([](const std::string&) { return true; });

    PointerInput move;
    PointerInput rightDown;
    rightDown.kind = PointerInput::Kind::Down;
    rightDown.button = PointerInput::kRightButton;
    PointerInput leftDown = rightDown;
    leftDown.button = PointerInput::kLeftButton;
    PointerInput leftUp = leftDown;
    leftUp.kind = PointerInput::Kind::Up;
    const KeyInput shiftUp = {false, 56, 0, ""};
    const KeyInput letterDown = {true, 0, 0, "a"};
    const KeyInput letterUp = {false, 0, 0, "a"};

    const struct
    {
        const char* name;
        std::function<void()> act;
        std::vector<InputKind> noted;
    } cases[] = {
        {"mouse moved", [&] { window.SendPointerInput(move); }, {InputKind::MouseMoved}},
        {"right button down",
         [&] { window.SendPointerInput(rightDown); },
         {InputKind::RightMouseDown}},
        {"left button down",
         [&] { window.SendPointerInput(leftDown); },
         {InputKind::LeftMouseDown}},
        {"a button going up", [&] { window.SendPointerInput(leftUp); }, {}},
        {"a modifier key released",
         [&] { window.SendKeyInput(shiftUp); },
         {InputKind::ModifierFlagsChanged}},
        {"a key down", [&] { window.SendKeyInput(letterDown); }, {InputKind::KeyDown}},
        {"a key going up", [&] { window.SendKeyInput(letterUp); }, {}},
        {"typed text", [&] { window.TypeText("hello"); }, {InputKind::KeyDown}},
        {"a click", [&] { window.Click(3, 4); }, {InputKind::LeftMouseDown}},
        {"a pressed button", [&] { window.Press("OK"); }, {InputKind::LeftMouseDown}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = InputClock::now();
        c.act();
        EXPECT_EQ(KindsNotedSince(before), c.noted);
    }
}

TEST(InputIdleTimeTest, TheLatestInputOfAKindWinsAndTimesNeverGoBack)
{
    // Times a few milliseconds ahead: a noted time never goes back, so the
    // test lasts until they have passed, and no later test finds an input
    // noted after its own start.
    const auto now = InputClock::now();
    const auto latest = now + std::chrono::milliseconds(2);
    NoteInput(InputKind::RightMouseDown, latest);
    NoteInput(InputKind::RightMouseDown, now + std::chrono::milliseconds(1));
    EXPECT_DOUBLE_EQ(
        SecondsSinceLastInput(InputKind::RightMouseDown, now + std::chrono::milliseconds(5)),
        0.003);
    // Asked before the input: no time has passed since.
    EXPECT_EQ(SecondsSinceLastInput(InputKind::RightMouseDown, now), 0.0);
    while (InputClock::now() <= latest)
    {
        std::this_thread::yield();
    }
}

TEST(InputIdleTimeTest, WithoutADisplayThereIsNoDisplayIdleTime)
{
    const char* display = std::getenv("DISPLAY");
    const std::optional<std::string> saved =
        display ? std::optional<std::string>(display) : std::nullopt;
    unsetenv("DISPLAY");
    EXPECT_FALSE(DisplayIdleSeconds());
    // A display that no server serves.
    setenv("DISPLAY", ":987", 1);
    EXPECT_FALSE(DisplayIdleSeconds());
    if (saved)
    {
        setenv("DISPLAY", saved->c_str(), 1);
    }
    else
    {
        unsetenv("DISPLAY");
    }
}

// An X server of the test's own (Xvfb) on a display number of its own,
// taken with the server's lock file, well above the numbers that servers
// choosing their own display take; DISPLAY names it while it runs.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        const char* saved = std::getenv("DISPLAY");
        if (saved)
        {
            m_savedDisplay = saved;
        }
        for (int number = 150; number < 200 && m_pid <= 0; ++number)
        {
            if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
            {
                continue;
            }
            Start(number);
        }
    }
    ~PrivateXServer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_savedDisplay)
        {
            setenv("DISPLAY", m_savedDisplay->c_str(), 1);
        }
        else
        {
            unsetenv("DISPLAY");
        }
    }
    bool Running() const { return m_pid > 0; }

private:
    void Start(int number)
    {
        const std::string display = ":" + std::to_string(number);
        // Without -noreset the server starts over whenever its last client
        // goes (xdotool, or the idle time's own question), which sets the
        // idle time back to nought.
        std::vector<std::string> arguments = {"Xvfb",       display,     "-screen", "0",
                                              "320x240x24", "-nolisten", "tcp",     "-noreset"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int started = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
        {
            return;
        }
        // Up when the number's lock names this server and its socket is
        // there; another server's lock, or its end, means the number is
        // taken.
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                return;
            }
            long holder = 0;
            std::ifstream(lock) >> holder;
            if (holder != 0 && holder != pid)
            {
                break;
            }
            if (holder == pid && access(socket.c_str(), F_OK) == 0)
            {
                m_pid = pid;
                setenv("DISPLAY", display.c_str(), 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    pid_t m_pid = -1;
    std::optional<std::string> m_savedDisplay;
};

// The server's own idle time, which xdotool's pointer motion resets as a
// person's would.
TEST(DisplayIdleTimeXServerTest, ThePointerMovingOnTheDisplayResetsItsIdleTime)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    PrivateXServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(std::system("timeout 20 xdotool mousemove 10 10"), 0);
    // The idle time grows while nobody moves: asked until a second passed,
    // as a loaded machine's server may take the motion late.
    std::optional<double> before = DisplayIdleSeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (before && *before < 1.0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before = DisplayIdleSeconds();
    }
    ASSERT_TRUE(before);
    ASSERT_GE(*before, 1.0);

    ASSERT_EQ(std::system("timeout 20 xdotool mousemove 200 150"), 0);
    const std::optional<double> after = DisplayIdleSeconds();
    ASSERT_TRUE(after);
    EXPECT_LT(*after, *before);
}

}  // namespace
}  // namespace klplatform
