#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ipc/desktop/PartnerInputCommand.h"

namespace klplatform
{
class InputInjectorX11;
}

namespace klshared
{

// Posts the partner's key and mouse commands to the X display: the pointer
// to the command's pixel of the root window, the buttons that changed
// since the last command, a wheel's turn as clicks of buttons 4-7 (a turn
// of 120 or more counts in notches of 120, a smaller one in lines, the
// units the two kinds of sender use), virtual keys by their keysyms and
// typed characters on the display's current layout. A key reset, and the
// end, let go of every key and button still held.
//
// One thread at a time (the session's input thread).
class DisplayInput
{
public:
    // Throws CException when the display takes no posted input.
    explicit DisplayInput(const std::string& display);
    ~DisplayInput();
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;

    // False when the display had no key for the command's key or character.
    bool Post(const PartnerInputCommand& input);
    void ReleaseAll();
    // The display's own keyboard and pointer reach no window while blocked
    // (InputInjectorX11::SetLocalInputBlocked); false when another program
    // holds them. Whether they are blocked now: a hold that was lost meanwhile
    // says no.
    bool SetLocalInputBlocked(bool blocked);
    bool IsLocalInputBlocked() const;

private:
    void PostMouse(const PartnerInputCommand& input);
    bool PostUnicode(std::uint32_t unit);

    std::unique_ptr<klplatform::InputInjectorX11> m_injector;
    std::uint32_t m_buttons = 0;
    // The high half of a surrogate pair, waiting for its low half.
    std::uint32_t m_highSurrogate = 0;
};

}  // namespace klshared
