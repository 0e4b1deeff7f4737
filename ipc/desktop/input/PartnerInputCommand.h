#pragma once

#include <cstdint>
#include <optional>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// A partner's key command (type 8) or mouse command (type 4) of the session
// class, read as the receiving keyboard and the remote screen's mouse
// command define them.
struct PartnerInputCommand
{
    enum class Kind
    {
        // Every key and modifier let go.
        KeyReset,
        // One UTF-16 unit typed (`code`).
        KeyUnicode,
        // A virtual key (`code`) pressed or released, with its extended flag.
        Key,
        // The pointer at (x, y) with `buttons` held (1 left, 2 right, 16
        // middle) and a wheel's turn.
        Mouse,
    };
    Kind kind = Kind::Mouse;
    std::uint32_t code = 0;
    bool keyUp = false;
    bool extended = false;
    std::uint32_t buttons = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheel = 0;
    bool horizontal = false;
};

// None for a command of another type or class, or one whose parameters do
// not make one of the forms (each parameter counts only with its exact
// width).
std::optional<PartnerInputCommand> ReadPartnerInput(const klhelper::BCommand& command);

}  // namespace klshared
