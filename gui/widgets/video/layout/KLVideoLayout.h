#pragma once

#include <cstdint>

#include "gui/widgets/video/layout/KLVideoGeometry.h"

namespace klgui
{

// The docked strip's layout: its columns, the rows all videos need, and the
// size of every tile.
struct KLVideoLayoutInfo
{
    std::uint32_t numberOfColumns = 0;
    std::uint32_t numberOfRows = 0;
    KLVideoSize videoSize;

    bool operator==(const KLVideoLayoutInfo& other) const
    {
        return numberOfColumns == other.numberOfColumns && numberOfRows == other.numberOfRows &&
               videoSize == other.videoSize;
    }
};

// The arithmetic of a tile layout. An algorithm keeps no state: one shared
// object per kind (KLVideoDockedLayout::Algorithm()), any thread.
class KLVideoLayoutAlgorithm
{
public:
    virtual ~KLVideoLayoutAlgorithm() = default;

    virtual KLVideoSize OptimalVideoSizeForContainerSize(KLVideoSize containerSize,
                                                         KLVideoSize minimumVideoSize,
                                                         std::uint32_t columnHint, float inset,
                                                         float spacing, float aspectRatio,
                                                         std::uint32_t numberOfVideos) const = 0;
    // x is the number of columns, y the number of rows.
    virtual KLVideoPoint NumberOfRowsAndColumnsWithVideoSize(
        KLVideoSize videoSize, KLVideoSize containerSize, std::uint32_t columnHint,
        std::uint32_t numberOfVideos) const = 0;
    virtual bool NeedsScrollingWithVideoSize(KLVideoSize videoSize, KLVideoSize containerSize,
                                             const KLVideoRect& screenVisibleFrame,
                                             std::uint32_t numberOfVideos,
                                             std::uint32_t numberOfRows) const = 0;
};

// The docked strip's layout as the widget configures it for one
// computation: the column count it forces (0 lets the algorithm choose), the
// aspect ratio of the pictures, the smallest tile width, the picture's inset
// and a tile's height beyond its picture. A new object has every property 0
// and no algorithm, and then lays out nothing (every count and size 0).
// Main thread; a plain value otherwise.
class KLVideoLayout
{
public:
    // The width a vertical scroller takes from the strip.
    static float ScrollerWidth();

    // The strip's layout for `containerSize`, narrowed by the scroller's
    // width when the rows do not fit into a third of the screen's visible
    // height (`screenVisibleFrame`; zero when the window has no screen).
    KLVideoLayoutInfo VideoLayoutInfoWithContainerSize(KLVideoSize containerSize,
                                                       std::uint32_t numberOfVideos,
                                                       const KLVideoRect& screenVisibleFrame) const;
    KLVideoSize MinimumVideoSize() const;
    KLVideoSize MinimumVideoSizeWithScroller() const;

    std::uint32_t GetForcedNumberOfRows() const { return m_forcedNumberOfRows; }
    // Stored and answered; no computation reads it.
    void SetForcedNumberOfRows(std::uint32_t rows) { m_forcedNumberOfRows = rows; }
    std::uint32_t GetForcedNumberOfColumns() const { return m_forcedNumberOfColumns; }
    void SetForcedNumberOfColumns(std::uint32_t columns) { m_forcedNumberOfColumns = columns; }
    float GetMinimumVideoWidth() const { return m_minimumVideoWidth; }
    void SetMinimumVideoWidth(float width) { m_minimumVideoWidth = width; }
    float GetAspectRatio() const { return m_aspectRatio; }
    void SetAspectRatio(float ratio) { m_aspectRatio = ratio; }
    float GetInset() const { return m_inset; }
    void SetInset(float inset) { m_inset = inset; }
    float GetSpacing() const { return m_spacing; }
    void SetSpacing(float spacing) { m_spacing = spacing; }
    const KLVideoLayoutAlgorithm* GetAlgorithm() const { return m_algorithm; }
    // Not owned: algorithms live for the whole run.
    void SetAlgorithm(const KLVideoLayoutAlgorithm* algorithm) { m_algorithm = algorithm; }

private:
    std::uint32_t m_forcedNumberOfRows = 0;
    std::uint32_t m_forcedNumberOfColumns = 0;
    float m_minimumVideoWidth = 0;
    float m_aspectRatio = 0;
    float m_inset = 0;
    float m_spacing = 0;
    const KLVideoLayoutAlgorithm* m_algorithm = nullptr;
};

}  // namespace klgui
