#include "codec/tiles/CTileDecoder.h"

#include "core/wire/session/ScreenUpdateParameters.h"

#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/cache/ScreenCaches.h"
#include "codec/jpeg/JpegHeaderWalker.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"

namespace klshared
{
CTileDecoder::CTileDecoder(const CRect& rect, std::uint16_t index,
                           std::shared_ptr<JpegHeaderCache> headers,
                           JpegDecompressorPool& decompressors)
    : CTile(rect, index), m_decompressors(decompressors), m_headers(std::move(headers))
{
}

CTileDecoder::~CTileDecoder() = default;

bool CTileDecoder::Drawable(const CBitmapBuffer& bitmap) const
{
    return bitmap.GetBitsPerPixel() == 32 && !GetRect().IsRectEmpty() &&
           bitmap.GetRect().Contains(GetRect());
}

void CTileDecoder::FillSolid(CBitmapBuffer& bitmap, std::uint32_t colour) const
{
    if (!Drawable(bitmap))
    {
        return;
    }
    const CRect& rect = GetRect();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        std::uint32_t* row =
            bitmap.Pixel32(static_cast<std::uint32_t>(rect.left), static_cast<std::uint32_t>(y));
        std::fill(row, row + rect.Width(), colour);
    }
}

void CTileDecoder::DecodeTwoColour(CBitmapBuffer& bitmap, const std::uint8_t* chunk,
                                   std::size_t length, std::uint32_t first,
                                   std::uint32_t second) const
{
    if (!Drawable(bitmap) || chunk == nullptr)
    {
        return;
    }
    const CRect& rect = GetRect();
    std::size_t bit = 0;
    const std::size_t bits = length * 8;
    for (std::int32_t y = rect.top; y < rect.bottom && bit < bits; ++y)
    {
        std::uint32_t* row =
            bitmap.Pixel32(static_cast<std::uint32_t>(rect.left), static_cast<std::uint32_t>(y));
        for (std::int64_t x = 0; x < rect.Width() && bit < bits; ++x, ++bit)
        {
            row[x] = (chunk[bit / 8] >> (bit % 8)) & 1u ? first : second;
        }
    }
}

void CTileDecoder::ProcessProgressiveJpeg(const klhelper::BCommand& command, CBitmapBuffer& bitmap)
{
    ProcessProgressiveJpegPiece(command, bitmap);
    if (m_jpeg && !m_jpeg->InProgress())
    {
        m_decompressors.Give(std::move(m_jpeg));
    }
}

void CTileDecoder::ProcessProgressiveJpegPiece(const klhelper::BCommand& command,
                                               CBitmapBuffer& bitmap)
{
    try
    {
        const klhelper::ByteArrayTuple header = command.GetParam(ScreenParam::kJpegHeader);
        const auto [hasKey, key] = command.GetParamUInt(ScreenParam::kJpegHeaderKey);
        if (!header.Empty() || (hasKey != 0 && key != 0))
        {
            const auto [hasInsets, insets] = command.GetParamUInt(ScreenParam::kInnerRect);
            const CRect inner = hasInsets != 0 ? DecodeInnerRect(GetRect(), insets) : GetRect();
            if (inner.IsRectEmpty() || !GetRect().Contains(inner) || inner.Width() > 0xFFFF ||
                inner.Height() > 0xFFFF)
            {
                klhelper::Log(
                    L"CTileDecoder::ProcessProgressiveJpeg() inner rectangle outside "
                    L"its tile",
                    klhelper::LogLevelError);
                return;
            }
            klhelper::ByteArrayTuple source = header;
            if (!header.Empty())
            {
                if (m_headers && hasKey != 0 && key != 0)
                {
                    m_headers->Put(key, header.Data(), header.Length());
                }
                else if (m_headers)
                {
                    m_headers->Add(header.Data(), header.Length());
                }
            }
            else if (m_headers)
            {
                source = m_headers->Get(key);
            }
            std::vector<std::uint8_t> copy(source.Data(), source.Data() + source.Length());
            WriteJpegFrameSize(copy.data(), copy.size(), static_cast<std::uint16_t>(inner.Width()),
                               static_cast<std::uint16_t>(inner.Height()));
            if (!m_jpeg)
            {
                m_jpeg = m_decompressors.Take();
            }
            m_jpeg->BeginProgressive(copy.data(), copy.size(), inner, 32);
        }
        if (!m_jpeg)
        {
            return;  // a piece of no image under way
        }
        const klhelper::ByteArrayTuple chunks = command.GetParam(ScreenParam::kChunks);
        m_jpeg->ReadMore(bitmap, chunks.Data(), chunks.Length());
    }
    catch (const CJpegException& exception)
    {
        klhelper::Log(klhelper::LogFormat(L"CTileDecoder::ProcessProgressiveJpeg() %1%") %
                          klhelper::Utf8ToWString(exception.what()),
                      klhelper::LogLevelError);
    }
}

}  // namespace klshared
