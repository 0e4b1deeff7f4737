#pragma once

#include <cstdint>
#include <memory>

#include "core/system/CRect.h"

namespace klshared
{

struct Dimensions
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixel buffer that screen updates decode into and that the remote
// screen draws from. Row 0 comes first; rows are `stride` bytes apart. 32-bit
// pixels are little-endian 0xAARRGGBB words, 16-bit ones 1-5-5-5 (blue in
// bits 0-4), 8- and 4-bit ones indexes into the owner's colour table (two
// pixels a byte at 4 bits, the left one in the high half).
//
// Every buffer keeps stride >= the bytes of one row of `width` pixels and
// size = stride x allocated height with allocated height >= height, so the
// codec may address any pixel of GetRect() through Row(). A buffer has no
// lock; the owner guards buffers that another thread reads.
class CBitmapBuffer
{
public:
    enum class ColorFormat : int
    {
        Unknown = 0,
        Default = 1,  // every buffer of the screen codec and the remote screen
        // Video pictures for a video layer: packed 8-bit 4:2:2, bytes Y0 Cb Y1
        // Cr, 16 bits a pixel.
        Yuvs = 2,
    };

    // Over memory of the caller, which stays the caller's. A stride of 0
    // becomes the bytes of one row of the allocated width. Throws CException
    // when the stride cannot hold a row or the size does not fit 32 bits.
    CBitmapBuffer(std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                  std::uint32_t bitsPerPixel, std::uint32_t stride, Dimensions allocated,
                  ColorFormat format);
    // Allocates stride x allocated height bytes (not cleared); with stride 0
    // the rows are 64-byte aligned and the stride is the aligned row step.
    // Throws CException as above and std::bad_alloc when memory runs out.
    CBitmapBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                  std::uint32_t stride, Dimensions allocated, ColorFormat format);
    virtual ~CBitmapBuffer();
    CBitmapBuffer(const CBitmapBuffer&) = delete;
    CBitmapBuffer& operator=(const CBitmapBuffer&) = delete;

    // The largest screen that a partner's display parameters may describe:
    // 8192 x 8192 pixels (room for two 8K monitors side by side) of at most
    // 32 bits. The screen copies of both ends are made at the announced size;
    // without a bound one command could ask for gigabytes.
    static constexpr std::uint64_t kMaxScreenPixels = 8192ull * 8192ull;
    static constexpr std::uint32_t kMaxScreenBitsPerPixel = 32;
    static bool IsWithinScreenLimits(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bitsPerPixel)
    {
        return std::uint64_t{width} * height <= kMaxScreenPixels &&
               bitsPerPixel <= kMaxScreenBitsPerPixel;
    }

    // The bytes of one row of `width` pixels, rounded up to whole bytes.
    static std::uint64_t RowBytes(std::uint64_t width, std::uint32_t bitsPerPixel)
    {
        return (width * bitsPerPixel + 7) / 8;
    }

    std::uint8_t* GetData() const { return m_data; }
    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    std::uint32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
    std::uint32_t GetStride() const { return m_stride; }
    Dimensions GetDimensions() const { return {m_width, m_height}; }
    Dimensions GetAllocatedDimensions() const { return m_allocated; }
    ColorFormat GetColorFormat() const { return m_format; }
    CRect GetRect() const;
    std::uint8_t* Row(std::uint32_t y) const { return m_data + std::size_t{y} * m_stride; }
    // The 32-bit word of pixel (x, y) of a 32-bit buffer.
    std::uint32_t* Pixel32(std::uint32_t x, std::uint32_t y) const
    {
        return reinterpret_cast<std::uint32_t*>(Row(y)) + x;
    }

private:
    void Check(std::uint32_t stride);

    std::uint8_t* m_data = nullptr;
    std::shared_ptr<std::uint8_t> m_storage;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bitsPerPixel = 0;
    std::uint32_t m_size = 0;
    std::uint32_t m_stride = 0;
    Dimensions m_allocated;
    ColorFormat m_format = ColorFormat::Default;
};

}  // namespace klshared
