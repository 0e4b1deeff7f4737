#include "codec/recording/ScreenUpdateEncoding.h"

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/formats/ColourCounting.h"
#include "codec/formats/RunLengthFormats.h"
#include "codec/recording/ScreenUpdateEncoder.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/ScreenUpdateParameters.h"

namespace klshared
{
namespace
{
constexpr std::uint32_t kRecordBufferBytes = 100000;
// The first rows of the eight interlaced passes.
constexpr std::uint8_t kPassFirstRows[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendLE32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    const auto word = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
}
}  // namespace

ScreenUpdate::ScreenUpdate() : data(ResizableBufferPool::Instance()->Get(kRecordBufferBytes)) {}

klshared::ScreenUpdate EncodeScreenUpdate(const CBitmapBuffer& bitmap, const CRect& rect,
                                          int quality)
{
    return ScreenUpdateEncoder().Encode(bitmap, rect, quality);
}

std::vector<klshared::ScreenUpdate> EncodePaletteScreenUpdates(const CBitmapBuffer& bitmap,
                                                               const CRect& rect, bool interlace,
                                                               bool fourBit)
{
    std::vector<klshared::ScreenUpdate> updates;
    if (bitmap.GetBitsPerPixel() != (fourBit ? 4u : 8u) || rect.IsRectEmpty() ||
        !bitmap.GetRect().Contains(rect))
    {
        return updates;
    }
    // At 4 bits the rectangle counts bytes: every byte holding one of its
    // pixels (halving an odd right edge would lose the last pixel).
    const CRect area =
        fourBit ? CRect(rect.left / 2, rect.top, (rect.right + 1) / 2, rect.bottom) : rect;
    ByteValueMap map;
    const std::uint32_t values = map.Count(area, bitmap);
    const auto bitmapBytes = std::uint64_t{bitmap.GetHeight()} * bitmap.GetStride();
    const auto areaBytes = static_cast<std::uint64_t>(area.Width() * area.Height());
    const std::uint32_t passes = interlace && areaBytes > bitmapBytes / 3 ? 8 : 1;
    const bool raw = values > 127;

    klshared::ScreenUpdate first;
    first.encoding = 7;
    first.rectangle = area;
    first.rowStep = static_cast<std::uint8_t>(passes);
    if (!raw)
    {
        first.palette = map.ColourTable();
    }
    updates.push_back(std::move(first));

    const std::uint8_t marker = map.MarkerByte();
    for (std::uint32_t pass = 0; pass < passes; ++pass)
    {
        klshared::ScreenUpdate update;
        update.encoding = 8;
        update.firstRow = passes == 1 ? 0 : kPassFirstRows[pass];
        std::vector<std::uint32_t> units;
        for (std::int64_t y = area.top + update.firstRow; y < area.bottom; y += passes)
        {
            const std::uint8_t* row = bitmap.Row(static_cast<std::uint32_t>(y));
            for (std::int32_t x = area.left; x < area.right; ++x)
            {
                units.push_back(raw ? row[x] : static_cast<std::uint32_t>(map.IndexOf(row[x])));
            }
        }
        std::vector<std::uint8_t> bytes;
        if (raw)
        {
            update.markerPresent = true;
            update.marker = marker;
            EncodeMarkerFormat(units, 1, marker, bytes);
        }
        else
        {
            EncodeColour128(units, bytes);
        }
        update.data->Assign(bytes);
        updates.push_back(std::move(update));
    }
    return updates;
}

void WriteScreenUpdate(klhelper::BCommand& command, const klshared::ScreenUpdate& update)
{
    if (update.encoding != 0)
    {
        command.AddParam(ScreenParam::kEncoding, &update.encoding, 1);
    }
    const CRect& r = update.rectangle;
    if (r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0)
    {
        // The wire's rectangle includes its right and bottom.
        std::vector<std::uint8_t> bytes;
        AppendLE32(bytes, static_cast<std::int32_t>(r.left));
        AppendLE32(bytes, static_cast<std::int32_t>(r.top));
        AppendLE32(bytes, static_cast<std::int32_t>(r.right - 1));
        AppendLE32(bytes, static_cast<std::int32_t>(r.bottom - 1));
        command.AddParam(ScreenParam::kRect, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    if (update.encoding == 7 || update.encoding == 9)
    {
        if (update.rowStep != 0)
        {
            command.AddParam(ScreenParam::kRowStep, &update.rowStep, 1);
        }
        if (!update.palette.empty())
        {
            command.AddParam(ScreenParam::kColourTable, update.palette.data(),
                             static_cast<std::int32_t>(update.palette.size()));
        }
    }
    else if (update.encoding == 8)
    {
        command.AddParam(ScreenParam::kRowStep, &update.firstRow, 1);
        if (update.markerPresent)
        {
            command.AddParam(ScreenParam::kPassMarker, &update.marker, 1);
        }
    }
}

}  // namespace klshared
