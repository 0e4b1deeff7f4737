#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "gui/widgets/video/layout/KLVideoGeometry.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

// One tile of the call grid: the tile's view and its answer to "how large
// are you within this size", of which the grid uses the width (every row has
// the grid's row height).
struct KLVideoGridTile
{
    std::shared_ptr<klplatform::HeadlessView> view;
    std::function<KLVideoSize(KLVideoSize available)> constrainSizeToAspectRatio;
};

// The grid of a video call: tiles of one row height flow into rows that are
// each centred horizontally, filled from the row's right edge leftwards in
// the tiles' order, the rows from the top down; the grid is at most two rows
// high (tiles of a third row lie below its bounds). Tiles are the widget's
// to make; the grid places their views as its subviews and prints nothing of
// its own. Main thread.
class KLVideoGridView : public klplatform::HeadlessView
{
public:
    // Row number (from 1) → width of the tiles in that row.
    using RowWidths = std::map<std::uint32_t, float>;

    // The models the grid shows of `models`: all of them while there are
    // no more than `maximum` (0: no limit); else those that `kept` keeps
    // (when given) and, while still too many, the first `maximum`.
    template <typename Model>
    static std::vector<Model> ShownModels(std::vector<Model> models, std::uint32_t maximum,
                                          const std::function<bool(const Model&)>& kept)
    {
        if (maximum == 0 || models.size() <= maximum)
        {
            return models;
        }
        if (kept)
        {
            std::vector<Model> filtered;
            for (auto& model : models)
            {
                if (kept(model))
                {
                    filtered.push_back(std::move(model));
                }
            }
            models = std::move(filtered);
        }
        if (models.size() > maximum)
        {
            models.resize(maximum);
        }
        return models;
    }

    // The size the tiles need at most `size.width` wide: the widest row's
    // width and the row height times the rows, but at most two rows. A tile
    // starts a new row when it would make the row wider than the width.
    static KLVideoSize SizeWithSize(KLVideoSize size, float singleVideoHeight,
                                    const std::vector<KLVideoGridTile>& tiles,
                                    RowWidths* rowWidths = nullptr);
    // Each tile's frame in a grid of `bounds`, in the tiles' order (rounded
    // to whole points).
    static std::vector<KLVideoRect> TileFrames(KLVideoSize bounds, float singleVideoHeight,
                                               const std::vector<KLVideoGridTile>& tiles);

    KLVideoGridView();

    float GetSingleVideoHeight() const { return m_singleVideoHeight; }
    void SetSingleVideoHeight(float height) { m_singleVideoHeight = height; }
    std::uint32_t GetMaximumNumberOfItems() const { return m_maximumNumberOfItems; }
    void SetMaximumNumberOfItems(std::uint32_t maximum) { m_maximumNumberOfItems = maximum; }

    // The tiles, in display order: the previous tiles' views leave the
    // grid, the new ones' join it, and the grid lays them out.
    void SetSingleVideoTiles(std::vector<KLVideoGridTile> tiles);
    const std::vector<KLVideoGridTile>& GetSingleVideoTiles() const { return m_tiles; }

    // For the grid's current tiles.
    KLVideoSize SizeWithSize(KLVideoSize size, RowWidths* rowWidths = nullptr) const;
    // Places the tiles' views for the grid's bounds.
    void ResizeSubviews();
    // A tile's size changed: lays out again.
    void ViewControllerNeedsResize() { ResizeSubviews(); }

    // Lays out again at the new size.
    void SetFrame(const klplatform::WindowFrame& frame) override;

private:
    std::vector<KLVideoGridTile> m_tiles;
    float m_singleVideoHeight = 0;
    std::uint32_t m_maximumNumberOfItems = 0;
};

}  // namespace klgui
