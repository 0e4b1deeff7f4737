#include "gui/client/screen/CursorImage.h"

#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{

CursorImage::CursorImage(std::shared_ptr<const klshared::CBitmapBuffer> pixels,
                         std::int32_t hotSpotX, std::int32_t hotSpotY)
    : m_pixels(std::move(pixels)), m_hotSpotX(hotSpotX), m_hotSpotY(hotSpotY)
{
}

std::uint32_t CursorImage::GetWidth() const
{
    return m_pixels ? m_pixels->GetWidth() : 0;
}

std::uint32_t CursorImage::GetHeight() const
{
    return m_pixels ? m_pixels->GetHeight() : 0;
}

}  // namespace klgui
