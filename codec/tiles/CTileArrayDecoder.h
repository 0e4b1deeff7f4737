#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/jpeg/JpegDecompressorPool.h"
#include "codec/tiles/CTileGrid.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CBitmapBuffer;
class CTileCache;
class CTileDecoder;
class IVideoDecoder;
class JpegHeaderCache;

// The decoding side of a tile stream: a grid of square tiles over the
// remote screen and one operation per tile encoding. Each operation reads
// its tile list, draws the listed tiles of the grid (indexes beyond the grid
// are ignored) and grows the update rectangle by what it drew. Writes
// 32-bit pixels; a bitmap of another depth or smaller than the grid is left
// alone. Created by the remote screen when display parameters announce a
// tile size; the screen decoder's thread only.
class CTileArrayDecoder : public CTileGrid
{
public:
    // The grid of tile size T over W x H pixels at the stream's depth (16 or
    // 32); none (logged) when the size is 0, the screen empty or the grid
    // beyond the 16-bit tile index.
    static std::shared_ptr<CTileArrayDecoder> Create(std::uint32_t tileSize, std::uint32_t width,
                                                     std::uint32_t height, std::uint32_t depth,
                                                     std::shared_ptr<JpegHeaderCache> headers,
                                                     std::shared_ptr<CTileCache> tileCache);
    CTileArrayDecoder(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
                      std::uint32_t depth, std::shared_ptr<JpegHeaderCache> headers,
                      std::shared_ptr<CTileCache> tileCache);
    ~CTileArrayDecoder();
    CTileArrayDecoder(const CTileArrayDecoder&) = delete;
    CTileArrayDecoder& operator=(const CTileArrayDecoder&) = delete;

    // The operation of a tile encoding (10-16, 19, 20); false for another
    // encoding.
    bool DecodeTileEncoding(int encoding, const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                            CRect& update, bool ownVideo);

    void DecodeSolid(const klhelper::BCommand& command, CBitmapBuffer& bitmap, CRect& update);
    void DecodeTwoColour(const klhelper::BCommand& command, CBitmapBuffer& bitmap, CRect& update);
    void DecodePalette(const klhelper::BCommand& command, CBitmapBuffer& bitmap, CRect& update);
    void DecodeJpeg(const klhelper::BCommand& command, CBitmapBuffer& bitmap, CRect& update);
    void DecodeLowColour(const klhelper::BCommand& command, CBitmapBuffer& bitmap, CRect& update);
    void DecodeVideo(const klhelper::BCommand& command, CBitmapBuffer& bitmap, CRect& update,
                     bool ownVideo);
    void StoreTilesInCache(const klhelper::BCommand& command, CBitmapBuffer& bitmap);
    void RestoreTilesFromCache(const klhelper::BCommand& command, CBitmapBuffer& bitmap,
                               CRect& update);

    // Whether the video decoder lost frames since the last call; clears it.
    bool TakeLostFrames();
    const CRect& GetVideoRegion() const { return m_videoRegion; }
    std::uint8_t GetVideoState() const { return m_videoState; }
    const std::shared_ptr<IVideoDecoder>& GetVideoDecoder() const { return m_videoDecoder; }

private:
    std::vector<std::uint32_t> ReadColours(const klhelper::BCommand& command) const;
    // One unsigned 32-bit key per listed tile (parameter 30); logs
    // `mismatch` and answers no bytes otherwise.
    static klhelper::ByteArrayTuple ReadTileKeys(const klhelper::BCommand& command,
                                                 std::size_t tiles, const wchar_t* mismatch);
    CTileDecoder& Tile(std::uint16_t index);
    bool VideoActive() const;
    bool Drawable(const CBitmapBuffer& bitmap) const;

    std::shared_ptr<JpegHeaderCache> m_headers;
    std::shared_ptr<CTileCache> m_tileCache;
    JpegDecompressorPool m_decompressors;  // before the tiles, which use it
    // Made on first use: most grids never see most of their tiles decoded
    // through a JPEG image.
    std::vector<std::unique_ptr<CTileDecoder>> m_tiles;

    std::shared_ptr<IVideoDecoder> m_videoDecoder;
    CRect m_videoRect;
    CRect m_screenArea;
    CRect m_videoRegion;
    std::uint8_t m_videoState = 0;
    std::vector<std::uint8_t> m_scratch;
};

}  // namespace klshared
