#include "codec/tiles/CTileArrayDecoder.h"

#include "core/wire/session/ScreenUpdateParameters.h"

#include <algorithm>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/cache/ScreenCaches.h"
#include "codec/formats/RunLengthFormats.h"
#include "codec/tiles/CTileDecoder.h"
#include "codec/tiles/ChunkStream.h"
#include "codec/video/IVideoDecoder.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kLowColourMarker = 15;
constexpr std::uint32_t kPaletteMarker = 255;

std::uint32_t Widen16(std::uint32_t value)
{
    const std::uint32_t red = (value >> 10) & 0x1F;
    const std::uint32_t green = (value >> 5) & 0x1F;
    const std::uint32_t blue = value & 0x1F;
    return 0xFF000000u | red << 19 | green << 11 | blue << 3;
}

std::uint32_t Nibble(const std::uint8_t* plane, std::size_t rowBytes, std::size_t x, std::size_t y,
                     bool lowPlane, bool oddLast)
{
    const std::uint8_t byte = plane[y * rowBytes + x / 2];
    // An odd last pixel has a byte of its own: high half in the high-nibble
    // planes, low half in the low-nibble planes.
    const bool high = (x % 2 == 0) && !(oddLast && lowPlane);
    return high ? byte >> 4 : byte & 0x0Fu;
}

}  // namespace

std::shared_ptr<CTileArrayDecoder> CTileArrayDecoder::Create(
    std::uint32_t tileSize, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
    std::shared_ptr<JpegHeaderCache> headers, std::shared_ptr<CTileCache> tileCache)
{
    if (!Acceptable(tileSize, width, height, L"CTileArrayDecoder"))
    {
        return nullptr;
    }
    return std::make_shared<CTileArrayDecoder>(tileSize, width, height, depth, std::move(headers),
                                               std::move(tileCache));
}

CTileArrayDecoder::CTileArrayDecoder(std::uint32_t tileSize, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t depth,
                                     std::shared_ptr<JpegHeaderCache> headers,
                                     std::shared_ptr<CTileCache> tileCache)
    : CTileGrid(tileSize, width, height, depth),
      m_headers(std::move(headers)),
      m_tileCache(std::move(tileCache))
{
    m_tiles.resize(GetTileCount());
}

CTileArrayDecoder::~CTileArrayDecoder() = default;

CTileDecoder& CTileArrayDecoder::Tile(std::uint16_t index)
{
    auto& tile = m_tiles[index];
    if (!tile)
    {
        tile =
            std::make_unique<CTileDecoder>(GetTileRect(index), index, m_headers, m_decompressors);
    }
    return *tile;
}

bool CTileArrayDecoder::Drawable(const CBitmapBuffer& bitmap) const
{
    return bitmap.GetBitsPerPixel() == 32;
}

bool CTileArrayDecoder::VideoActive() const
{
    return m_videoState != 0 && m_videoState != 4;
}

std::vector<std::uint32_t> CTileArrayDecoder::ReadColours(const klhelper::BCommand& command) const
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(ScreenParam::kColours);
    const std::size_t entry = m_depth == 32 ? 3 : 2;
    std::vector<std::uint32_t> colours;
    colours.reserve(bytes.Length() / entry);
    std::uint32_t value = 0;
    for (std::size_t at = 0; at + entry <= bytes.Length(); at += entry)
    {
        const std::uint8_t* p = bytes.Data() + at;
        if (m_depth == 32)
        {
            value =
                (value + (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16)) &
                0xFFFFFFu;
            colours.push_back(0xFF000000u | value);
        }
        else
        {
            value = (value + klhelper::ReadLE16(p)) & 0xFFFFu;
            colours.push_back(Widen16(value));
        }
    }
    return colours;
}

