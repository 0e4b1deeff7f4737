#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/application/windows/WindowPicture.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// The whiteboard overlay's picture for the window layer: the last
// rasterised shapes, with their alpha, so that a view shows the screen
// through the clear pixels. Any thread.
class OverlayPicture final : public klplatform::WindowPicture
{
public:
    bool ReadPixels(const Reader& reader) const override;
    // A new picture; views redraw all of it.
    void SetBitmap(std::shared_ptr<klshared::CBitmapBuffer> bitmap);
    // Changes the picture in place while no view reads it; views redraw the
    // rectangles (pixels from the top left) that `painter` answers. Nothing
    // without a picture.
    using Painter =
        std::function<std::vector<klplatform::PictureRect>(klshared::CBitmapBuffer& bitmap)>;
    void Paint(const Painter& painter);
    std::shared_ptr<klshared::CBitmapBuffer> GetBitmap() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<klshared::CBitmapBuffer> m_bitmap;
};

}  // namespace klgui
