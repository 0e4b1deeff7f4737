#pragma once

#include <memory>

#include "gui/widgets/video/layout/KLVideoGeometry.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

class KLVideoGridView;

// The frames of the call area's three views.
struct KLVideoCallAreaFrames
{
    KLVideoRect buttonBar;
    KLVideoRect grid;
    KLVideoRect maximizedContent;
};

// The call area of a video call: the button bar centred horizontally (its
// height and y as set), the grid as wide as the area and as high as its
// tiles need (its origin as set), and the maximized content above the grid
// up to the button bar's height below the top. The views stay the widget's;
// the area holds them weakly and prints nothing of its own. Main thread.
class KLVideoLayoutView : public klplatform::HeadlessView
{
public:
    // `frame` is the area's frame in its superview, `gridHeight` the height
    // the grid's tiles need for the area's width.
    static KLVideoCallAreaFrames CallAreaFrames(const KLVideoRect& frame,
                                                const KLVideoRect& buttonBar,
                                                const KLVideoRect& grid, float gridHeight,
                                                const KLVideoRect& maximizedContent);

    KLVideoLayoutView();

    // The views the area places; any of them may be missing (or gone).
    void SetVideoViews(std::weak_ptr<klplatform::HeadlessView> buttonBar,
                       std::weak_ptr<KLVideoGridView> grid,
                       std::weak_ptr<klplatform::HeadlessView> maximizedContent);
    // Places the three views for the area's frame.
    void ResizeSubviews();

    void SetFrame(const klplatform::WindowFrame& frame) override;

private:
    std::weak_ptr<klplatform::HeadlessView> m_buttonBar;
    std::weak_ptr<KLVideoGridView> m_grid;
    std::weak_ptr<klplatform::HeadlessView> m_maximizedContent;
};

}  // namespace klgui
