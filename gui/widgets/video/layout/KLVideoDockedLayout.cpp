#include "gui/widgets/video/layout/KLVideoDockedLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace klgui
{

const KLVideoDockedLayout& KLVideoDockedLayout::Algorithm()
{
    static const KLVideoDockedLayout algorithm;
    return algorithm;
}

std::uint32_t KLVideoDockedLayout::Columns(std::uint32_t columnHint, std::uint32_t numberOfVideos)
{
    // Two columns at most: the strip is the side panel's width.
    return columnHint != 0 ? columnHint : std::min<std::uint32_t>(numberOfVideos, 2);
}

KLVideoSize KLVideoDockedLayout::OptimalVideoSizeForContainerSize(
    KLVideoSize containerSize, KLVideoSize, std::uint32_t columnHint, float, float,
    float aspectRatio, std::uint32_t numberOfVideos) const
{
    const std::uint32_t columns = Columns(columnHint, numberOfVideos);
    const float divisor = columns != 0 ? static_cast<float>(columns) : 1.0f;
    const float width = containerSize.width / divisor;
    return {width, width / aspectRatio};
}

KLVideoPoint KLVideoDockedLayout::NumberOfRowsAndColumnsWithVideoSize(
    KLVideoSize, KLVideoSize, std::uint32_t columnHint, std::uint32_t numberOfVideos) const
{
    const std::uint32_t columns = Columns(columnHint, numberOfVideos);
    const float x = columns != 0 ? static_cast<float>(columns) : 1.0f;
    return {x, std::ceil(static_cast<float>(numberOfVideos) / x)};
}

std::uint32_t KLVideoDockedLayout::MaximumNumberOfRowsWithVideoSize(
    KLVideoSize videoSize, const KLVideoRect& screenVisibleFrame)
{
    // A third of the screen's visible height.
    const float rows = std::floor(screenVisibleFrame.height / 3 / videoSize.height);
    // A tile without height (or a screen without one) gives no number of
    // rows to cut: none (NaN) or all (infinity) rather than an undefined
    // conversion.
    if (!(rows > 0))
    {
        return 0;
    }
    if (rows >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
    {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(rows);
}

bool KLVideoDockedLayout::NeedsScrollingWithVideoSize(KLVideoSize videoSize, KLVideoSize,
                                                      const KLVideoRect& screenVisibleFrame,
                                                      std::uint32_t,
                                                      std::uint32_t numberOfRows) const
{
    return MaximumNumberOfRowsWithVideoSize(videoSize, screenVisibleFrame) < numberOfRows;
}

}  // namespace klgui