bool CTileArrayDecoder::DecodeTileEncoding(int encoding, const klhelper::BCommand& command,
                                           CBitmapBuffer& bitmap, CRect& update, bool ownVideo)
{
    switch (encoding)
    {
        case 10:
            DecodeSolid(command, bitmap, update);
            return true;
        case 11:
            DecodeTwoColour(command, bitmap, update);
            return true;
        case 12:
            DecodePalette(command, bitmap, update);
            return true;
        case 13:
            DecodeJpeg(command, bitmap, update);
            return true;
        case 14:
        case 19:
            DecodeVideo(command, bitmap, update, ownVideo);
            return true;
        case 15:
            StoreTilesInCache(command, bitmap);
            return true;
        case 16:
            RestoreTilesFromCache(command, bitmap, update);
            return true;
        case 20:
            DecodeLowColour(command, bitmap, update);
            return true;
        default:
            return false;
    }
}

void CTileArrayDecoder::DecodeSolid(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                                    CRect& update)
{
    const auto tiles = ReadTileList(command);
    const auto colours = ReadColours(command);
    const std::size_t expected = m_depth == 32 ? 3 : 2;
    if (colours.size() != 1 || command.GetParam(ScreenParam::kColours).Length() != expected)
    {
        return;
    }
    for (const std::uint16_t index : tiles)
    {
        Tile(index).FillSolid(bitmap, colours[0]);
        update = update.Union(GetTileRect(index));
    }
}

void CTileArrayDecoder::DecodeTwoColour(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                                        CRect& update)
{
    const auto tiles = ReadTileList(command);
    const auto colours = ReadColours(command);
    const std::size_t expected = m_depth == 32 ? 6 : 4;
    if (colours.size() != 2 || command.GetParam(ScreenParam::kColours).Length() != expected)
    {
        return;
    }
    ChunkReader chunks(command.GetParam(ScreenParam::kChunks));
    for (const std::uint16_t index : tiles)
    {
        if (chunks.Next() == 0)
        {
            break;
        }
        Tile(index).DecodeTwoColour(bitmap, chunks.GetPayload(), chunks.GetPayloadLength(),
                                    colours[0], colours[1]);
        update = update.Union(GetTileRect(index));
    }
}

void CTileArrayDecoder::DecodePalette(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                                      CRect& update)
{
    const auto tiles = ReadTileList(command);
    if (!Drawable(bitmap))
    {
        return;
    }
    const auto colours = ReadColours(command);
    std::vector<std::uint8_t> table(colours.size() * 4);
    for (std::size_t i = 0; i < colours.size(); ++i)
    {
        klhelper::WriteLE32(table.data() + 4 * i, colours[i]);
    }
    const ColourTable palette{table.data(), 4, static_cast<std::uint32_t>(colours.size())};
    const UnitPlane plane = UnitPlane::OfBitmap(bitmap);
    ChunkReader chunks(command.GetParam(ScreenParam::kChunks));
    // A strip: consecutive tiles of one grid row, decoded from one chunk.
    for (const auto& [firstAt, lastAt] : Strips(tiles))
    {
        const CRect strip = GetTileRect(tiles[firstAt]).Union(GetTileRect(tiles[lastAt]));
        if (chunks.Next() == 0)
        {
            break;
        }
        const DecodeArea area{strip, 0, 1};
        if (colours.size() >= 129 && colours.size() <= 255)
        {
            DecodeMarkerFormat(plane, area, chunks.GetPayload(), chunks.GetPayloadLength(), 1,
                               kPaletteMarker, &palette);
        }
        else
        {
            DecodeColour128(plane, area, chunks.GetPayload(), chunks.GetPayloadLength(), &palette);
        }
        if (bitmap.GetRect().Contains(strip))
        {
            update = update.Union(strip);
        }
    }
}

void CTileArrayDecoder::DecodeJpeg(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                                   CRect& update)
{
    const auto tiles = ReadTileList(command);
    if (tiles.empty() || !Drawable(bitmap))
    {
        return;
    }
    const CRect rect = GetTileRect(tiles.front());
    if (VideoActive() && rect.Overlaps(m_videoRegion))
    {
        return;
    }
    Tile(tiles.front()).ProcessProgressiveJpeg(command, bitmap);
    update = update.Union(rect);
}

