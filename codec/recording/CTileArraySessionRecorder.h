#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "codec/tiles/CTileGrid.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CBitmapBuffer;
class CTileEncoder;
class JpegHeaderCache;

// Re-encodes the tiles of a live tile stream for a recording, which must
// play without the connection's caches: every listed tile becomes one
// self-contained command (solid, two-colour, palette, low-colour or JPEG
// tile) made from the recorder's copy of the screen. JPEG tiles carry their
// header the first time its key appears in the recording. The recorder's
// thread only.
class CTileArraySessionRecorder : public CTileGrid
{
public:
    // None (logged) for a grid the 16-bit tile index cannot number.
    static std::shared_ptr<CTileArraySessionRecorder> Create(
        std::uint32_t tileSize, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
        std::shared_ptr<JpegHeaderCache> headers);
    CTileArraySessionRecorder(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
                              std::uint32_t depth, std::shared_ptr<JpegHeaderCache> headers);
    ~CTileArraySessionRecorder();
    CTileArraySessionRecorder(const CTileArraySessionRecorder&) = delete;
    CTileArraySessionRecorder& operator=(const CTileArraySessionRecorder&) = delete;

    // From 100 on, photo-like tiles are written losslessly as low-colour
    // tiles instead of JPEG.
    void SetQuality(int quality);
    int GetQuality() const { return m_quality; }

    // One command per tile listed in `command`, from the 32-bit screen
    // bitmap (at a 16-bit tile stream through a 16-bit copy), appended in
    // tile order; each keeps the stream ID (parameter 246) of `command`.
    // Tiles outside the bitmap are left out.
    void ReencodeTiles(const klhelper::BCommand& command, const CBitmapBuffer& bitmap,
                       std::vector<klhelper::BCommand>& out);
    // The first JPEG tile command of a header key in the recording gets the
    // header itself (from the connection's header cache) instead of the key.
    void InlineJpegHeader(klhelper::BCommand& command);
    // A new recording segment knows no header yet.
    void ForgetJpegHeaders() { m_recordedHeaders.clear(); }

private:
    CTileEncoder& Tile(std::uint16_t index);
    void WriteSolid(CTileEncoder& tile, klhelper::BCommand& out);
    void WriteTwoColour(CTileEncoder& tile, const CBitmapBuffer& source, klhelper::BCommand& out);
    void WritePalette(CTileEncoder& tile, const CBitmapBuffer& source, klhelper::BCommand& out);
    void WriteLowColour(const CTileEncoder& tile, const CBitmapBuffer& source,
                        klhelper::BCommand& out);
    // Parameter 28: the colours ascending, the first whole and every other
    // as its difference to the one before (3 bytes an entry at depth 32, 2
    // at depth 16).
    void WriteColours(const std::vector<std::uint32_t>& colours, klhelper::BCommand& out) const;

    std::shared_ptr<JpegHeaderCache> m_headers;
    std::set<std::uint32_t> m_recordedHeaders;
    int m_quality = 75;
    // Made on first use, like the decoder's tiles.
    std::vector<std::unique_ptr<CTileEncoder>> m_tiles;
    // The screen at the tile stream's 16 bits, when it has them.
    std::unique_ptr<CBitmapBuffer> m_bitmap16;
};

}  // namespace klshared
