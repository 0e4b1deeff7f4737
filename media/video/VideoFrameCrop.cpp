// CVideoFrame::Crop: the centred region of planar and 4:2:2 pictures.
#include <cstring>
#include <vector>

#include "media/video/CVideoFrame.h"

namespace klmultimedia
{

void CVideoFrame::Crop(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t oldWidth = m_format.width;
    const std::uint32_t oldHeight = m_format.height;
    if (width > oldWidth || height > oldHeight || (width == oldWidth && height == oldHeight) ||
        m_plane0 == nullptr)
    {
        return;
    }
    if (IsPacked422Format(m_format.pixelFormat))
    {
        CropPacked422(width, height);
    }
    else if (IsPlanarFormat(m_format.pixelFormat) && m_uPlane != nullptr && m_vPlane != nullptr)
    {
        CropPlanar(width, height);
    }
}

std::uint8_t* CVideoFrame::CropTarget(std::uint32_t size)
{
    if (OwnsPixels() && size <= m_ownBufferSize)
    {
        return m_ownBuffer.get();
    }
    // Kept aside until the new layout is in place: the old pixels may lie in
    // the buffer being replaced.
    return new std::uint8_t[size]();
}

void CVideoFrame::AdoptCrop(std::uint8_t* array, std::uint32_t size, std::uint32_t width,
                            std::uint32_t height)
{
    const bool inPlace = array == m_ownBuffer.get();
    std::shared_ptr<std::uint8_t[]> keep =
        inPlace ? m_ownBuffer : std::shared_ptr<std::uint8_t[]>(array);
    const std::uint32_t keepSize = inPlace ? m_ownBufferSize : size;
    VideoFormat format = m_format;
    format.width = width;
    format.height = height;
    const VideoFrameKind kind = m_kind;
    InitByBuffer(format, array, size, false);
    m_kind = kind;
    m_ownBuffer = std::move(keep);
    m_ownBufferSize = keepSize;
}

void CVideoFrame::CropPacked422(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t bytes = m_format.bitsPerPixel / 8;
    const std::uint32_t size = width * height * bytes;
    const std::uint32_t top = (m_format.height - height) / 2;
    // Pixels travel in pairs that share their chroma: the cut starts at an
    // even pixel, or the copy would swap luma and chroma bytes.
    const std::uint32_t left = (m_format.width - width) / 2 & ~1u;
    const std::int32_t oldStride = m_plane0Stride;
    const std::uint8_t* oldPlane = m_plane0;
    std::uint8_t* array = CropTarget(size);
    for (std::uint32_t row = 0; row < height; ++row)
    {
        // Rows move towards the start of the buffer: memmove for the
        // in-place case, where a row can overlap its own old place.
        std::memmove(array + static_cast<std::size_t>(row) * width * bytes,
                     oldPlane + static_cast<std::ptrdiff_t>(top + row) * oldStride + left * bytes,
                     static_cast<std::size_t>(width) * bytes);
    }
    AdoptCrop(array, size, width, height);
}

void CVideoFrame::CropPlanar(std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t ySize = width * height;
    const std::uint32_t size = ySize + 2 * (ySize / 4);
    const std::uint32_t top = (m_format.height - height) / 2;
    const std::uint32_t left = (m_format.width - width) / 2;
    const std::uint32_t chromaTop = (m_format.height - height) / 4;
    const std::uint32_t chromaLeft = (m_format.width - width) / 4;
    const std::uint32_t chromaWidth = width / 2;
    const std::uint32_t chromaHeight = height / 2;

    // The chroma rows wanted, taken out first: in place, the new Y plane and
    // the new chroma planes can cover old chroma rows not yet copied.
    std::vector<std::uint8_t> u(static_cast<std::size_t>(chromaWidth) * chromaHeight);
    std::vector<std::uint8_t> v(u.size());
    for (std::uint32_t row = 0; row < chromaHeight; ++row)
    {
        const std::size_t from =
            static_cast<std::size_t>(chromaTop + row) * m_chromaStride + chromaLeft;
        std::memcpy(u.data() + static_cast<std::size_t>(row) * chromaWidth, m_uPlane + from,
                    chromaWidth);
        std::memcpy(v.data() + static_cast<std::size_t>(row) * chromaWidth, m_vPlane + from,
                    chromaWidth);
    }

    const std::int32_t oldStride = m_plane0Stride;
    const std::uint8_t* oldPlane = m_plane0;
    std::uint8_t* array = CropTarget(size);
    for (std::uint32_t row = 0; row < height; ++row)
    {
        std::memmove(array + static_cast<std::size_t>(row) * width,
                     oldPlane + static_cast<std::ptrdiff_t>(top + row) * oldStride + left, width);
    }
    AdoptCrop(array, size, width, height);
    for (std::uint32_t row = 0; row < chromaHeight; ++row)
    {
        std::memcpy(m_uPlane + static_cast<std::size_t>(row) * m_chromaStride,
                    u.data() + static_cast<std::size_t>(row) * chromaWidth, chromaWidth);
        std::memcpy(m_vPlane + static_cast<std::size_t>(row) * m_chromaStride,
                    v.data() + static_cast<std::size_t>(row) * chromaWidth, chromaWidth);
    }
}

}  // namespace klmultimedia
