#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/widgets/video/layout/KLVideoGeometry.h"
#include "gui/widgets/video/layout/KLVideoLayout.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

// The docked strip: tile views in rows of the layout's columns, every tile
// of the layout's size, the first row at the top, each row filled from the
// left. The strip is as high as its rows (its y stays); it draws no
// background and prints nothing of its own. Main thread.
class KLVideoCollectionView : public klplatform::HeadlessView
{
public:
    // The frames of `count` tiles under `info` in a strip of `width`, top row
    // first; the strip's height is numberOfRows × the tile height.
    static std::vector<KLVideoRect> ItemFrames(const KLVideoLayoutInfo& info, std::uint32_t count);

    KLVideoCollectionView();

    // The layout's columns, rows and tile size, as the largest and smallest
    // grid and item size of the strip.
    void SetVideoLayoutInfo(const KLVideoLayoutInfo& info);
    const KLVideoLayoutInfo& GetVideoLayoutInfo() const { return m_info; }

    // The tiles' views, in order; the previous ones leave the strip.
    void SetItemViews(std::vector<std::shared_ptr<klplatform::HeadlessView>> views);

private:
    void LayOutItems();

    KLVideoLayoutInfo m_info;
    std::vector<std::shared_ptr<klplatform::HeadlessView>> m_items;
};

}  // namespace klgui
