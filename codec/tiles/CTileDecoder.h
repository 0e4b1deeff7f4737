#pragma once

#include <cstdint>
#include <memory>

#include "codec/jpeg/CJPEGDecompressor.h"
#include "codec/jpeg/JpegDecompressorPool.h"
#include "codec/tiles/CTile.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class JpegHeaderCache;

// The decoding side of one tile: solid and two-colour fills and the
// progressive JPEG image of the tile, whose header may come from the
// connection's header cache; the image's decompressor comes from the grid's
// pool and goes back once the image has ended. Writes 32-bit pixels inside
// the tile only; a tile outside the bitmap draws nothing. The tile array's
// thread.
class CTileDecoder : public CTile
{
public:
    // `decompressors` outlives the tile.
    CTileDecoder(const CRect& rect, std::uint16_t index, std::shared_ptr<JpegHeaderCache> headers,
                 JpegDecompressorPool& decompressors);
    ~CTileDecoder() override;

    void FillSolid(CBitmapBuffer& bitmap, std::uint32_t colour) const;
    // One bit per pixel in reading order, least significant bit first: set
    // paints the first colour, clear the second; ends with the chunk.
    void DecodeTwoColour(CBitmapBuffer& bitmap, const std::uint8_t* chunk, std::size_t length,
                         std::uint32_t first, std::uint32_t second) const;
    // A JPEG tile command: parameter 17 (header) or 18 (its key) starts a new
    // image in the inner rectangle of parameter 33, and parameter 29 carries
    // the next piece of the stream. Failures are logged and drop the update.
    void ProcessProgressiveJpeg(const klhelper::BCommand& command, CBitmapBuffer& bitmap);

private:
    bool Drawable(const CBitmapBuffer& bitmap) const;

    void ProcessProgressiveJpegPiece(const klhelper::BCommand& command, CBitmapBuffer& bitmap);

    JpegDecompressorPool& m_decompressors;
    // The decompressor of the image under way; none between images.
    std::unique_ptr<CJPEGDecompressor> m_jpeg;
    std::shared_ptr<JpegHeaderCache> m_headers;
};

}  // namespace klshared
