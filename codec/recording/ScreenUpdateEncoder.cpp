#include "codec/recording/ScreenUpdateEncoder.h"

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/formats/CSimpleHash.h"
#include "codec/formats/ColourCounting.h"
#include "codec/formats/RunLengthFormats.h"

namespace klshared
{
namespace
{
// The marker of the 1-byte marker format over colour indexes.
constexpr std::uint32_t kIndexMarker = 255;
// The colour table's slots: room for the 255 colours counted, few probes.
constexpr std::uint32_t kColourTableSlots = 4096;
}  // namespace

ScreenUpdateEncoder::ScreenUpdateEncoder() : m_jpeg(true) {}

void ScreenUpdateEncoder::ReadPixelValues(const CBitmapBuffer& bitmap, const CRect& rect)
{
    m_values.clear();
    m_values.reserve(static_cast<std::size_t>(rect.Width() * rect.Height()));
    for (auto y = rect.top; y < rect.bottom; ++y)
    {
        const std::uint8_t* row = bitmap.Row(static_cast<std::uint32_t>(y));
        for (auto x = rect.left; x < rect.right; ++x)
        {
            m_values.push_back(bitmap.GetBitsPerPixel() == 32
                                   ? reinterpret_cast<const std::uint32_t*>(row)[x]
                                   : reinterpret_cast<const std::uint16_t*>(row)[x]);
        }
    }
}

klshared::ScreenUpdate ScreenUpdateEncoder::Encode(const CBitmapBuffer& bitmap, const CRect& rect,
                                                   int quality)
{
    klshared::ScreenUpdate update;
    update.rectangle = rect;
    update.rowStep = 1;
    update.firstRow = 0;
    update.encoding = 9;
    const std::uint32_t depth = bitmap.GetBitsPerPixel();
    if ((depth != 32 && depth != 16) || rect.IsRectEmpty() || !bitmap.GetRect().Contains(rect))
    {
        return update;
    }
    CSimpleHash table(kColourTableSlots);
    const std::uint32_t colours = CountColours(table, rect, bitmap);
    m_bytes.clear();
    if (colours >= 255)
    {
        if (quality < 100)
        {
            m_jpeg.Write(bitmap, rect, quality, m_bytes);
            update.data->Assign(m_bytes);
            update.encoding = 5;
        }
        else
        {
            ReadPixelValues(bitmap, rect);
            EncodeMarkerFormat(m_values, depth / 8, depth == 32 ? kMarker32 : kMarker16, m_bytes);
            update.data->Assign(m_bytes);
        }
        return update;
    }
    ReadPixelValues(bitmap, rect);
    for (std::uint32_t& value : m_values)
    {
        value = static_cast<std::uint32_t>(table.Get(value));
    }
    if (colours > 128)
    {
        EncodeMarkerFormat(m_values, 1, kIndexMarker, m_bytes);
    }
    else
    {
        EncodeColour128(m_values, m_bytes);
    }
    update.data->Assign(m_bytes);
    update.palette = ExportColourTable(table, colours, depth);
    return update;
}

}  // namespace klshared
