#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/system/CRect.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The grid of square tiles over a remote screen, shared by the tile-array
// decoder and the recorder that re-encodes tiles: tile (c, r) has index
// r x columns + c and covers (cT, rT) up to the screen's edge. Also reads
// the tile list of a tile command. The owner's thread only.
class CTileGrid
{
public:
    // The largest grid a 16-bit tile index can number.
    static constexpr std::uint32_t kMaxTiles = 65536;

    // A grid beyond kMaxTiles (or over an empty screen) has no tiles.
    CTileGrid(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
              std::uint32_t depth);

    // Whether such a grid can be numbered; logs the refusal otherwise.
    static bool Acceptable(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
                           const wchar_t* owner);

    std::uint32_t GetColumns() const { return m_columns; }
    std::uint32_t GetRows() const { return m_rows; }
    std::uint32_t GetTileCount() const { return m_columns * m_rows; }
    std::uint32_t GetTileSize() const { return m_tileSize; }
    std::uint32_t GetDepth() const { return m_depth; }
    CRect GetTileRect(std::uint32_t index) const;
    // Whether the last tile list started on another tile row than the one before.
    bool RowChanged() const { return m_rowChanged; }

    // The listed tiles in ascending order: parameter 25 and the tiles whose
    // bits parameter 27 sets; indexes beyond the grid are left out.
    std::vector<std::uint16_t> ReadTileList(const klhelper::BCommand& command);
    // Runs of consecutive tiles of one grid row in a tile list, as
    // (first position, last position) in the list.
    std::vector<std::pair<std::size_t, std::size_t>> Strips(
        const std::vector<std::uint16_t>& tiles) const;

protected:
    std::uint32_t m_tileSize;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_depth;

private:
    std::uint32_t m_columns;
    std::uint32_t m_rows;
    std::int64_t m_previousRow = -1;
    bool m_rowChanged = true;
};

}  // namespace klshared
