#pragma once

#include <cstdint>

#include "gui/widgets/video/layout/KLVideoLayout.h"

namespace klgui
{

// The docked strip's arithmetic: at most two columns unless the widget
// forces a count, tiles of the container's width shared by the columns, and
// at most a third of the screen's visible height of rows before the strip
// scrolls. Stateless, any thread.
class KLVideoDockedLayout : public KLVideoLayoutAlgorithm
{
public:
    // The one object of this algorithm.
    static const KLVideoDockedLayout& Algorithm();

    // Width = container width / columns, height = width / aspect ratio;
    // the minimum size, inset, spacing and the container's height do not
    // enter.
    KLVideoSize OptimalVideoSizeForContainerSize(KLVideoSize containerSize,
                                                 KLVideoSize minimumVideoSize,
                                                 std::uint32_t columnHint, float inset,
                                                 float spacing, float aspectRatio,
                                                 std::uint32_t numberOfVideos) const override;
    KLVideoPoint NumberOfRowsAndColumnsWithVideoSize(KLVideoSize videoSize,
                                                     KLVideoSize containerSize,
                                                     std::uint32_t columnHint,
                                                     std::uint32_t numberOfVideos) const override;
    bool NeedsScrollingWithVideoSize(KLVideoSize videoSize, KLVideoSize containerSize,
                                     const KLVideoRect& screenVisibleFrame,
                                     std::uint32_t numberOfVideos,
                                     std::uint32_t numberOfRows) const override;

    // The rows of tiles of `videoSize` that fit into a third of the visible
    // frame's height.
    static std::uint32_t MaximumNumberOfRowsWithVideoSize(KLVideoSize videoSize,
                                                          const KLVideoRect& screenVisibleFrame);

private:
    // The columns: the hint, else the number of videos but at most 2.
    static std::uint32_t Columns(std::uint32_t columnHint, std::uint32_t numberOfVideos);
};

}  // namespace klgui
