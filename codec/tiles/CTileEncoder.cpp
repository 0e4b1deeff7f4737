#include "codec/tiles/CTileEncoder.h"

#include "core/wire/session/ScreenUpdateParameters.h"

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/jpeg/JpegHeaderWalker.h"
#include "core/bytes/Crc32c.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klshared
{
namespace
{
// A class hash stops counting here: the tile is then a photo anyway.
constexpr std::uint32_t kClassifyColours = 256;

template <typename Pixel>
void CountChanges(const CBitmapBuffer& bitmap, const CRect& rect, CColorHash& hash,
                  std::uint64_t& changes)
{
    Pixel previous = *reinterpret_cast<const Pixel*>(
        bitmap.Row(static_cast<std::uint32_t>(rect.top)) +
        std::size_t{static_cast<std::uint32_t>(rect.left)} * sizeof(Pixel));
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        const auto* row = reinterpret_cast<const Pixel*>(bitmap.Row(static_cast<std::uint32_t>(y)));
        for (std::int32_t x = rect.left; x < rect.right; ++x)
        {
            const Pixel pixel = row[x];
            if (pixel != previous)
            {
                ++changes;
                previous = pixel;
            }
            if (hash.Insert(pixel) >= kClassifyColours)
            {
                return;
            }
        }
    }
}
}  // namespace

CTileEncoder::CTileEncoder(const CRect& rect, std::uint16_t index)
    : CTile(rect, index), m_jpeg(false, CJPEGCompressor::Sampling::OneByOne)
{
}

CTileEncoder::~CTileEncoder() = default;

void CTileEncoder::Classify(const CBitmapBuffer& bitmap)
{
    CColorHash& hash = *GetColorHash();
    hash.Clear();
    m_state = kStateStart;
    m_class = kNoColours;
    const CRect& rect = GetRect();
    const std::uint32_t depth = bitmap.GetBitsPerPixel();
    if (rect.IsRectEmpty() || !bitmap.GetRect().Contains(rect) || (depth != 16 && depth != 32))
    {
        return;
    }
    std::uint64_t changes = 0;
    if (depth == 32)
    {
        CountChanges<std::uint32_t>(bitmap, rect, hash, changes);
    }
    else
    {
        CountChanges<std::uint16_t>(bitmap, rect, hash, changes);
    }
    const std::uint32_t colours = hash.GetCount();
    const auto area = static_cast<std::uint64_t>(rect.Width() * rect.Height());
    const std::uint64_t ratio = (changes * 200 + std::uint64_t{colours} * 1000) / area;
    if (colours >= kClassifyColours || ratio > 100)
    {
        m_class = kPhoto;
    }
    else if (colours <= 2)
    {
        m_class = static_cast<Class>(colours);
    }
    else
    {
        m_class = colours <= 128 ? kPalette128 : kPalette255;
    }
}

template <typename Pixel>
void CTileEncoder::EncodeTwoColour(const CBitmapBuffer& bitmap, std::vector<std::uint8_t>& out,
                                   std::uint32_t first, std::uint32_t mask) const
{
    const CRect& rect = GetRect();
    if (rect.IsRectEmpty() || !bitmap.GetRect().Contains(rect) ||
        bitmap.GetBitsPerPixel() != sizeof(Pixel) * 8)
    {
        return;
    }
    const auto pixels = static_cast<std::size_t>(rect.Width() * rect.Height());
    const std::size_t start = out.size();
    out.resize(start + (pixels + 7) / 8, 0);
    std::uint8_t* bits = out.data() + start;
    std::size_t bit = 0;
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        const auto* row = reinterpret_cast<const Pixel*>(bitmap.Row(static_cast<std::uint32_t>(y)));
        for (std::int32_t x = rect.left; x < rect.right; ++x, ++bit)
        {
            if (((row[x] ^ first) & mask) == 0)
            {
                bits[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
            }
        }
    }
}

void CTileEncoder::EncodeTwoColour16(const CBitmapBuffer& bitmap, std::vector<std::uint8_t>& out,
                                     std::uint32_t first) const
{
    EncodeTwoColour<std::uint16_t>(bitmap, out, first, 0xFFFFu);
}

void CTileEncoder::EncodeTwoColour32(const CBitmapBuffer& bitmap, std::vector<std::uint8_t>& out,
                                     std::uint32_t first) const
{
    EncodeTwoColour<std::uint32_t>(bitmap, out, first, 0xFFFFFFu);
}

std::optional<klhelper::BCommand> CTileEncoder::CreateUpdateProgressiveJpeg(
    const CBitmapBuffer& bitmap)
{
    m_state = kStateDone;
    std::vector<std::uint8_t> image;
    image.reserve(8192);
    m_jpeg.Write(bitmap, GetRect(), m_quality, image);
    if (image.empty())
    {
        klhelper::Log(L"CTileEncoder::CreateUpdateProgressiveJpeg(): StartWriteProgressive failed!",
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    // Every tile shares the header: the stream up to the frame header, with
    // the frame's size cleared.
    const std::size_t headerLength = ClearJpegFrameSize(image.data(), image.size());
    if (headerLength == 0)
    {
        klhelper::Log(L"CTileEncoder::CreateUpdateProgressiveJpeg() no frame header in the image",
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    klhelper::BCommand command(2, 4, nullptr);
    const std::uint8_t encoding = 13;
    command.AddParam(ScreenParam::kEncoding, &encoding, 1);
    const std::uint16_t index = GetIndex();
    const std::uint8_t indexBytes[2] = {static_cast<std::uint8_t>(index),
                                        static_cast<std::uint8_t>(index >> 8)};
    command.AddParam(ScreenParam::kFirstTile, indexBytes, 2);
    command.AddParamUInt(ScreenParam::kJpegHeaderKey, klhelper::Crc32c(image.data(), headerLength));
    command.AddParam(ScreenParam::kJpegHeader, image.data(),
                     static_cast<std::int32_t>(headerLength));
    command.AddParam(ScreenParam::kChunks, image.data() + headerLength,
                     static_cast<std::int32_t>(image.size() - headerLength));
    return command;
}

}  // namespace klshared
