#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "ipc/desktop/input/DesktopInput.h"

namespace klplatform
{
class RemoteDesktopSession;
}

namespace klshared
{

// Posts the partner's key and mouse commands to a Wayland desktop through
// its remote-desktop session: the pointer to the monitor's stream under the
// command's point of the whole desktop (top left at (0, 0), as the screen
// source lays the monitors out), the buttons that changed as evdev buttons,
// a wheel's turn as notches. Characters go as keysyms, which the compositor
// finds on its own layout; keys without a character (modifiers, navigation,
// function keys, Return, BackSpace) as the evdev codes of their place. The
// wire's key codes map as for X (klplatform::KeySymsForVirtualKey).
//
// A compositor makes its virtual keyboard on the first key event it is
// sent and drops that event: a Shift pressed and released when the input
// opens makes the keyboard before the partner's first key.
class WaylandInput : public DesktopInput
{
public:
    // Throws CException when the compositor refuses the first key.
    explicit WaylandInput(std::shared_ptr<klplatform::RemoteDesktopSession> session);
    ~WaylandInput() override;

    bool Post(const PartnerInputCommand& input) override;
    void ReleaseAll() override;

private:
    void PostMouse(const PartnerInputCommand& input);
    bool PostKey(const PartnerInputCommand& input);
    bool PostCharacter(char32_t character);
    // A key by keysym or (for one without a character) by evdev code.
    void SetKey(std::uint32_t keysym, bool down);

    const std::shared_ptr<klplatform::RemoteDesktopSession> m_session;
    std::int32_t m_left = 0;
    std::int32_t m_top = 0;
    std::uint32_t m_buttons = 0;
    partnerinput::SurrogateJoiner m_characters;
    // The keys held down: (true, evdev code) or (false, keysym).
    std::set<std::pair<bool, std::uint32_t>> m_held;
};

}  // namespace klshared
