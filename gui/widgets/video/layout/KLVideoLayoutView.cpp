/*
 * Places a call's button bar, grid and maximized content when the views or the area's frame are
 * set. ResizeSubviews asks the grid how much height its tiles need, passes the views' current
 * frames to CallAreaFrames, which only calculates, and writes the results back. The views are held
 * weakly, and an absent one enters as a zero rectangle, leaving its room to the content.
 */
#include "gui/widgets/video/layout/KLVideoLayoutView.h"

#include <utility>

#include "gui/widgets/video/layout/KLVideoGridView.h"

namespace klgui
{
namespace
{

KLVideoRect RectOf(const klplatform::WindowFrame& frame)
{
    return {static_cast<float>(frame.x), static_cast<float>(frame.y),
            static_cast<float>(frame.width), static_cast<float>(frame.height)};
}

klplatform::WindowFrame FrameOf(const KLVideoRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

KLVideoCallAreaFrames KLVideoLayoutView::CallAreaFrames(const KLVideoRect& frame,
                                                        const KLVideoRect& buttonBar,
                                                        const KLVideoRect& grid, float gridHeight,
                                                        const KLVideoRect& maximizedContent)
{
    KLVideoCallAreaFrames frames;
    // Centred in the area's own bounds: its subviews' coordinates start at
    // its corner, wherever the area lies in its superview.
    frames.buttonBar = KLIntegralRect(
        KLCenterRectInRectHorizontally(buttonBar, {0, 0, frame.width, frame.height}));
    // In an area of 800 by 600 with a bar of 200 by 40, a grid at y 0 and a grid height of 150,
    // the bar's x is 300, the grid is 800 by 150, and the content starts at y 150 with height 410.
    frames.grid = {grid.x, grid.y, frame.width, gridHeight};
    frames.maximizedContent = {maximizedContent.x, grid.y + gridHeight, maximizedContent.width,
                               frame.height - gridHeight - buttonBar.height};
    return frames;
}

KLVideoLayoutView::KLVideoLayoutView() : HeadlessView("VideoCallArea") {}

// The views are stored and placed but not made subviews here.
void KLVideoLayoutView::SetVideoViews(std::weak_ptr<klplatform::HeadlessView> buttonBar,
                                      std::weak_ptr<KLVideoGridView> grid,
                                      std::weak_ptr<klplatform::HeadlessView> maximizedContent)
{
    m_buttonBar = std::move(buttonBar);
    m_grid = std::move(grid);
    m_maximizedContent = std::move(maximizedContent);
    ResizeSubviews();
}

void KLVideoLayoutView::ResizeSubviews()
{
    // Locked once at the start, so a view that is present stays alive until its frame is set.
    const auto buttonBar = m_buttonBar.lock();
    const auto grid = m_grid.lock();
    const auto maximized = m_maximizedContent.lock();
    const KLVideoRect frame = RectOf(GetFrame());
    const float gridHeight = grid ? grid->SizeWithSize({frame.width, frame.height}).height : 0;
    const KLVideoCallAreaFrames frames =
        CallAreaFrames(frame, buttonBar ? RectOf(buttonBar->GetFrame()) : KLVideoRect{},
                       grid ? RectOf(grid->GetFrame()) : KLVideoRect{}, gridHeight,
                       maximized ? RectOf(maximized->GetFrame()) : KLVideoRect{});
    if (buttonBar)
    {
        buttonBar->SetFrame(FrameOf(frames.buttonBar));
    }
    if (grid)
    {
        // KLVideoGridView::SetFrame also places the tiles, so the grid needs no further call.
        grid->SetFrame(FrameOf(frames.grid));
    }
    if (maximized)
    {
        maximized->SetFrame(FrameOf(frames.maximizedContent));
    }
}

void KLVideoLayoutView::SetFrame(const klplatform::WindowFrame& frame)
{
    // Must come first: ResizeSubviews takes the area's size from GetFrame.
    HeadlessView::SetFrame(frame);
    ResizeSubviews();
}

}  // namespace klgui
