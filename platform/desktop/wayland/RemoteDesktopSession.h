#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ScreenAreas.h"

namespace klplatform
{

// One monitor's stream of a remote-desktop session: the PipeWire node that
// sends its frames and where the monitor lies on the desktop.
struct CastStream
{
    std::uint32_t node = 0;
    // The monitor's name where the compositor gives one ("Meta-0"); empty
    // through the portal, which names none.
    std::string name;
    ScreenArea area;
};

// The smallest area that holds every stream; empty for none.
ScreenArea DesktopBounds(const std::vector<CastStream>& streams);

// The pointer's buttons as evdev names them.
enum class EvdevButton : std::int32_t
{
    Left = 0x110,
    Right = 0x111,
    Middle = 0x112,
};

// A Wayland desktop shared and controlled by its compositor: one stream per
// monitor, taken from a PipeWire remote, and the compositor's own virtual
// pointer and keyboard, which take evdev codes and keysyms and apply the
// desktop's own keyboard layout. The session is the compositor's for as
// long as this object lives (its bus connection ends it otherwise too).
//
// Any thread; the calls are serialised inside.
class RemoteDesktopSession
{
public:
    virtual ~RemoteDesktopSession() = default;

    // The monitors' streams, in the compositor's order.
    virtual const std::vector<CastStream>& GetStreams() const = 0;
    // A new descriptor of the PipeWire remote to take the streams from, for
    // the caller to own; -1: the session's own PipeWire daemon.
    virtual int OpenPipeWireRemote() = 0;

    // The pointer to the point (x, y) of stream `stream` (an index of
    // GetStreams), in the stream's own pixels.
    virtual void MovePointer(std::size_t stream, double x, double y) = 0;
    virtual void SetButton(EvdevButton button, bool down) = 0;
    // `steps` notches of a wheel: positive down (or right), as evdev counts.
    virtual void Scroll(bool horizontal, std::int32_t steps) = 0;
    // A key that gives a character, by its keysym; the compositor finds it
    // on its layout.
    virtual void SetKeySym(std::uint32_t keysym, bool down) = 0;
    // A key by its evdev code.
    virtual void SetKeyCode(std::uint32_t code, bool down) = 0;

    // Why the desktop ended the session (the person at it stopped the
    // sharing, or the compositor closed it), in words; empty while it runs.
    // Once ended, the input goes nowhere.
    virtual std::string WhyEnded() { return std::string(); }
};

}  // namespace klplatform
