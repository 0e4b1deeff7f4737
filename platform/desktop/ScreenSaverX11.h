#pragma once

#include <memory>
#include <optional>
#include <string>

namespace klplatform
{

// The X display's screen saver while the display is shared: the display
// neither blanks nor sleeps while a partner looks at it, and a screen that
// is locked (or blanked on request) is reported, as the partner's window
// must not show a desktop that the person at it cannot see either.
//
// Opening wakes the display as user activity does (a blank screen and a
// monitor put to sleep come back) and suspends the server's saver and its
// monitor power saving (MIT-SCREEN-SAVER's suspension, which the server
// ends by itself when this connection closes). A saver that a locker or
// the person at the display turns on all the same is noticed from the
// server's screen-saver events.
//
// One thread at a time (the connection is this object's own).
class ScreenSaverX11
{
public:
    // Connects to `display`; throws std::runtime_error when it cannot be
    // opened or offers no MIT-SCREEN-SAVER.
    explicit ScreenSaverX11(const std::string& display);
    ~ScreenSaverX11();
    ScreenSaverX11(const ScreenSaverX11&) = delete;
    ScreenSaverX11& operator=(const ScreenSaverX11&) = delete;

    // Whether the saver shows now (the screen locked or blanked), once
    // after it changed since the last call (the first call answers the
    // state after the wake); none while it stays as it was.
    std::optional<bool> TakeChange();

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
    std::optional<bool> m_told;
};

}  // namespace klplatform
