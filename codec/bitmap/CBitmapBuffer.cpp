/*
 * Describes a picture in memory, either memory handed in by the caller or a block allocated here
 * and held in m_storage. Both constructors settle the allocated size first, then pass a stride
 * through Check, which alone sets m_stride and m_size and throws if they cannot hold the picture.
 */
#include "codec/bitmap/CBitmapBuffer.h"

#include <algorithm>

#include "codec/imaging/ImagePrimitives.h"
#include "core/errors/CException.h"

namespace klshared
{
namespace
{

Dimensions Allocated(std::uint32_t width, std::uint32_t height, Dimensions given)
{
    // An allocated area smaller than the picture would let rows run past the
    // memory, so it is never taken below the picture's own size.
    return {std::max(width, given.width), std::max(height, given.height)};
}

}  // namespace

// Only stores the pointer: the memory remains the caller's, and must cover stride times allocated
// height for as long as the pixels are used.
CBitmapBuffer::CBitmapBuffer(std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                             std::uint32_t bitsPerPixel, std::uint32_t stride, Dimensions allocated,
                             ColorFormat format)
    : m_data(data),
      m_width(width),
      m_height(height),
      m_bitsPerPixel(bitsPerPixel),
      m_allocated(Allocated(width, height, allocated)),
      m_format(format)
{
    if (stride == 0)
    {
        const std::uint64_t row = RowBytes(m_allocated.width, bitsPerPixel);
        // A plain cast could wrap to a small stride; the clamp lets Check see a huge one.
        stride = row > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(row);
    }
    Check(stride);
}

CBitmapBuffer::CBitmapBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                             std::uint32_t stride, Dimensions allocated, ColorFormat format)
    : m_width(width),
      m_height(height),
      m_bitsPerPixel(bitsPerPixel),
      m_allocated(Allocated(width, height, allocated)),
      m_format(format)
{
    if (stride == 0)
    {
        const std::uint64_t row = RowBytes(m_allocated.width, bitsPerPixel);
        if (row > 0xFFFFFFFFu)
        {
            throw klhelper::CException("CBitmapBuffer: row too long");
        }
        // The size is checked before anything is allocated.
        Check(static_cast<std::uint32_t>(std::min<std::uint64_t>(
            imaging::AlignedStep(static_cast<std::size_t>(row)), 0xFFFFFFFFu)));
        // m_stride was set from AlignedStep just above, so the image allocated here has to use
        // that same row step.
        auto image =
            imaging::AllocateAlignedImage(static_cast<std::size_t>(row), m_allocated.height);
        m_storage = std::move(image.memory);
    }
    else
    {
        Check(stride);
        // The pixels are not initialised. At least one byte is requested, even for a height of
        // zero.
        m_storage.reset(new std::uint8_t[std::max<std::uint32_t>(m_size, 1)],
                        std::default_delete<std::uint8_t[]>());
    }
    m_data = m_storage.get();
}

CBitmapBuffer::~CBitmapBuffer() = default;

// Reads the width, depth and allocated size, so these must be set before the call.
void CBitmapBuffer::Check(std::uint32_t stride)
{
    if (stride < RowBytes(m_width, m_bitsPerPixel))
    {
        throw klhelper::CException("CBitmapBuffer: stride shorter than a row");
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    const std::uint64_t size = std::uint64_t{stride} * m_allocated.height;
    if (size > 0xFFFFFFFFu)
    {
        throw klhelper::CException("CBitmapBuffer: size beyond 32 bits");
    }
    m_stride = stride;
    m_size = static_cast<std::uint32_t>(size);
}

// Covers the picture, not the possibly larger allocated area, so clipping to it leaves the extra
// columns and rows alone.
CRect CBitmapBuffer::GetRect() const
{
    // Widths beyond the signed range cannot be addressed by rectangles.
    const auto clampSigned = [](std::uint32_t v)
    { return static_cast<std::int32_t>(std::min<std::uint32_t>(v, 0x7FFFFFFFu)); };
    return CRect(0, 0, clampSigned(m_width), clampSigned(m_height));
}

}  // namespace klshared
