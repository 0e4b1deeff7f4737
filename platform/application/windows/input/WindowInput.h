#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace klplatform
{

// The mouse over a window that takes raw input (a remote screen): a move, a
// button going down or up, or a turn of the wheel, at a point in points
// from the bottom left corner of the window's content.
struct PointerInput
{
    enum class Kind
    {
        Move,
        Down,
        Up,
        Wheel,
    };
    // The buttons, as the remote screen's button mask counts them.
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 2;
    static constexpr int kMiddleButton = 16;

    Kind kind = Kind::Move;
    double x = 0;
    double y = 0;
    // The button that went down or up; 0 for a move or the wheel.
    int button = 0;
    // Wheel: lines, positive away from the user (up, or right).
    int wheelDelta = 0;
    bool horizontal = false;
};

// A key going down or up while such a window has the focus, with the
// modifier keys held (ModifierKeys.h flags) and the characters it types.
struct KeyInput
{
    bool down = true;
    // The window system's key code (the Mac's virtual key numbers); 0 for a
    // key known by its characters only.
    std::uint16_t keyCode = 0;
    std::uint32_t modifierFlags = 0;
    // UTF-8; empty for a key that types nothing (a modifier, an arrow).
    std::string characters;
};

// The key of a name as the "key" line gives it: a single character, or one
// of "return", "tab", "space", "backspace", "delete", "escape", "left",
// "right", "up", "down", "shift", "control", "option", "command" (any
// case). Fills key code and characters; nothing for an unknown name.
std::optional<KeyInput> KeyInputForName(const std::string& name);

}  // namespace klplatform
