#include "gui/client/screen/RemoteCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/bitmap/BitmapInfoHeader.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/CursorCommand.h"
#include "gui/client/screen/CursorImage.h"

namespace klgui
{
namespace
{
namespace Header = klshared::BitmapInfoHeader;
namespace cursorcommand = klshared::cursorcommand;

// A shape's identity for the log: FNV-1a over its mask and colour bits (the
// partner's commands carry no serial of their own).
std::uint32_t ShapeDigest(const CursorShape& shape)
{
    std::uint32_t digest = 2166136261u;
    for (const klhelper::ByteArrayTuple* bits : {&shape.maskBits, &shape.colourBits})
    {
        for (std::size_t n = 0; n < bits->Length(); ++n)
        {
            digest = (digest ^ bits->Data()[n]) * 16777619u;
        }
    }
    return digest;
}

// Up to N bytes of the parameter in a zero-filled record.
template <std::size_t N>
std::array<std::uint8_t, N> HeaderRecord(const klhelper::ByteArrayTuple& param)
{
    std::array<std::uint8_t, N> record{};
    if (param.Length() != 0)
    {
        std::memcpy(record.data(), param.Data(), std::min<std::size_t>(N, param.Length()));
    }
    return record;
}

// The bytes of a parameter, owned by the shape.
klhelper::ByteArrayTuple OwnedCopy(const klhelper::ByteArrayTuple& param)
{
    return param.Length() != 0 ? klhelper::ByteArrayTuple::Copy(param.Data(), param.Length())
                               : klhelper::ByteArrayTuple();
}

// The 32-bit colour rows carry alpha when a pixel has a non-zero top byte.
bool HasAlpha(const CursorShape& shape)
{
    if (shape.ColourBitCount() != 32)
    {
        return false;
    }
    const std::uint32_t words = shape.colourBits.Length() / 4;
    for (std::uint32_t n = 0; n < words; ++n)
    {
        if (Header::Read32(shape.colourBits.Data(), 4 * std::size_t{n}) > 0x00FFFFFFu)
        {
            return true;
        }
    }
    return false;
}

}  // namespace

RemoteCursor::Change RemoteCursor::Received_Cursor(const klhelper::BCommand& command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Change change;
    const Position position{command.GetParamInt(cursorcommand::kParamPositionX).second,
                            command.GetParamInt(cursorcommand::kParamPositionY).second};
    if (position.x != m_position.x || position.y != m_position.y)
    {
        m_position = position;
        change.position = true;
    }
    CursorShape shape = m_shape;
    if (command.HasParam(cursorcommand::kParamHotSpotX) ||
        command.HasParam(cursorcommand::kParamHotSpotY))
    {
        shape.hotSpotX = command.GetParamInt(cursorcommand::kParamHotSpotX).second;
        shape.hotSpotY = command.GetParamInt(cursorcommand::kParamHotSpotY).second;
        m_hasShape = true;
    }
    if (const auto value = command.GetParamInt(cursorcommand::kParamKeptValue9); value.first != 0)
    {
        shape.parameter9 = value.second;
    }
    if (const auto flag = command.GetParamBool(cursorcommand::kParamKeptFlag8); flag.first != 0)
    {
        m_parameter8 = flag.second;
    }
    if (command.HasParam(cursorcommand::kParamMaskBits))
    {
        shape.maskHeader = HeaderRecord<CursorShape::kMaskHeaderBytes>(
            command.GetParam(cursorcommand::kParamMaskHeader));
        shape.maskBits = OwnedCopy(command.GetParam(cursorcommand::kParamMaskBits));
        shape.width = Header::Width(shape.maskHeader->data());
        const std::int32_t maskHeight = Header::Height(shape.maskHeader->data());
        if (command.HasParam(cursorcommand::kParamColourBits))
        {
            shape.colourHeader = HeaderRecord<CursorShape::kColourHeaderBytes>(
                command.GetParam(cursorcommand::kParamColourHeader));
            shape.colourBits = OwnedCopy(command.GetParam(cursorcommand::kParamColourBits));
            shape.height = maskHeight;
        }
        else
        {
            shape.colourHeader.reset();
            shape.colourBits = klhelper::ByteArrayTuple();
            shape.height = maskHeight / 2;
        }
        // The partner's headers announce the rows read below: a shape whose
        // bits do not hold them is never drawn.
        if (!shape.IsUsable())
        {
            klhelper::Log(klhelper::LogFormat(L"RemoteCursor: cursor shape %1%x%2% (%3% bits, "
                                              L"mask %4% bytes, colour %5% bytes) dropped") %
                              shape.width % shape.height % shape.ColourBitCount() %
                              shape.maskBits.Length() % shape.colourBits.Length(),
                          klhelper::LogLevelWarning);
            return change;
        }
        m_alpha = HasAlpha(shape);
        m_parameter10 = command.GetParamUChar(cursorcommand::kParamKeptByte10).second;
        m_hasShape = true;
        const std::uint32_t digest = ShapeDigest(shape);
        if (digest != m_shapeDigest)
        {
            m_shapeDigest = digest;
            klhelper::Log(klhelper::LogFormat(L"RemoteCursor: cursor shape %1% %2%x%3%, hot "
                                              L"spot %4%,%5%") %
                              digest % shape.width % shape.height % shape.hotSpotX % shape.hotSpotY,
                          klhelper::LogLevelInfo);
        }
    }
    m_shape = shape;
    if (m_hasShape)
    {
        ShapeChangedLocked();
        change.shape = true;
    }
    return change;
}

void RemoteCursor::ShapeChangedLocked()
{
    const CursorShape scaled = m_shape.Scaled(1.0);
    const auto argb = scaled.CreateCursorBitmap(m_alpha, m_palette);
    if (!argb)
    {
        return;  // a hot spot before any shape
    }
    // The shape's rows are bottom-up; the image shows them top-down.
    auto image = std::make_shared<klshared::CBitmapBuffer>(
        argb->GetWidth(), argb->GetHeight(), 32, 0, argb->GetDimensions(),
        klshared::CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t row = 0; row < argb->GetHeight(); ++row)
    {
        std::memcpy(image->Row(row), argb->Row(argb->GetHeight() - 1 - row),
                    std::size_t{4} * argb->GetWidth());
    }
    m_image = std::make_shared<CursorImage>(std::move(image), scaled.hotSpotX, scaled.hotSpotY);
}

void RemoteCursor::SetScreenOrigin(Position origin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_screenOrigin = origin;
}

RemoteCursor::Position RemoteCursor::GetScreenOrigin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_screenOrigin;
}

