#pragma once

#include <cstdint>
#include <memory>

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// The partner's pointer as this computer shows it: an ARGB picture
// (non-premultiplied 0xAARRGGBB words, rows top-down) with its hot spot.
// Immutable once made; any thread.
class CursorImage
{
public:
    CursorImage(std::shared_ptr<const klshared::CBitmapBuffer> pixels, std::int32_t hotSpotX,
                std::int32_t hotSpotY);

    const std::shared_ptr<const klshared::CBitmapBuffer>& GetPixels() const { return m_pixels; }
    std::uint32_t GetWidth() const;
    std::uint32_t GetHeight() const;
    std::int32_t GetHotSpotX() const { return m_hotSpotX; }
    std::int32_t GetHotSpotY() const { return m_hotSpotY; }

private:
    const std::shared_ptr<const klshared::CBitmapBuffer> m_pixels;
    const std::int32_t m_hotSpotX;
    const std::int32_t m_hotSpotY;
};

}  // namespace klgui
