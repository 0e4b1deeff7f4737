#include "gui/client/screen/view/ImageBufferProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/bitmap/BitmapHelper.h"
#include "codec/bitmap/CBitmapBuffer.h"

namespace klgui
{
namespace
{

// Rounded outward to whole pixels, then limited to (0, 0, limit).
klui::ImageRect IntegralRectWithin(const klui::ImageRect& rect, klui::ImageSize limit)
{
    const double left = std::max(0.0, std::floor(rect.x));
    const double bottom = std::max(0.0, std::floor(rect.y));
    const double right = std::min(limit.width, std::ceil(rect.x + rect.width));
    const double top = std::min(limit.height, std::ceil(rect.y + rect.height));
    if (!(right > left) || !(top > bottom) || !std::isfinite(right - left) ||
        !std::isfinite(top - bottom))
    {
        return klui::ImageRect{};
    }
    return klui::ImageRect{left, bottom, right - left, top - bottom};
}

// At 4 bits two pixels share a byte: the rectangle grows to whole bytes.
void WidenToWholeBytes(klui::ImageRect& rect)
{
    if (static_cast<std::int64_t>(rect.x) % 2 != 0)
    {
        rect.x -= 1;
        rect.width += 1;
    }
    if (static_cast<std::int64_t>(rect.width) % 2 != 0)
    {
        rect.width += 1;
    }
}
}  // namespace

ImageBufferProcessor::ImageBufferProcessor(ImageBufferDataProvider& provider)
    : m_provider(provider), m_bitsPerPixel(provider.BitsPerPixel())
{
    SetSize(provider.BufferSize());
}

ImageBufferProcessor::~ImageBufferProcessor() = default;

void ImageBufferProcessor::SetPaletteData(const klhelper::ByteArrayTuple& palette)
{
    m_paletteData = palette;
}

void ImageBufferProcessor::SetSize(klui::ImageSize size)
{
    m_size = size;
    Rebuild();
}

void ImageBufferProcessor::SetBitsPerPixel(std::uint32_t bitsPerPixel)
{
    m_bitsPerPixel = bitsPerPixel;
    Rebuild();
}

void ImageBufferProcessor::Rebuild()
{
    m_conversion.reset();
    const std::uint32_t rowPixels = m_provider.BytesInBufferPerRow();
    if (rowPixels == 0 || !(m_size.height >= 1))
    {
        return;
    }
    const auto height = static_cast<std::uint32_t>(m_size.height);
    // Made for every depth: a later depth change to a palette format finds
    // it ready.
    m_conversion = std::make_shared<klshared::CBitmapBuffer>(
        rowPixels, height, 32, 0, klshared::Dimensions{rowPixels, height},
        klshared::CBitmapBuffer::ColorFormat::Default);
    const std::uint32_t length = m_paletteData.Length();
    if (m_bitsPerPixel <= 8 && length >= 1 && length <= (4u << m_bitsPerPixel))
    {
        std::memcpy(m_palette.data(), m_paletteData.Data(), length);
        return;
    }
    if (m_bitsPerPixel == 4)
    {
        klshared::BitmapHelper::FillGreyColourTable(m_palette.data());
    }
    else if (m_bitsPerPixel == 8)
    {
        klshared::BitmapHelper::Fill332ColourTable(m_palette.data());
    }
}

bool ImageBufferProcessor::TryLock()
{
    if (!m_provider.TryLock())
    {
        return false;
    }
    if (!(m_provider.BufferSize() == m_size))
    {
        m_provider.Unlock();
        return false;
    }
    return true;
}

void ImageBufferProcessor::Unlock()
{
    m_provider.Unlock();
}

void ImageBufferProcessor::ConvertIndexedPixels(const std::uint8_t* buffer,
                                                const klui::ImageRect& rect, Image& image)
{
    const std::uint32_t depth = m_bitsPerPixel;
    const auto bitmapHeight = static_cast<std::int64_t>(m_size.height);
    const auto minX = static_cast<std::int64_t>(rect.x);
    const auto maxX = static_cast<std::int64_t>(rect.x + rect.width);
    const auto minY = static_cast<std::int64_t>(rect.y);
    const auto maxY = static_cast<std::int64_t>(rect.y + rect.height);
    const std::int64_t pixelsPerByte = depth == 4 ? 2 : 1;
    const std::uint32_t bytesPerRow = m_provider.BytesPerRow();
    // The view's row y is the bitmap's row H - 1 - y.
    const std::int64_t firstRow = std::max<std::int64_t>(0, bitmapHeight - maxY);
    const std::int64_t endRow =
        std::min<std::int64_t>({bitmapHeight - minY, m_conversion->GetHeight()});
    const std::int64_t endColumn = std::min<std::int64_t>(
        {maxX, m_conversion->GetWidth(), std::int64_t{bytesPerRow} * pixelsPerByte});
    for (std::int64_t row = firstRow; row < endRow; ++row)
    {
        const std::uint8_t* const source = buffer + row * bytesPerRow;
        auto* const target = reinterpret_cast<std::uint8_t*>(
            m_conversion->Pixel32(0, static_cast<std::uint32_t>(row)));
        for (std::int64_t column = minX; column < endColumn; ++column)
        {
            const std::uint8_t byte = source[column / pixelsPerByte];
            const std::uint8_t index =
                depth == 8 ? byte
                           : static_cast<std::uint8_t>(column % 2 == 0 ? byte >> 4 : byte & 0x0F);
            std::uint8_t* const pixel = target + 4 * column;
            std::memcpy(pixel, &m_palette[4u * index], 3);
            pixel[3] = 0;
        }
    }
    image.bitsPerPixel = 32;
    image.bytesPerRow = m_conversion->GetStride();
    image.pixels = m_conversion->GetData() + 4 * minX +
                   std::max<std::int64_t>(0, bitmapHeight - maxY) * image.bytesPerRow;
}

std::optional<ImageBufferProcessor::Image> ImageBufferProcessor::CopyImageInRect(
    const klui::ImageRect& requested)
{
    const std::uint8_t* const buffer = m_provider.Buffer();
    if (!buffer)
    {
        return std::nullopt;
    }
    klui::ImageRect rect = IntegralRectWithin(requested, m_provider.BufferSize());
    if (rect.width <= 0 || rect.height <= 0)
    {
        return std::nullopt;
    }
    const std::uint32_t depth = m_bitsPerPixel;
    const auto bitmapHeight = static_cast<std::int64_t>(m_size.height);
    Image image;
    image.bitsPerComponent = depth == 16 ? 5 : 8;
    image.bitmapInfo = depth == 16 ? kInfo16Bit : kInfo32Bit;
    if (depth == 0)
    {
        return std::nullopt;
    }
    if (depth == 4 || depth == 8)
    {
        if (depth == 4)
        {
            WidenToWholeBytes(rect);
        }
        if (!m_conversion)
        {
            return std::nullopt;
        }
        ConvertIndexedPixels(buffer, rect, image);
    }
    else
    {
        image.bitsPerPixel = depth;
        image.bytesPerRow = m_provider.BytesPerRow();
        image.pixels = buffer + (depth / 8) * static_cast<std::int64_t>(rect.x) +
                       std::max<std::int64_t>(
                           0, bitmapHeight - static_cast<std::int64_t>(rect.y + rect.height)) *
                           image.bytesPerRow;
    }
    image.width = static_cast<std::uint32_t>(rect.width);
    image.height = static_cast<std::uint32_t>(rect.height);
    image.actual = rect;
    return image;
}

double ImageBufferProcessor::AspectRatio() const
{
    if (m_size.width < 0.5 || m_size.height < 0.5)
    {
        return 1.0;
    }
    return m_size.width / m_size.height;
}

}  // namespace klgui