void CTileArrayDecoder::DecodeLowColour(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                                        CRect& update)
{
    const auto tiles = ReadTileList(command);
    if (!Drawable(bitmap))
    {
        return;
    }
    ChunkReader chunks(command.GetParam(ScreenParam::kChunks));
    for (const std::uint16_t index : tiles)
    {
        if (chunks.Next() == 0)
        {
            break;
        }
        const CRect rect = GetTileRect(index);
        if (!bitmap.GetRect().Contains(rect) || rect.IsRectEmpty())
        {
            continue;
        }
        const auto w = static_cast<std::size_t>(rect.Width());
        const auto h = static_cast<std::size_t>(rect.Height());
        if (m_depth == 32)
        {
            const std::size_t wide = w + (w % 2);
            m_scratch.assign(wide * 3 * h, 0);
            UnitPlane block{m_scratch.data(), wide, 1, static_cast<std::uint32_t>(wide),
                            static_cast<std::uint32_t>(3 * h)};
            DecodeMarkerFormat(block, DecodeArea{block.Rect(), 0, 1}, chunks.GetPayload(),
                               chunks.GetPayloadLength(), 1, kLowColourMarker, nullptr);
            const std::size_t planeBytes = h * wide / 2;
            const std::size_t rowBytes = wide / 2;
            const bool odd = w % 2 != 0;
            for (std::size_t y = 0; y < h; ++y)
            {
                std::uint32_t* out = bitmap.Pixel32(static_cast<std::uint32_t>(rect.left),
                                                    static_cast<std::uint32_t>(rect.top + y));
                for (std::size_t x = 0; x < w; ++x)
                {
                    const bool oddLast = odd && x == w - 1;
                    std::uint32_t channel[3];
                    for (std::size_t c = 0; c < 3; ++c)
                    {
                        const std::uint32_t high = Nibble(m_scratch.data() + c * planeBytes,
                                                          rowBytes, x, y, false, oddLast);
                        const std::uint32_t low = Nibble(m_scratch.data() + (c + 3) * planeBytes,
                                                         rowBytes, x, y, true, oddLast);
                        channel[c] = high << 4 | low;
                    }
                    out[x] = 0xFF000000u | channel[2] << 16 | channel[1] << 8 | channel[0];
                }
            }
        }
        else
        {
            m_scratch.assign(w * h * 2, 0);
            UnitPlane block{m_scratch.data(), w * 2, 2, static_cast<std::uint32_t>(w),
                            static_cast<std::uint32_t>(h)};
            DecodeMarkerFormat(block, DecodeArea{block.Rect(), 0, 1}, chunks.GetPayload(),
                               chunks.GetPayloadLength(), 2, kMarker16, nullptr);
            for (std::size_t y = 0; y < h; ++y)
            {
                std::uint32_t* out = bitmap.Pixel32(static_cast<std::uint32_t>(rect.left),
                                                    static_cast<std::uint32_t>(rect.top + y));
                for (std::size_t x = 0; x < w; ++x)
                {
                    out[x] = Widen16(klhelper::ReadLE16(m_scratch.data() + 2 * (y * w + x)));
                }
            }
        }
        update = update.Union(rect);
    }
}

