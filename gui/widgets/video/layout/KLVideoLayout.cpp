/*
 * Computes the strip's columns, rows and tile size by asking the configured algorithm. The first
 * pass uses the full width; if its rows need scrolling, a second pass with the scroller's width
 * taken off replaces both size and grid, and its result stands without another scrolling test. The
 * algorithm's counts stay floats until the scrolling test or the result needs them as integers.
 */
#include "gui/widgets/video/layout/KLVideoLayout.h"

#include <cmath>
#include <limits>

#include "gui/mainwindow/controls/KLViewCrossfader.h"

namespace klgui
{
namespace
{

// A count the algorithm answers as a float, truncated; what lies outside an
// unsigned count (none, negative, too large) is 0 or the largest.
std::uint32_t TruncatedCount(float value)
{
    if (!(value > 0))
    {
        return 0;
    }
    // As a float the largest count rounds up to 4294967296, so a value that gets past this test
    // fits the cast.
    if (value >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
    {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

float KLVideoLayout::ScrollerWidth()
{
    return static_cast<float>(ScrollView::kScrollerWidth);
}

KLVideoSize KLVideoLayout::MinimumVideoSize() const
{
    // Width 200, inset 10, aspect ratio 1.5 and spacing 20 give a picture 180 wide and 120 high,
    // so the tile is 200 by 140.
    return {m_minimumVideoWidth, (m_minimumVideoWidth - 2 * m_inset) / m_aspectRatio + m_spacing};
}

KLVideoSize KLVideoLayout::MinimumVideoSizeWithScroller() const
{
    const float width = m_minimumVideoWidth - ScrollerWidth() / 2;
    return {width, (width - 2 * m_inset) / m_aspectRatio + m_spacing};
}

KLVideoLayoutInfo KLVideoLayout::VideoLayoutInfoWithContainerSize(
    KLVideoSize containerSize, std::uint32_t numberOfVideos,
    const KLVideoRect& screenVisibleFrame) const
{
    if (m_algorithm == nullptr)
    {
        return {};
    }
    const auto lay = [&](KLVideoSize container, KLVideoSize minimum, KLVideoPoint& grid)
    {
        const KLVideoSize size = m_algorithm->OptimalVideoSizeForContainerSize(
            container, minimum, m_forcedNumberOfColumns, m_inset, m_spacing, m_aspectRatio,
            numberOfVideos);
        grid = m_algorithm->NumberOfRowsAndColumnsWithVideoSize(
            size, container, m_forcedNumberOfColumns, numberOfVideos);
        return size;
    };
    // With KLVideoDockedLayout, no forced columns, 5 videos, width 300 and ratio 1.5, the first
    // pass gives 2 columns, tiles of 150 by 100 and 3 rows; a screen 600 high has room for 2 rows,
    // so the second pass runs.
    KLVideoPoint grid;
    KLVideoSize size = lay(containerSize, MinimumVideoSize(), grid);
    if (m_algorithm->NeedsScrollingWithVideoSize(size, containerSize, screenVisibleFrame,
                                                 numberOfVideos, TruncatedCount(grid.y)))
    {
        // The scroller takes its width from the strip.
        const KLVideoSize narrowed{containerSize.width - ScrollerWidth(), containerSize.height};
        size = lay(narrowed, MinimumVideoSizeWithScroller(), grid);
    }
    return {TruncatedCount(grid.x), TruncatedCount(grid.y), size};
}

}  // namespace klgui
