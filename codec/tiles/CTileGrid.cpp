#include "codec/tiles/CTileGrid.h"

#include "core/wire/session/ScreenUpdateParameters.h"

#include <algorithm>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klshared
{

CTileGrid::CTileGrid(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
                     std::uint32_t depth)
    : m_tileSize(std::max<std::uint32_t>(tileSize, 1)),
      m_width(width),
      m_height(height),
      m_depth(depth == 16 ? 16 : 32),
      m_columns(width == 0 ? 0 : (width - 1) / m_tileSize + 1),
      m_rows(height == 0 ? 0 : (height - 1) / m_tileSize + 1)
{
    if (std::uint64_t{m_columns} * m_rows > kMaxTiles)
    {
        m_columns = 0;
        m_rows = 0;
    }
}

bool CTileGrid::Acceptable(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
                           const wchar_t* owner)
{
    const std::uint64_t columns = tileSize == 0 || width == 0 ? 0 : (width - 1) / tileSize + 1;
    const std::uint64_t rows = tileSize == 0 || height == 0 ? 0 : (height - 1) / tileSize + 1;
    if (columns == 0 || rows == 0 || columns * rows > kMaxTiles || width > 0x7FFFFFFFu ||
        height > 0x7FFFFFFFu)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%: tile grid %2% x %3% of tile size %4% refused") %
                          owner % width % height % tileSize,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

CRect CTileGrid::GetTileRect(std::uint32_t index) const
{
    const std::uint32_t column = index % m_columns;
    const std::uint32_t row = index / m_columns;
    const std::uint64_t left = std::uint64_t{column} * m_tileSize;
    const std::uint64_t top = std::uint64_t{row} * m_tileSize;
    return CRect(static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                 static_cast<std::int32_t>(std::min<std::uint64_t>(left + m_tileSize, m_width)),
                 static_cast<std::int32_t>(std::min<std::uint64_t>(top + m_tileSize, m_height)));
}

std::vector<std::uint16_t> CTileGrid::ReadTileList(const klhelper::BCommand& command)
{
    std::vector<std::uint16_t> tiles;
    const auto [hasFirst, first] = command.GetParamUShort(ScreenParam::kFirstTile);
    if (hasFirst == 0 || m_columns == 0)
    {
        return tiles;
    }
    const std::int64_t row = first / m_columns;
    m_rowChanged = row != m_previousRow;
    m_previousRow = row;
    const std::uint32_t count = GetTileCount();
    if (first < count)
    {
        tiles.push_back(first);
    }
    const klhelper::ByteArrayTuple further = command.GetParam(ScreenParam::kFurtherTiles);
    // Bits past the last tile of the grid name nothing.
    const std::uint64_t bits = std::min<std::uint64_t>(std::uint64_t{further.Length()} * 8,
                                                       count > first ? count - first - 1u : 0u);
    for (std::uint64_t k = 0; k < bits; ++k)
    {
        if ((further.Data()[k / 8] >> (k % 8)) & 1u)
        {
            tiles.push_back(static_cast<std::uint16_t>(first + 1 + k));
        }
    }
    return tiles;
}

std::vector<std::pair<std::size_t, std::size_t>> CTileGrid::Strips(
    const std::vector<std::uint16_t>& tiles) const
{
    std::vector<std::pair<std::size_t, std::size_t>> strips;
    std::size_t i = 0;
    while (i < tiles.size())
    {
        std::size_t last = i;
        while (last + 1 < tiles.size() && tiles[last + 1] == tiles[last] + 1 &&
               tiles[last + 1] / m_columns == tiles[i] / m_columns)
        {
            ++last;
        }
        strips.emplace_back(i, last);
        i = last + 1;
    }
    return strips;
}

}  // namespace klshared