void CTileArrayDecoder::DecodeVideo(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                                    CRect& update, bool ownVideo)
{
    const auto [hasStatus, status] = command.GetParamUChar(ScreenParam::kVideoStatus);
    if (hasStatus != 0 && status != 0)
    {
        const int encoding = command.GetParamUChar(ScreenParam::kEncoding).second;
        if ((!m_videoDecoder || m_videoDecoder->GetCodec() != encoding) && status != 4 &&
            status != 6)
        {
            m_videoDecoder = CreateVideoDecoder(
                encoding, static_cast<std::int32_t>(m_width), static_cast<std::int32_t>(m_height),
                command.GetParamBool(ScreenParam::kGapFilling).second,
                command.GetParamUInt(ScreenParam::kFragmentsPerFrame).second);
        }
        if (ownVideo)
        {
            m_videoState = status;
            if (m_videoDecoder && (status == 2 || status == 5))
            {
                m_videoDecoder->Reset();
            }
            m_videoRect = update;
        }
        else
        {
            m_screenArea = update;
        }
        m_videoRegion = m_videoRect.Intersect(m_screenArea);
        return;
    }
    if (!m_videoDecoder)
    {
        klhelper::Log(L"CTileArrayDecoder::DecodeVideo() received video data before video status",
                      klhelper::LogLevelError);
        return;
    }
    if (m_videoState == 4)
    {
        return;
    }
    const klhelper::ByteArrayTuple data = command.GetParam(ScreenParam::kChunks);
    m_videoDecoder->Decode(
        bitmap, m_videoRegion, data.Data(), data.Length(),
        command.GetParamUInt(ScreenParam::kFrameNumber).second,
        std::uint32_t{command.GetParamUChar(ScreenParam::kFragmentCount).second} + 1);
    update = m_videoRegion;
}

klhelper::ByteArrayTuple CTileArrayDecoder::ReadTileKeys(const klhelper::BCommand& command,
                                                         std::size_t tiles, const wchar_t* mismatch)
{
    const klhelper::ByteArrayTuple keys = command.GetParam(ScreenParam::kTileKeys);
    if (keys.Length() != tiles * 4)
    {
        klhelper::Log(mismatch, klhelper::LogLevelError);
        return {};
    }
    return keys;
}

void CTileArrayDecoder::StoreTilesInCache(const klhelper::BCommand& command, CBitmapBuffer& bitmap)
{
    const auto tiles = ReadTileList(command);
    const klhelper::ByteArrayTuple keys = ReadTileKeys(
        command, tiles.size(), L"CTileArrayDecoder::StoreTilesInCache tiles don't match");
    if (keys.Data() == nullptr)
    {
        return;
    }
    for (std::size_t i = 0; i < tiles.size(); ++i)
    {
        const CRect rect = GetTileRect(tiles[i]);
        if (VideoActive() && rect.Overlaps(m_videoRegion))
        {
            klhelper::Log(L"CTileArrayDecoder::StoreTilesInCache tried to cache video tile.",
                          klhelper::LogLevelError);
        }
        if (m_tileCache)
        {
            m_tileCache->Put(klhelper::ReadLE32(keys.Data() + 4 * i), rect,
                             Tile(tiles[i]).GetTileData(bitmap));
        }
    }
}

void CTileArrayDecoder::RestoreTilesFromCache(const klhelper::BCommand& command,
                                              CBitmapBuffer& bitmap, CRect& update)
{
    const auto tiles = ReadTileList(command);
    const klhelper::ByteArrayTuple keys = ReadTileKeys(
        command, tiles.size(), L"CTileArrayDecoder::RestoreTilesFromCache tiles don't match");
    if (keys.Data() == nullptr)
    {
        return;
    }
    for (std::size_t i = 0; i < tiles.size(); ++i)
    {
        const CRect rect = GetTileRect(tiles[i]);
        if ((VideoActive() && rect.Overlaps(m_videoRegion)) || !m_tileCache)
        {
            continue;
        }
        if (m_tileCache->RestoreTile(klhelper::ReadLE32(keys.Data() + 4 * i), Tile(tiles[i]),
                                     bitmap))
        {
            update = update.Union(rect);
        }
    }
}

bool CTileArrayDecoder::TakeLostFrames()
{
    return m_videoDecoder ? m_videoDecoder->TakeLostFrames() : false;
}

}  // namespace klshared
