#include "platform/application/windows/input/InputIdleTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
    const auto now = InputClock::now();
    NoteInput(InputKind::RightMouseDown, now + std::chrono::seconds(20));
    NoteInput(InputKind::RightMouseDown, now + std::chrono::seconds(10));
    EXPECT_DOUBLE_EQ(
        SecondsSinceLastInput(InputKind::RightMouseDown, now + std::chrono::seconds(25)), 5.0);
    // Asked before the input: no time has passed since.
    EXPECT_EQ(SecondsSinceLastInput(InputKind::RightMouseDown, now), 0.0);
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

// Under a real X server (the entry that starts Xvfb): the server's own idle
// time, which xdotool's pointer motion resets as a person's would.
TEST(DisplayIdleTimeXServerTest, ThePointerMovingOnTheDisplayResetsItsIdleTime)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        GTEST_SKIP() << "needs an X server (run by the entry under Xvfb)";
    }
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    {
        GTEST_SKIP() << "xdotool is not installed";
    }
    ASSERT_EQ(std::system("xdotool mousemove 10 10"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::optional<double> before = DisplayIdleSeconds();
    ASSERT_TRUE(before);
    EXPECT_GE(*before, 1.0);

    ASSERT_EQ(std::system("xdotool mousemove 200 150"), 0);
    const std::optional<double> after = DisplayIdleSeconds();
    ASSERT_TRUE(after);
    EXPECT_LT(*after, *before);
}

}  // namespace
}  // namespace klplatform
