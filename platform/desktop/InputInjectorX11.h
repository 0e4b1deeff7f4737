#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

class LocalInputKeeper;

// A key of the current layout and the modifiers (an X modifier mask) that
// give the wanted keysym at its level.
struct KeyStroke
{
    std::uint8_t keycode = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const KeyStroke& other) const
    {
        return keycode == other.keycode && modifiers == other.modifiers;
    }
};

// Posts a partner's pointer and keys to an X display through XTEST, as a
// keyboard and mouse attached to it would: keys are found by keysym in the
// current group of the display's XKB layout (what `setxkbmap` set), at the
// level whose modifiers give the keysym, so the character typed is the
// wanted one whatever layout the partner's own keyboard has. A character the
// layout lacks is bound to a spare keycode (one without symbols) for the
// moment and typed on it, as X servers for remote desktops commonly do; the
// spare keys are given back at the end.
//
// The keys and buttons this object holds down are tracked: ReleaseAll lets
// go of them all (a key reset, the session's end, the focus gone), as does
// the destructor.
//
// One thread at a time (the connection is this object's own).
class InputInjectorX11
{
public:
    // Connects to `display`; throws std::runtime_error when it cannot be
    // opened or offers no XTEST or XKB. The keeper (none: the local input
    // is not switched off) switches the local input on again should this
    // process end while it is off; it outlives this object.
    explicit InputInjectorX11(const std::string& display, LocalInputKeeper* keeper = nullptr);
    ~InputInjectorX11();
    InputInjectorX11(const InputInjectorX11&) = delete;
    InputInjectorX11& operator=(const InputInjectorX11&) = delete;

    // Moves the pointer to the root window's pixel.
    void MovePointer(std::int32_t x, std::int32_t y);
    // Presses or releases an X button (1 left, 2 middle, 3 right, 4-7 the
    // wheels).
    void SetButton(unsigned button, bool down);
    // A whole click of a wheel's button, `clicks` times.
    void ClickButton(unsigned button, unsigned clicks);

    // Presses or releases the key of the first of the keysyms the layout
    // has (the partner's modifiers are keys of their own, so none is added);
    // false when the layout has none of them. A release finds the key its
    // press took.
    bool SetKey(const std::vector<std::uint32_t>& keysyms, bool down);
    bool SetKey(std::uint32_t keysym, bool down)
    {
        return SetKey(std::vector<std::uint32_t>{keysym}, down);
    }
    // Types one character (a Unicode code point) with the modifiers of its
    // level, lifting for the moment the level modifiers held that would
    // change it; false when it can neither be found nor bound.
    bool TypeCharacter(char32_t character);
    void ReleaseAll();

    // While blocked, the display's own keyboards and pointers are switched
    // off (InputDevicesX11: the pointer does not move, no key reaches a
    // window); what is posted through XTEST, the partner's input, still
    // passes. False, nothing blocked, without a keeper or XInput 2, or when
    // the server refuses the switch. Unblocked by the destructor, and by
    // the keeper should this process end first. A device plugged in while
    // blocked is switched off as soon as its event is taken (TakeEvents).
    bool SetLocalInputBlocked(bool blocked);
    bool IsLocalInputBlocked() const;
    // Takes what the server told since: a new layout, and while blocked a
    // keyboard or pointer plugged in or switched on, which is switched off.
    // The posting calls take it themselves; an idle caller calls this now
    // and then.
    void TakeEvents();
    // Whether SetLocalInputBlocked can block: a keeper that took every note
    // so far and XInput 2. A note the keeper did not take while blocked
    // gives the block up (TakeEvents).
    bool CanBlockLocalInput() const;

    // Where the current layout has the keysym: the lowest level first; none
    // when it has it nowhere.
    std::optional<KeyStroke> FindKeySym(std::uint32_t keysym);

private:
    struct Connection;
    void Refresh();
    void SwitchOffWhatCameOn();
    // Notes `devices` with the keeper; false, and no block any more, once a
    // note was not taken.
    bool Keep(const std::vector<int>& devices);
    std::optional<std::uint8_t> BindSpare(std::uint32_t keysym);
    void PostKey(std::uint8_t keycode, bool down);

    std::unique_ptr<Connection> m_x;
};

}  // namespace klplatform
