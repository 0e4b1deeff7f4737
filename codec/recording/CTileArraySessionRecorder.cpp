#include "codec/recording/CTileArraySessionRecorder.h"

#include "core/wire/session/ScreenUpdateParameters.h"

#include "codec/bitmap/BitmapDepthConversion.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/cache/ScreenCaches.h"
#include "codec/formats/RunLengthFormats.h"
#include "codec/tiles/CTileEncoder.h"
#include "codec/tiles/ChunkStream.h"
#include "core/bytes/Crc32c.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{
constexpr std::uint32_t kLowColourPlaneMarker = 15;
constexpr std::uint32_t kPaletteIndexMarker = 255;

void AddTileIndex(klhelper::BCommand& command, std::uint16_t index)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(index),
                                   static_cast<std::uint8_t>(index >> 8)};
    command.AddParam(ScreenParam::kFirstTile, bytes, 2);
}

void AddEncoding(klhelper::BCommand& command, std::uint8_t encoding)
{
    command.AddParam(ScreenParam::kEncoding, &encoding, 1);
}

void AddBytes(klhelper::BCommand& command, std::uint8_t number,
              const std::vector<std::uint8_t>& bytes)
{
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// The tile's pixel values in reading order.
std::vector<std::uint32_t> TilePixels(const CBitmapBuffer& bitmap, const CRect& rect)
{
    std::vector<std::uint32_t> values;
    values.reserve(static_cast<std::size_t>(rect.Width() * rect.Height()));
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        const std::uint8_t* row = bitmap.Row(static_cast<std::uint32_t>(y));
        for (std::int32_t x = rect.left; x < rect.right; ++x)
        {
            values.push_back(bitmap.GetBitsPerPixel() == 32
                                 ? reinterpret_cast<const std::uint32_t*>(row)[x]
                                 : reinterpret_cast<const std::uint16_t*>(row)[x]);
        }
    }
    return values;
}
}  // namespace

std::shared_ptr<CTileArraySessionRecorder> CTileArraySessionRecorder::Create(
    std::uint32_t tileSize, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
    std::shared_ptr<JpegHeaderCache> headers)
{
    if (!Acceptable(tileSize, width, height, L"CTileArraySessionRecorder"))
    {
        return nullptr;
    }
    return std::make_shared<CTileArraySessionRecorder>(tileSize, width, height, depth,
                                                       std::move(headers));
}

CTileArraySessionRecorder::CTileArraySessionRecorder(std::uint32_t tileSize, std::uint32_t width,
                                                     std::uint32_t height, std::uint32_t depth,
                                                     std::shared_ptr<JpegHeaderCache> headers)
    : CTileGrid(tileSize, width, height, depth), m_headers(std::move(headers))
{
    m_tiles.resize(GetTileCount());
    if (m_depth == 16 && GetTileCount() != 0)
    {
        m_bitmap16 = std::make_unique<CBitmapBuffer>(width, height, 16, 0, Dimensions{},
                                                     CBitmapBuffer::ColorFormat::Default);
    }
}

CTileArraySessionRecorder::~CTileArraySessionRecorder() = default;

CTileEncoder& CTileArraySessionRecorder::Tile(std::uint16_t index)
{
    auto& tile = m_tiles[index];
    if (!tile)
    {
        tile = std::make_unique<CTileEncoder>(GetTileRect(index), index);
        tile->SetQuality(m_quality);
    }
    return *tile;
}

void CTileArraySessionRecorder::SetQuality(int quality)
{
    m_quality = quality;
    for (const auto& tile : m_tiles)
    {
        if (tile)
        {
            tile->SetQuality(quality);
        }
    }
}

