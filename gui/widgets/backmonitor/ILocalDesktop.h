#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/system/CRect.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// How the back-monitor widget reaches a picture of this computer's screen:
// the recorder of incoming sessions keeps one (decoded from the session's
// screen updates, or taken from the service's images). The bitmap is read
// and replaced under the desktop mutex; any thread.
class ILocalDesktop
{
public:
    virtual ~ILocalDesktop() = default;
    // The bitmap to show; null while there is none.
    virtual std::shared_ptr<klshared::CBitmapBuffer> GetDesktopBitmap() = 0;
    virtual std::recursive_mutex& GetDesktopMutex() = 0;
    // Left unchanged while there is no bitmap.
    virtual void GetDesktopSize(std::uint32_t& width, std::uint32_t& height,
                                std::uint32_t& bitsPerPixel) = 0;
    virtual int GetMonitorCount() = 0;
    // A rectangle (right and bottom excluded) of the screen changed: it is
    // copied, grown by 4 pixels, into the bitmap GetDesktopBitmap hands out.
    virtual void OnDesktopRectChanged(const CRect& rect) = 0;
};

}  // namespace klgui
