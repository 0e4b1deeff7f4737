#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ipc/desktop/input/DesktopInput.h"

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
class DisplayInput : public DesktopInput
{
public:
    // Throws CException when the display takes no posted input.
    explicit DisplayInput(const std::string& display);
    ~DisplayInput() override;
    DisplayInput(const DisplayInput&) = delete;
    DisplayInput& operator=(const DisplayInput&) = delete;

    bool Post(const PartnerInputCommand& input) override;
    void ReleaseAll() override;
    // The display's own keyboards and pointers are off while blocked
    // (InputInjectorX11::SetLocalInputBlocked), switched on again by this
    // process's keeper should it end first; false when they cannot be
    // switched off (no keeper, no XInput 2, refused by the server).
    bool SetLocalInputBlocked(bool blocked) override;
    bool IsLocalInputBlocked() const override;
    bool CanBlockLocalInput() const override;
    void TakeDesktopEvents() override;

private:
    void PostMouse(const PartnerInputCommand& input);
    bool PostUnicode(std::uint32_t unit);

    std::unique_ptr<klplatform::InputInjectorX11> m_injector;
    std::uint32_t m_buttons = 0;
    partnerinput::SurrogateJoiner m_characters;
};

}  // namespace klshared
