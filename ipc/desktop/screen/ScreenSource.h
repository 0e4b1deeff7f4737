#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/system/CRect.h"
#include "platform/desktop/ScreenCaptureX11.h"

namespace klshared
{

class CBitmapBuffer;

// The picture the desktop process shows its partner: the real screen, or
// the pattern screen where there is none.
//
// One thread at a time (the session's screen thread).
class ScreenSource
{
public:
    // Which monitor the picture shows and where it lies on the whole
    // desktop: the partner's pointer positions count from the desktop's top
    // left, its picture from the shown monitor's.
    struct MonitorView
    {
        std::uint32_t count = 1;
        // -1: all monitors.
        std::int32_t shown = 0;
        std::int32_t originX = 0;
        std::int32_t originY = 0;

        bool operator==(const MonitorView& other) const
        {
            return count == other.count && shown == other.shown && originX == other.originX &&
                   originY == other.originY;
        }
        bool operator!=(const MonitorView& other) const { return !(*this == other); }
    };

    // The pointer on the whole desktop and, when it changed since the last
    // call, its shape.
    struct Pointer
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::optional<klplatform::PointerShape> shape;
    };

    virtual ~ScreenSource() = default;

    virtual std::uint32_t GetWidth() const = 0;
    virtual std::uint32_t GetHeight() const = 0;
    // Brings the picture up to date for frame `frame` after `keys` keys of
    // the partner and answers where it may have changed since the last
    // update (every part of it on the first): nothing outside these areas
    // is compared or sent. Throws CException when the picture is lost.
    virtual std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) = 0;
    // The 32-bit picture of the screen's size; valid until the next update.
    virtual const CBitmapBuffer& GetPicture() const = 0;

    // As of the last update.
    virtual MonitorView GetMonitorView() const { return MonitorView{}; }
    // The partner asks for a monitor (-1: all); the next update shows it.
    // False for a monitor the screen does not have. Any thread.
    virtual bool SelectMonitor(std::int32_t monitor) { return monitor == 0 || monitor == -1; }
    // As of the last update; none for a screen without a pointer of its own.
    virtual std::optional<Pointer> TakePointer() { return std::nullopt; }
    // The sizes the partner may choose for the screen, as the display
    // parameters list them ("width x height x depth x refresh", ";" between,
    // the largest first); empty where the screen's size cannot be changed.
    // Any thread.
    virtual std::wstring GetResolutions() const { return std::wstring(); }
    // The partner chose a size of that list: the screen is driven at it and
    // a later update shows it. False, nothing changed, for a size it does
    // not offer. Any thread.
    virtual bool ChangeResolution(std::uint32_t, std::uint32_t) { return false; }
    // Back to the size the screen had before the partner's first choice,
    // unless the person at it chose another since. Any thread.
    virtual void RestoreResolution() {}
    // Whether the person at the screen can be shown black while the picture
    // still shows the desktop.
    virtual bool CanBlackenScreen() const { return false; }
    // Shows the person at the screen black (or the desktop again) from a
    // later update on; the picture stays the desktop's. Nothing where it
    // cannot. Any thread.
    virtual void SetBlackScreen(bool) {}
    // Whether the screen is locked (or blanked) now, once after each change
    // since the last call; none while it stays as it was, and always for a
    // screen that cannot be locked.
    virtual std::optional<bool> TakeLockChange() { return std::nullopt; }
    // Once, after the update that turned the picture into the pattern
    // screen because the desktop stopped being shared: why the partner sees
    // the pattern, in words for both sides; none otherwise.
    virtual std::optional<std::wstring> TakePatternScreenChange() { return std::nullopt; }
};

}  // namespace klshared
