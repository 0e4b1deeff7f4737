#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// Writes one whole progressive JPEG image of a rectangle of a 32-, 16- or
// 4-bit bitmap (4 bits: grey). The colour order flag tells how the image's
// three channels lie in a 32-bit pixel, as for the decompressor: set, the
// bytes hold them in order; clear, the first and third are exchanged.
// The quality (0 to 100) is mapped onto the library's scale so that 75
// gives the library's 79 and 100 stays 100. The sample rows and the output
// block are kept from image to image, so that a compressor used again for
// images of one size allocates nothing of its own. One thread at a time.
class CJPEGCompressor
{
public:
    // Luma sampling of the colour images (chroma is always 1 x 1).
    enum class Sampling
    {
        LibraryDefault = 0,
        TwoByTwo = 1,
        TwoByOne = 2,
        OneByOne = 3,
        FourByOne = 4,
    };

    explicit CJPEGCompressor(bool colourOrderFlag, Sampling sampling = Sampling::LibraryDefault);
    ~CJPEGCompressor();
    CJPEGCompressor(const CJPEGCompressor&) = delete;
    CJPEGCompressor& operator=(const CJPEGCompressor&) = delete;

    // The image replaces `out`; a library error is logged and leaves `out`
    // empty. A rectangle outside the bitmap or empty writes nothing.
    void Write(const CBitmapBuffer& bitmap, const CRect& rect, int quality,
               std::vector<std::uint8_t>& out);

    // The library's quality for a quality of this codec.
    static int LibraryQuality(int quality);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace klshared
