#include "gui/widgets/video/layout/KLVideoCollectionView.h"

#include <utility>

namespace klgui
{

std::vector<KLVideoRect> KLVideoCollectionView::ItemFrames(const KLVideoLayoutInfo& info,
                                                           std::uint32_t count)
{
    const std::uint32_t columns = info.numberOfColumns != 0 ? info.numberOfColumns : 1;
    const std::uint32_t rows = (count + columns - 1) / columns;
    const KLVideoSize size = info.videoSize;
    std::vector<KLVideoRect> frames;
    frames.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index)
    {
        const std::uint32_t row = index / columns;
        const std::uint32_t column = index % columns;
        // Row 0 is the top one: the strip is not flipped.
        frames.push_back({static_cast<float>(column) * size.width,
                          static_cast<float>(rows - 1 - row) * size.height, size.width,
                          size.height});
    }
    return frames;
}

KLVideoCollectionView::KLVideoCollectionView() : HeadlessView("VideoStrip") {}

void KLVideoCollectionView::SetVideoLayoutInfo(const KLVideoLayoutInfo& info)
{
    m_info = info;
    LayOutItems();
}

void KLVideoCollectionView::SetItemViews(
    std::vector<std::shared_ptr<klplatform::HeadlessView>> views)
{
    for (const auto& item : m_items)
    {
        item->RemoveFromSuperview();
    }
    m_items = std::move(views);
    for (const auto& item : m_items)
    {
        AddSubview(item);
    }
    LayOutItems();
}

void KLVideoCollectionView::LayOutItems()
{
    const std::vector<KLVideoRect> frames =
        ItemFrames(m_info, static_cast<std::uint32_t>(m_items.size()));
    const std::uint32_t columns = m_info.numberOfColumns != 0 ? m_info.numberOfColumns : 1;
    const auto rows = static_cast<double>((m_items.size() + columns - 1) / columns);
    HeadlessView::SetFrameSize(static_cast<double>(m_info.videoSize.width) * columns,
                               rows * m_info.videoSize.height);
    for (std::size_t index = 0; index < m_items.size(); ++index)
    {
        const KLVideoRect& frame = frames[index];
        m_items[index]->SetFrame({frame.x, frame.y, frame.width, frame.height});
    }
}

}  // namespace klgui
