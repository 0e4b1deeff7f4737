#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/ScreenAreas.h"

namespace klplatform
{

// A monitor of the display: a RANDR output's name, its part of the root
// window and whether it is the primary one.
struct DisplayMonitor
{
    std::string name;
    ScreenArea area;
    bool primary = false;

    bool operator==(const DisplayMonitor& other) const
    {
        return name == other.name && area == other.area && primary == other.primary;
    }
};

// The pointer's shape: premultiplied 0xAARRGGBB pixels, rows from the top,
// and its hot spot. The serial names the shape for the server's lifetime.
struct PointerShape
{
    std::uint64_t serial = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t hotSpotX = 0;
    std::int32_t hotSpotY = 0;
    std::vector<std::uint32_t> pixels;
};

// The picture of an X display's root window, kept up to date in one shared
// memory segment (MIT-SHM) that the server writes into: the picture is
// read from there without a copy. Which parts changed comes from DAMAGE;
// only the rows of damaged areas are read again, so an idle desktop costs
// no reads. A server without DAMAGE (or without XFIXES, which its regions
// need) gets the whole screen read on every update.
//
// The monitors come from RANDR (its monitors, which `xrandr --setmonitor`
// also makes) and are read again when the server says the screen changed;
// a root window that grows or shrinks gets a segment of its new size. The
// pointer's shape comes from XFIXES when the server says it changed, kept
// by its serial, so a shape seen before is not fetched again.
//
// Pixels are 32-bit little-endian 0xXXRRGGBB words, rows `GetStride()` bytes
// apart, as the root window's 24- or 32-bit TrueColor visual lays them out.
//
// One thread at a time (the connection is this object's own).
class ScreenCaptureX11
{
public:
    // Connects to `display` (an X display name, ":0"); throws
    // std::runtime_error when the display cannot be opened, offers no MIT-SHM,
    // or its root is no 32-bit picture.
    explicit ScreenCaptureX11(const std::string& display);
    ~ScreenCaptureX11();
    ScreenCaptureX11(const ScreenCaptureX11&) = delete;
    ScreenCaptureX11& operator=(const ScreenCaptureX11&) = delete;

    std::uint32_t GetWidth() const;
    std::uint32_t GetHeight() const;
    std::uint32_t GetStride() const;
    // The picture, valid until an update that changes the size.
    std::uint8_t* GetPixels() const;
    bool HasDamage() const;

    // Brings the picture, the monitors and the pointer up to date and
    // answers the areas that may have changed since the last update: the
    // whole screen on the first update, after a change of size and without
    // DAMAGE; none while nothing was drawn. Throws std::runtime_error when
    // the server refuses the read (its connection lost).
    std::vector<ScreenArea> Update();

    // The monitors as of the last update, the primary first, then from the
    // top left; one covering the root where RANDR names none.
    const std::vector<DisplayMonitor>& GetMonitors() const;
    // The pointer's position on the root as of the last update.
    std::int32_t GetPointerX() const;
    std::int32_t GetPointerY() const;
    // The pointer's shape once after each change (the first update
    // included); none when it has not changed or XFIXES is missing.
    std::optional<PointerShape> TakePointerShape();

    // Windows kept out of the picture from the next update on: each one
    // shown is painted black where it lies on the root (its border
    // included), and that area counts as changed in every update; where one
    // was and is no more is read again. Unknown or unmapped windows are
    // passed over.
    void SetHiddenWindows(std::vector<std::uint64_t> windows);

    // The black screen: while on, the person at the display sees black over
    // every monitor (windows of this connection's own, kept above all
    // others) while the picture still shows the windows beneath, composed
    // from their own pictures (BlackScreenX11); every update reads the
    // whole picture then. False, nothing changed, where the server cannot
    // (no Composite or RENDER): CanBlackenScreen says so beforehand. Off
    // again by the destructor.
    bool SetBlackScreen(bool on);
    bool HasBlackScreen() const;
    bool CanBlackenScreen() const;

private:
    struct Connection;
    // A read the server refused (an X error).
    struct ScreenReadRefused : std::runtime_error
    {
        ScreenReadRefused() : std::runtime_error("the X server refused to hand over the screen") {}
    };
    void ReadRows(const ScreenRows& rows);
    // Whether the root's size changed since the last read of the monitors,
    // with the events the server sent up to now taken.
    bool SizeChangedMeanwhile();
    void TakeEvents();
    void ReadMonitors();
    void ReadPointerShape();
    // The picture's own update, before the hidden windows are painted out.
    std::vector<ScreenArea> ReadChanges();
    // Paints the hidden windows out; answers where they lie now.
    std::vector<ScreenArea> PaintHiddenWindows();

    std::unique_ptr<Connection> m_x;
    bool m_first = true;
};

}  // namespace klplatform
