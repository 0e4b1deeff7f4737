#pragma once

#include <cstdint>
#include <optional>

#include "ipc/desktop/input/PartnerInputCommand.h"

namespace klshared
{

// Where a session posts the partner's key and mouse commands: the shared
// desktop's own keyboard and pointer (an X display's, a Wayland
// compositor's). A key reset, and the end, let go of every key and button
// still held.
//
// One thread at a time (the session's input thread).
class DesktopInput
{
public:
    virtual ~DesktopInput() = default;

    // False when the desktop had no key for the command's key or character,
    // or refused it.
    virtual bool Post(const PartnerInputCommand& input) = 0;
    virtual void ReleaseAll() = 0;
    // The desktop's own keyboard and pointer reach no window while blocked;
    // false where they cannot be blocked (a desktop that offers no way to
    // switch them off, or none to be sure they come back on). Whether they
    // are blocked now.
    virtual bool SetLocalInputBlocked(bool /*blocked*/) { return false; }
    // Whether this desktop can block them at all: a partner is offered the
    // switch only then.
    virtual bool CanBlockLocalInput() const { return false; }
    // Called now and then while no input comes: takes what the desktop told
    // meanwhile (a keyboard plugged in while the local input is blocked,
    // which is then blocked too).
    virtual void TakeDesktopEvents() {}
    virtual bool IsLocalInputBlocked() const { return false; }
};

// The wire's rules that both kinds of desktop share.
namespace partnerinput
{

// The wire's mouse buttons, as bits of the command's button mask.
constexpr std::uint32_t kLeft = 1;
constexpr std::uint32_t kRight = 2;
constexpr std::uint32_t kMiddle = 4;
// The middle button as some senders name it.
constexpr std::uint32_t kMiddleToo = 16;

// How many notches a wheel's turn makes: a turn of 120 or more counts in
// notches of 120, a smaller one in lines (the units the two kinds of sender
// use), never more than 20 (a malformed turn must not post thousands).
std::uint32_t WheelNotches(std::int32_t wheel);

// The UTF-16 units of typed characters joined into code points: a high
// surrogate waits for its low half; a lone low half gives nothing.
class SurrogateJoiner
{
public:
    // The character `unit` completes; none while it waits, or for a lone
    // low half.
    std::optional<char32_t> Take(std::uint32_t unit);
    bool IsWaiting() const { return m_high != 0; }

private:
    std::uint32_t m_high = 0;
};

}  // namespace partnerinput
}  // namespace klshared
