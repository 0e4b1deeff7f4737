/*
 * Flows tiles into centred rows and gives each one a frame. This takes two passes over the tiles:
 * SizeWithSize measures how wide each row gets, then TileFrames uses those widths to find where a
 * centred row begins and walks leftwards from there. New tiles or a new frame end in
 * ResizeSubviews, which runs both passes with the stored row height and hands the frames to the
 * views.
 */
#include "gui/widgets/video/layout/KLVideoGridView.h"

#include <algorithm>
#include <utility>

namespace klgui
{
namespace
{

float TileWidth(const KLVideoGridTile& tile, KLVideoSize available)
{
    return tile.constrainSizeToAspectRatio ? tile.constrainSizeToAspectRatio(available).width : 0;
}

// The right edge of a row centred in `width`; a row without tiles counts as
// empty.
float RightEdgeOfRow(const KLVideoGridView::RowWidths& rows, std::uint32_t row, float width)
{
    // A row of 60 in a width of 100 leaves 20 on each side, so its right edge is 80.
    const auto found = rows.find(row);
    const float rowWidth = found != rows.end() ? found->second : 0;
    return width - (width - rowWidth) / 2;
}

}  // namespace

KLVideoSize KLVideoGridView::SizeWithSize(KLVideoSize size, float singleVideoHeight,
                                          const std::vector<KLVideoGridTile>& tiles,
                                          RowWidths* rowWidths)
{
    RowWidths rows;
    std::uint32_t row = 1;
    float x = 0;
    float widest = 0;
    for (const KLVideoGridTile& tile : tiles)
    {
        const float width = TileWidth(tile, {size.width, singleVideoHeight});
        // A tile that fits exactly stays: at width 80, two tiles of 40 share a row and a third
        // opens the next.
        if (x + width > size.width)
        {
            ++row;
            x = 0;
        }
        x += width;
        widest = std::max(widest, x);
        // Overwritten by each tile, so the last one leaves the row's full width.
        rows[row] = x;
    }
    // Two rows at most: a third row lies below the grid.
    const auto shownRows = static_cast<float>(std::min<std::size_t>(rows.size(), 2));
    if (rowWidths != nullptr)
    {
        *rowWidths = std::move(rows);
    }
    return {widest, singleVideoHeight * shownRows};
}

std::vector<KLVideoRect> KLVideoGridView::TileFrames(KLVideoSize bounds, float singleVideoHeight,
                                                     const std::vector<KLVideoGridTile>& tiles)
{
    RowWidths rows;
    SizeWithSize(bounds, singleVideoHeight, tiles, &rows);
    std::vector<KLVideoRect> frames;
    frames.reserve(tiles.size());
    std::uint32_t row = 1;
    float y = bounds.height - singleVideoHeight;
    float x = RightEdgeOfRow(rows, row, bounds.width);
    for (const KLVideoGridTile& tile : tiles)
    {
        const KLVideoSize size =
            tile.constrainSizeToAspectRatio
                ? tile.constrainSizeToAspectRatio({bounds.width, singleVideoHeight})
                : KLVideoSize{};
        // At width 100, three tiles of 40 make rows of 80 and 40: row 1 starts at 90 and places
        // tiles at 50 and 10; the third would reach -30, so it moves to row 2 and lands at 30.
        if (x - size.width < 0)
        {
            ++row;
            y -= singleVideoHeight;
            x = RightEdgeOfRow(rows, row, bounds.width);
        }
        frames.push_back(KLIntegralRect({x - size.width, y, size.width, size.height}));
        // The next tile starts at this one's rounded left edge.
        x = frames.back().x;
    }
    return frames;
}

KLVideoGridView::KLVideoGridView() : HeadlessView("VideoGrid") {}

void KLVideoGridView::SetSingleVideoTiles(std::vector<KLVideoGridTile> tiles)
{
    // The old list is the only record here of which views to take out, so this precedes the
    // assignment.
    for (const KLVideoGridTile& tile : m_tiles)
    {
        if (tile.view)
        {
            tile.view->RemoveFromSuperview();
        }
    }
    m_tiles = std::move(tiles);
    for (const KLVideoGridTile& tile : m_tiles)
    {
        if (tile.view)
        {
            AddSubview(tile.view);
        }
    }
    ResizeSubviews();
}

KLVideoSize KLVideoGridView::SizeWithSize(KLVideoSize size, RowWidths* rowWidths) const
{
    return SizeWithSize(size, m_singleVideoHeight, m_tiles, rowWidths);
}

// SetSingleVideoHeight only stores its value; a new height reaches the tiles at the next call of
// this.
void KLVideoGridView::ResizeSubviews()
{
    const klplatform::WindowFrame bounds = GetFrame();
    const std::vector<KLVideoRect> frames =
        TileFrames({static_cast<float>(bounds.width), static_cast<float>(bounds.height)},
                   m_singleVideoHeight, m_tiles);
    // TileFrames returns one frame per tile, so the indices match; a tile without a view still
    // takes up its place.
    for (std::size_t index = 0; index < m_tiles.size(); ++index)
    {
        if (m_tiles[index].view)
        {
            const KLVideoRect& frame = frames[index];
            m_tiles[index].view->SetFrame({frame.x, frame.y, frame.width, frame.height});
        }
    }
}

void KLVideoGridView::SetFrame(const klplatform::WindowFrame& frame)
{
    // The base comes first, because ResizeSubviews reads the size through GetFrame.
    HeadlessView::SetFrame(frame);
    ResizeSubviews();
}

}  // namespace klgui
