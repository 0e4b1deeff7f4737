#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/jpeg/CJPEGCompressor.h"
#include "codec/tiles/CTile.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The encoding side of one tile, for recordings that re-encode a tile
// stream: it sorts the tile into a class by its colours and writes the
// two-colour mask and the progressive JPEG command of the tile. Reads 16-
// or 32-bit bitmaps; a tile outside the bitmap has no colours. The
// recorder's thread only.
class CTileEncoder : public CTile
{
public:
    // Tile classes: no pixels read, one colour, two colours, 3 to 128
    // colours, 129 to 255 colours, and more colours or a busy picture.
    enum Class : std::uint8_t
    {
        kNoColours = 0,
        kSolid = 1,
        kTwoColours = 2,
        kPalette128 = 3,
        kPalette255 = 4,
        kPhoto = 5,
    };
    // Encoding states: classified, and an image written.
    static constexpr std::uint8_t kStateStart = 1;
    static constexpr std::uint8_t kStateDone = 3;

    CTileEncoder(const CRect& rect, std::uint16_t index);
    ~CTileEncoder() override;

    void SetQuality(int quality) { m_quality = quality; }
    int GetQuality() const { return m_quality; }

    // Fills the tile's colour hash afresh (up to 256 colours) and sets the
    // class. A tile whose colour changes from pixel to pixel often enough is
    // a photo whatever its colour count.
    void Classify(const CBitmapBuffer& bitmap);
    Class GetClass() const { return m_class; }
    std::uint8_t GetState() const { return m_state; }

    // One bit per pixel in reading order, least significant bit first, set
    // where the pixel is `first` (32-bit pixels compared without alpha);
    // appends ceil(width x height / 8) bytes.
    void EncodeTwoColour16(const CBitmapBuffer& bitmap, std::vector<std::uint8_t>& out,
                           std::uint32_t first) const;
    void EncodeTwoColour32(const CBitmapBuffer& bitmap, std::vector<std::uint8_t>& out,
                           std::uint32_t first) const;

    // A self-contained JPEG tile command (encoding 13) of the tile's
    // current pixels: the whole progressive image, its shared header
    // (parameter 17) with the header's key (18) and the rest of the stream
    // (29). None, logged, when the image cannot be made.
    std::optional<klhelper::BCommand> CreateUpdateProgressiveJpeg(const CBitmapBuffer& bitmap);

private:
    template <typename Pixel>
    void EncodeTwoColour(const CBitmapBuffer& bitmap, std::vector<std::uint8_t>& out,
                         std::uint32_t first, std::uint32_t mask) const;

    std::uint8_t m_state = kStateStart;
    Class m_class = kNoColours;
    int m_quality = 75;
    CJPEGCompressor m_jpeg;
};

}  // namespace klshared