void RemoteCursor::SetPalette(const klhelper::ByteArrayTuple& palette)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_palette = palette;
}

klhelper::ByteArrayTuple RemoteCursor::GetPalette() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_palette;
}

void RemoteCursor::SetScale(double scale)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scale = scale;
}

double RemoteCursor::GetScale() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scale;
}

RemoteCursor::Position RemoteCursor::GetPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_position;
}

CursorShape RemoteCursor::GetShape() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shape;
}

CRect RemoteCursor::CursorRectLocked() const
{
    if (!m_shape.maskHeader)
    {
        return CRect();
    }
    // In 64 bits and clamped: the partner's values may be anything.
    const auto scaled = [this](std::int32_t position, std::int32_t origin, std::int32_t hotSpot)
    {
        const double value =
            (static_cast<double>(position) - static_cast<double>(origin)) * m_scale;
        const double clamped = std::isfinite(value) ? std::clamp(value, -1e9, 1e9) : 0.0;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(clamped) - hotSpot, -1000000000, 1000000000));
    };
    const std::int32_t left = scaled(m_position.x, m_screenOrigin.x, m_shape.hotSpotX);
    const std::int32_t top = scaled(m_position.y, m_screenOrigin.y, m_shape.hotSpotY);
    return CRect(left, top, left + m_shape.width, top + m_shape.height);
}

CRect RemoteCursor::GetCursorRect() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CursorRectLocked();
}

RemoteCursor::Position RemoteCursor::GetCursorPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const CRect rect = CursorRectLocked();
    return Position{rect.left, rect.top};
}

std::shared_ptr<const CursorImage> RemoteCursor::GetCursor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

}  // namespace klgui