void CTileArraySessionRecorder::ReencodeTiles(const klhelper::BCommand& command,
                                              const CBitmapBuffer& bitmap,
                                              std::vector<klhelper::BCommand>& out)
{
    const auto tiles = ReadTileList(command);
    if (bitmap.GetBitsPerPixel() != 32)
    {
        klhelper::Log(L"CTileArraySessionRecorder::ReencodeTiles() the screen copy is not 32 bits",
                      klhelper::LogLevelError);
        return;
    }
    const klhelper::ByteArrayTuple streamId =
        command.GetParam(klhelper::BCommand::kParamStreamType);
    for (const std::uint16_t index : tiles)
    {
        CTileEncoder& tile = Tile(index);
        if (!bitmap.GetRect().Contains(tile.GetRect()))
        {
            // A screen copy smaller than the grid has nothing to give there.
            continue;
        }
        const CBitmapBuffer* source = &bitmap;
        if (m_bitmap16)
        {
            ReduceBitmapDepth(bitmap, *m_bitmap16, tile.GetRect());
            source = m_bitmap16.get();
        }
        tile.Classify(*source);
        klhelper::BCommand encoded(2, 4, nullptr);
        switch (tile.GetClass())
        {
            case CTileEncoder::kNoColours:
                continue;
            case CTileEncoder::kSolid:
                WriteSolid(tile, encoded);
                break;
            case CTileEncoder::kTwoColours:
                WriteTwoColour(tile, *source, encoded);
                break;
            case CTileEncoder::kPhoto:
                if (m_quality >= 100)
                {
                    WriteLowColour(tile, *source, encoded);
                }
                else
                {
                    std::optional<klhelper::BCommand> jpeg =
                        tile.CreateUpdateProgressiveJpeg(*source);
                    if (!jpeg)
                    {
                        continue;
                    }
                    encoded = std::move(*jpeg);
                    InlineJpegHeader(encoded);
                }
                break;
            default:
                WritePalette(tile, *source, encoded);
                break;
        }
        if (streamId.Data() != nullptr)
        {
            encoded.AddParam(klhelper::BCommand::kParamStreamType, streamId);
        }
        out.push_back(std::move(encoded));
    }
}

void CTileArraySessionRecorder::WriteColours(const std::vector<std::uint32_t>& colours,
                                             klhelper::BCommand& out) const
{
    const std::size_t entry = m_depth == 32 ? 3 : 2;
    const std::uint32_t mask = m_depth == 32 ? 0xFFFFFFu : 0xFFFFu;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(colours.size() * entry);
    std::uint32_t previous = 0;
    for (const std::uint32_t colour : colours)
    {
        const std::uint32_t difference = (colour - previous) & mask;
        previous = colour;
        for (std::size_t i = 0; i < entry; ++i)
        {
            bytes.push_back(static_cast<std::uint8_t>(difference >> (8 * i)));
        }
    }
    AddBytes(out, ScreenParam::kColours, bytes);
}

void CTileArraySessionRecorder::WriteSolid(CTileEncoder& tile, klhelper::BCommand& out)
{
    AddEncoding(out, 10);
    AddTileIndex(out, tile.GetIndex());
    WriteColours(tile.GetColorHash()->SortIndexes(), out);
}

void CTileArraySessionRecorder::WriteTwoColour(CTileEncoder& tile, const CBitmapBuffer& source,
                                               klhelper::BCommand& out)
{
    AddEncoding(out, 11);
    AddTileIndex(out, tile.GetIndex());
    const std::vector<std::uint32_t> colours = tile.GetColorHash()->SortIndexes();
    WriteColours(colours, out);
    ChunkWriter chunks;
    chunks.Buffer().reserve(4096);
    chunks.BeginChunk(1);
    if (m_depth == 32)
    {
        tile.EncodeTwoColour32(source, chunks.Buffer(), colours[0]);
    }
    else
    {
        tile.EncodeTwoColour16(source, chunks.Buffer(), colours[0]);
    }
    chunks.EndChunk();
    out.AddParam(ScreenParam::kChunks, chunks.GetData(),
                 static_cast<std::int32_t>(chunks.GetLength()));
}

void CTileArraySessionRecorder::WritePalette(CTileEncoder& tile, const CBitmapBuffer& source,
                                             klhelper::BCommand& out)
{
    AddEncoding(out, 12);
    AddTileIndex(out, tile.GetIndex());
    CColorHash& hash = *tile.GetColorHash();
    const std::vector<std::uint32_t> colours = hash.SortIndexes();
    WriteColours(colours, out);
    std::vector<std::uint32_t> indexes = TilePixels(source, tile.GetRect());
    for (std::uint32_t& value : indexes)
    {
        value = static_cast<std::uint32_t>(hash.Find(value));
    }
    // One tile, so one strip and one chunk.
    ChunkWriter chunks;
    chunks.Buffer().reserve(4096);
    chunks.BeginChunk(1);
    if (colours.size() >= 3 && colours.size() <= 128)
    {
        EncodeColour128(indexes, chunks.Buffer());
    }
    else
    {
        EncodeMarkerFormat(indexes, 1, kPaletteIndexMarker, chunks.Buffer());
    }
    chunks.EndChunk();
    out.AddParam(ScreenParam::kChunks, chunks.GetData(),
                 static_cast<std::int32_t>(chunks.GetLength()));
}

