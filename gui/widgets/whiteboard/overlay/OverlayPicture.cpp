/*
 * Keeps one shared bitmap behind a mutex: SetBitmap swaps it, Paint alters it in place, and
 * ReadPixels lends its pixels to a callback under the lock. SetBitmap and Paint call Updated with
 * the touched rectangles after the lock is released.
 */
#include "gui/widgets/whiteboard/overlay/OverlayPicture.h"

#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{

bool OverlayPicture::ReadPixels(const Reader& reader) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bitmap)
    {
        return false;
    }
    Pixels pixels;
    pixels.data = m_bitmap->GetData();
    pixels.width = static_cast<int>(m_bitmap->GetWidth());
    pixels.height = static_cast<int>(m_bitmap->GetHeight());
    pixels.stride = static_cast<int>(m_bitmap->GetStride());
    pixels.hasAlpha = true;
    // The mutex is held during this call and is not recursive, so the reader must not call back
    // into this object. The lock guards the data pointer only until the reader returns.
    reader(pixels);
    return true;
}

void OverlayPicture::SetBitmap(std::shared_ptr<klshared::CBitmapBuffer> bitmap)
{
    klplatform::PictureRect all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bitmap = std::move(bitmap);
        if (m_bitmap)
        {
            all.width = static_cast<int>(m_bitmap->GetWidth());
            all.height = static_cast<int>(m_bitmap->GetHeight());
        }
    }
    Updated({all});
}

void OverlayPicture::Paint(const Painter& painter)
{
    std::vector<klplatform::PictureRect> changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bitmap)
        {
            return;
        }
        changed = painter(*m_bitmap);
    }
    if (!changed.empty())
    {
        Updated(changed);
    }
}

std::shared_ptr<klshared::CBitmapBuffer> OverlayPicture::GetBitmap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bitmap;
}

}  // namespace klgui
