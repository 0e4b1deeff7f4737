#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;
class CColorHash;

// One cell of a tile grid: its area on screen (right and bottom excluded),
// its number and the colours the tile encoder found in it. Base of the tile
// decoder and encoder; lives as long as its grid; the grid's thread only.
class CTile
{
public:
    CTile(const CRect& rect, std::uint16_t index);
    virtual ~CTile();
    CTile(const CTile&) = delete;
    CTile& operator=(const CTile&) = delete;

    const CRect& GetRect() const { return m_rect; }
    std::uint16_t GetIndex() const { return m_index; }
    // Made on first use: only the encoding side fills it.
    const std::shared_ptr<CColorHash>& GetColorHash();

    // The tile's rows one after the other, width x bytes per pixel x height
    // bytes; empty when the tile does not lie in the bitmap.
    klhelper::ByteArrayTuple GetTileData(const CBitmapBuffer& bitmap) const;
    // Writes such a block back; a block of another length (or a tile outside
    // the bitmap) is logged and nothing is written.
    void SetTileData(CBitmapBuffer& bitmap, const klhelper::ByteArrayTuple& block) const;

    // The inner rectangle of a JPEG tile as insets from the tile's edges:
    // (left << 24) | (top << 16) | (right << 8) | bottom, and back.
    static std::uint32_t EncodeInnerRect(const CRect& tile, const CRect& inner);
    static CRect DecodeInnerRect(const CRect& tile, std::uint32_t insets);

protected:
    std::uint32_t m_word1 = 0;
    std::uint32_t m_word2 = 0;

private:
    CRect m_rect;
    std::uint16_t m_index;
    std::shared_ptr<CColorHash> m_colorHash;
};

// The distinct colours of a tile: 1,021 slots of (colour, index), empty
// slots 0xFFFFFFFF and -1; a colour starts at slot colour mod 1,021 and
// probes linearly, at most once around.
class CColorHash
{
public:
    static constexpr std::uint32_t kSlots = 1021;

    CColorHash();
    void Clear();
    // Gives a new colour the next index; answers the count afterwards (the
    // count unchanged when the colour was known or the table is full).
    std::uint32_t Insert(std::uint32_t colour);
    std::int32_t Find(std::uint32_t colour) const;
    std::uint32_t GetCount() const { return m_count; }
    // Gives the colours new indexes in ascending order of their values and
    // answers them in that order.
    std::vector<std::uint32_t> SortIndexes();

private:
    struct Slot
    {
        std::uint32_t colour;
        std::int32_t index;
    };
    std::uint32_t m_count = 0;
    Slot m_slots[kSlots];
};

}  // namespace klshared