void CTileArraySessionRecorder::WriteLowColour(const CTileEncoder& tile,
                                               const CBitmapBuffer& source, klhelper::BCommand& out)
{
    AddEncoding(out, 20);
    AddTileIndex(out, tile.GetIndex());
    const CRect& rect = tile.GetRect();
    ChunkWriter chunks;
    chunks.Buffer().reserve(std::size_t{m_tileSize} * m_tileSize * 6);
    chunks.BeginChunk(1);
    if (m_depth == 32)
    {
        const auto w = static_cast<std::size_t>(rect.Width());
        const auto h = static_cast<std::size_t>(rect.Height());
        const std::size_t wide = w + (w % 2);
        const std::size_t rowBytes = wide / 2;
        const std::size_t planeBytes = h * rowBytes;
        // Six planes of nibbles: blue, green and red high halves, then their
        // low halves; two pixels a byte, an odd last pixel in a byte of its
        // own (high half in the high planes, low half in the low planes).
        std::vector<std::uint8_t> planes(6 * planeBytes, 0);
        for (std::size_t y = 0; y < h; ++y)
        {
            const std::uint32_t* row = source.Pixel32(static_cast<std::uint32_t>(rect.left),
                                                      static_cast<std::uint32_t>(rect.top + y));
            for (std::size_t x = 0; x < w; ++x)
            {
                const bool oddLast = (w % 2 != 0) && x == w - 1;
                for (std::size_t c = 0; c < 3; ++c)
                {
                    const std::uint32_t channel = (row[x] >> (8 * c)) & 0xFFu;
                    const std::size_t at = y * rowBytes + x / 2;
                    const bool highHalf = x % 2 == 0;
                    planes[c * planeBytes + at] |=
                        static_cast<std::uint8_t>(highHalf ? (channel >> 4) << 4 : channel >> 4);
                    const bool lowInHigh = highHalf && !oddLast;
                    planes[(c + 3) * planeBytes + at] |= static_cast<std::uint8_t>(
                        lowInHigh ? (channel & 0xFu) << 4 : channel & 0xFu);
                }
            }
        }
        EncodeMarkerFormat(std::vector<std::uint32_t>(planes.begin(), planes.end()), 1,
                           kLowColourPlaneMarker, chunks.Buffer());
    }
    else
    {
        EncodeMarkerFormat(TilePixels(source, rect), 2, kMarker16, chunks.Buffer());
    }
    chunks.EndChunk();
    out.AddParam(ScreenParam::kChunks, chunks.GetData(),
                 static_cast<std::int32_t>(chunks.GetLength()));
}

void CTileArraySessionRecorder::InlineJpegHeader(klhelper::BCommand& command)
{
    const auto [hasKey, key] = command.GetParamUInt(ScreenParam::kJpegHeaderKey);
    const klhelper::ByteArrayTuple header = command.GetParam(ScreenParam::kJpegHeader);
    if (hasKey != 0 && key != 0)
    {
        if (m_recordedHeaders.count(key) != 0)
        {
            return;
        }
        if (!header.Empty())
        {
            m_recordedHeaders.insert(key);
            return;
        }
        const klhelper::ByteArrayTuple cached =
            m_headers ? m_headers->Get(key) : klhelper::ByteArrayTuple();
        if (cached.Empty())
        {
            // The key stays unrecorded: a later tile of the same header gets
            // another chance to carry it, or the recording could never show
            // those tiles.
            klhelper::Log(L"CTileArraySessionRecorder: JPEG Header not found!",
                          klhelper::LogLevelError);
            return;
        }
        m_recordedHeaders.insert(key);
        command.AddParam(ScreenParam::kJpegHeader, cached);
        command.RemoveParam(ScreenParam::kJpegHeaderKey);
        return;
    }
    if (!header.Empty())
    {
        m_recordedHeaders.insert(klhelper::Crc32c(header.Data(), header.Length()));
    }
}

}  // namespace klshared
