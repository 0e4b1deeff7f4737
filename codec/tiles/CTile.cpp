#include "codec/tiles/CTile.h"

#include <algorithm>
#include <cstring>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"

namespace klshared
{

CTile::CTile(const CRect& rect, std::uint16_t index) : m_rect(rect), m_index(index) {}

CTile::~CTile() = default;

const std::shared_ptr<CColorHash>& CTile::GetColorHash()
{
    if (!m_colorHash)
    {
        m_colorHash = std::make_shared<CColorHash>();
    }
    return m_colorHash;
}

klhelper::ByteArrayTuple CTile::GetTileData(const CBitmapBuffer& bitmap) const
{
    if (m_rect.IsRectEmpty() || !bitmap.GetRect().Contains(m_rect) || bitmap.GetBitsPerPixel() < 8)
    {
        return {};
    }
    const std::size_t pixelBytes = bitmap.GetBitsPerPixel() / 8;
    const auto rowBytes = static_cast<std::size_t>(m_rect.Width()) * pixelBytes;
    const auto rows = static_cast<std::size_t>(m_rect.Height());
    auto block = klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(rowBytes * rows));
    for (std::size_t k = 0; k < rows; ++k)
    {
        std::memcpy(block.Data() + k * rowBytes,
                    bitmap.Row(static_cast<std::uint32_t>(m_rect.top + k)) +
                        static_cast<std::size_t>(m_rect.left) * pixelBytes,
                    rowBytes);
    }
    return block;
}

void CTile::SetTileData(CBitmapBuffer& bitmap, const klhelper::ByteArrayTuple& block) const
{
    const std::size_t pixelBytes = bitmap.GetBitsPerPixel() / 8;
    const auto rowBytes =
        static_cast<std::size_t>(std::max<std::int64_t>(m_rect.Width(), 0)) * pixelBytes;
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(m_rect.Height(), 0));
    if (block.Length() != rowBytes * rows || block.Data() == nullptr || pixelBytes == 0 ||
        !bitmap.GetRect().Contains(m_rect))
    {
        klhelper::Log(L"CTile::SetTileData() wrong size", klhelper::LogLevelError);
        return;
    }
    for (std::size_t k = 0; k < rows; ++k)
    {
        std::memcpy(bitmap.Row(static_cast<std::uint32_t>(m_rect.top + k)) +
                        static_cast<std::size_t>(m_rect.left) * pixelBytes,
                    block.Data() + k * rowBytes, rowBytes);
    }
}

std::uint32_t CTile::EncodeInnerRect(const CRect& tile, const CRect& inner)
{
    const auto inset = [](std::int64_t value) { return static_cast<std::uint32_t>(value) & 0xFFu; };
    return inset(std::int64_t{inner.left} - tile.left) << 24 |
           inset(std::int64_t{inner.top} - tile.top) << 16 |
           inset(std::int64_t{tile.right} - inner.right) << 8 |
           inset(std::int64_t{tile.bottom} - inner.bottom);
}

CRect CTile::DecodeInnerRect(const CRect& tile, std::uint32_t insets)
{
    return CRect(tile.left + static_cast<std::int32_t>(insets >> 24),
                 tile.top + static_cast<std::int32_t>((insets >> 16) & 0xFFu),
                 tile.right - static_cast<std::int32_t>((insets >> 8) & 0xFFu),
                 tile.bottom - static_cast<std::int32_t>(insets & 0xFFu));
}

CColorHash::CColorHash()
{
    Clear();
}

void CColorHash::Clear()
{
    m_count = 0;
    for (Slot& slot : m_slots)
    {
        slot = Slot{0xFFFFFFFFu, -1};
    }
}

std::uint32_t CColorHash::Insert(std::uint32_t colour)
{
    std::uint32_t slot = colour % kSlots;
    for (std::uint32_t probes = 0; probes < kSlots; ++probes)
    {
        if (m_slots[slot].index < 0)
        {
            m_slots[slot] = Slot{colour, static_cast<std::int32_t>(m_count)};
            return ++m_count;
        }
        if (m_slots[slot].colour == colour)
        {
            return m_count;
        }
        slot = slot + 1 == kSlots ? 0 : slot + 1;
    }
    return m_count;
}

std::vector<std::uint32_t> CColorHash::SortIndexes()
{
    std::vector<std::uint32_t> colours;
    colours.reserve(m_count);
    for (const Slot& slot : m_slots)
    {
        if (slot.index >= 0)
        {
            colours.push_back(slot.colour);
        }
    }
    std::sort(colours.begin(), colours.end());
    for (Slot& slot : m_slots)
    {
        if (slot.index >= 0)
        {
            slot.index = static_cast<std::int32_t>(
                std::lower_bound(colours.begin(), colours.end(), slot.colour) - colours.begin());
        }
    }
    return colours;
}

std::int32_t CColorHash::Find(std::uint32_t colour) const
{
    std::uint32_t slot = colour % kSlots;
    for (std::uint32_t probes = 0; probes < kSlots; ++probes)
    {
        if (m_slots[slot].index < 0)
        {
            return -1;
        }
        if (m_slots[slot].colour == colour)
        {
            return m_slots[slot].index;
        }
        slot = slot + 1 == kSlots ? 0 : slot + 1;
    }
    return -1;
}

}  // namespace klshared
