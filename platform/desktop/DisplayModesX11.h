#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// One size an output can be driven at, with its refresh rate in whole
// hertz (rounded; 0 where the mode names no timing).
struct DisplayMode
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh = 0;

    bool operator==(const DisplayMode& other) const
    {
        return width == other.width && height == other.height && refresh == other.refresh;
    }
};

// The resolution of the X display's main output, which a partner may
// change while the display is shared (RANDR 1.2): the sizes the output
// offers, a change to one of them (the root window takes the size that
// holds every output), and the way back to the resolution it had before
// the first change. The way back is left alone when the resolution was
// changed since by someone else (the person at the display chose it).
//
// The main output is the primary one, else the first connected output that
// shows a picture. A server whose output offers one size only (Xvfb) offers
// nothing to change.
//
// One thread at a time (the connection is this object's own).
class DisplayModesX11
{
public:
    // Connects to `display`; throws std::runtime_error when it cannot be
    // opened or has no RANDR 1.2.
    explicit DisplayModesX11(const std::string& display);
    // Restores.
    ~DisplayModesX11();
    DisplayModesX11(const DisplayModesX11&) = delete;
    DisplayModesX11& operator=(const DisplayModesX11&) = delete;

    // The main output's sizes, each once (at its fastest refresh), the
    // largest first; empty when it offers fewer than two.
    std::vector<DisplayMode> Modes();
    // The main output's size now; none without an output that shows.
    std::optional<DisplayMode> Current();
    // Drives the main output at the mode of that size (the fastest one
    // where several are), and sizes the root to hold every output. False,
    // nothing changed, without such a mode or when the server refuses.
    bool Change(std::uint32_t width, std::uint32_t height);
    // Back to the mode and root size before the first change, unless
    // another client changed the mode since; nothing without a change.
    void Restore();

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

}  // namespace klplatform
