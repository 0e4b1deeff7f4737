#pragma once

#include <cstdint>
#include <vector>

#include "codec/jpeg/CJPEGCompressor.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// EncodeScreenUpdate with its working buffers (the JPEG compressor's, the
// pixel values, the encoded bytes) kept from update to update: a sender that
// encodes the same rectangles frame after frame allocates only the
// records' pool buffers, which return to their pool. The output does not
// depend on what the encoder encoded before. One thread at a time.
class ScreenUpdateEncoder
{
public:
    ScreenUpdateEncoder();
    ScreenUpdateEncoder(const ScreenUpdateEncoder&) = delete;
    ScreenUpdateEncoder& operator=(const ScreenUpdateEncoder&) = delete;

    // As EncodeScreenUpdate.
    klshared::ScreenUpdate Encode(const CBitmapBuffer& bitmap, const CRect& rect, int quality);

private:
    // The rectangle's pixels in reading order into m_values.
    void ReadPixelValues(const CBitmapBuffer& bitmap, const CRect& rect);

    CJPEGCompressor m_jpeg;
    std::vector<std::uint32_t> m_values;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace klshared
