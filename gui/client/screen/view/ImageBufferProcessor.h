#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/ui/Images.h"
#include "core/bytes/ByteArrayTuple.h"

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// Where an image buffer processor takes its bitmap: the pixels, their
// geometry and the lock that keeps them from changing while drawn. Sizes
// and rectangles are the view's: bitmap pixels, origin bottom-left.
class ImageBufferDataProvider
{
public:
    virtual ~ImageBufferDataProvider() = default;
    virtual const std::uint8_t* Buffer() const = 0;
    virtual klui::ImageSize BufferSize() const = 0;
    virtual std::uint32_t BytesPerRow() const = 0;
    // The pixel width of the processor's conversion buffer: a row's bytes,
    // doubled below 8 bits a pixel (a 4-bit row holds two pixels a byte).
    virtual std::uint32_t BytesInBufferPerRow() const = 0;
    virtual std::uint32_t BitsPerPixel() const = 0;
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;
};

// Turns a rectangle of the provider's bitmap into an image over the
// bitmap's own memory (no copy); 4- and 8-bit pixels are first expanded
// through the palette into a 32-bit conversion buffer.
//
// Threads: the geometry (SetPaletteData, SetSize, SetBitsPerPixel) changes
// on the session's client thread while the panel holds its buffer mutex;
// the images are made on the main thread between TryLock and Unlock, and
// read the bitmap's memory, so they are used before Unlock.
class ImageBufferProcessor
{
public:
    // 16-bit pixels are 1-5-5-5 little-endian words, deeper ones 32-bit
    // little-endian words with the first byte unused (the window system's
    // "none, skip first" layouts).
    static constexpr std::uint32_t kInfo32Bit = 0x2006;
    static constexpr std::uint32_t kInfo16Bit = 0x1006;
    static constexpr std::size_t kPaletteBytes = 1024;

    // An image of part of the bitmap; valid until Unlock.
    struct Image
    {
        const std::uint8_t* pixels = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t bitsPerComponent = 0;
        std::uint32_t bitsPerPixel = 0;
        std::uint32_t bytesPerRow = 0;
        std::uint32_t bitmapInfo = 0;
        // The rectangle the image covers (widened to whole bytes at 4 bits).
        klui::ImageRect actual;
    };

    // The provider is not owned and outlives the processor.
    explicit ImageBufferProcessor(ImageBufferDataProvider& provider);
    ~ImageBufferProcessor();
    ImageBufferProcessor(const ImageBufferProcessor&) = delete;
    ImageBufferProcessor& operator=(const ImageBufferProcessor&) = delete;

    // Each change of the size or the depth rebuilds the conversion buffer
    // and the palette.
    void SetPaletteData(const klhelper::ByteArrayTuple& palette);
    void SetSize(klui::ImageSize size);
    void SetBitsPerPixel(std::uint32_t bitsPerPixel);
    klui::ImageSize GetSize() const { return m_size; }
    std::uint32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
    const std::array<std::uint8_t, kPaletteBytes>& GetPalette() const { return m_palette; }

    // The provider's lock, refused (and given back) while the provider's
    // bitmap and this processor disagree on the size.
    bool TryLock();
    void Unlock();

    // The image of `rect` (view coordinates), limited to the bitmap; none
    // outside it, for a depth of 0, or without a conversion buffer where
    // one is needed.
    std::optional<Image> CopyImageInRect(const klui::ImageRect& rect);

    const std::shared_ptr<klshared::CBitmapBuffer>& GetConversionBuffer() const
    {
        return m_conversion;
    }
    double AspectRatio() const;

private:
    void Rebuild();
    // Converts the rectangle's pixels of a 4- or 8-bit bitmap through the
    // palette into the 32-bit conversion buffer; `image` shows them there.
    void ConvertIndexedPixels(const std::uint8_t* buffer, const klui::ImageRect& rect,
                              Image& image);

    ImageBufferDataProvider& m_provider;
    std::shared_ptr<klshared::CBitmapBuffer> m_conversion;
    std::array<std::uint8_t, kPaletteBytes> m_palette{};
    std::uint32_t m_bitsPerPixel = 0;
    klui::ImageSize m_size;
    klhelper::ByteArrayTuple m_paletteData;
};

}  // namespace klgui
