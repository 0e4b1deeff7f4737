// Whether a window's shown picture holds, pixel for pixel, the whiteboard
// overlay's shapes drawn whole: the check of the overlay tests, the drawing
// fuzz target and its benchmark that what was redrawn piecewise is what a
// whole redraw gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/bitmap/CBitmapBuffer.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "platform/application/windows/WindowPicture.h"

namespace kltest
{

inline bool ShowsOverlayWhole(const klplatform::WindowPicture& picture,
                              const klgui::KLWidgetWhiteboardOverlayView& view)
{
    const auto whole = view.Snapshot();
    bool same = false;
    picture.ReadPixels(
        [&](const klplatform::WindowPicture::Pixels& pixels)
        {
            same = pixels.width == static_cast<int>(whole->GetWidth()) &&
                   pixels.height == static_cast<int>(whole->GetHeight());
            for (int y = 0; same && y < pixels.height; ++y)
            {
                same = std::memcmp(pixels.data + std::size_t(y) * pixels.stride,
                                   whole->Row(static_cast<std::uint32_t>(y)),
                                   std::size_t(pixels.width) * 4) == 0;
            }
        });
    return same;
}

}  // namespace kltest
