#pragma once

#include <memory>

#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{

class KLWidgetVideoBaseViewController;

// The root view of a tile: the picture above the tile's line. A click into
// it tells the tile's controller (a miniaturized tile that can be maximized
// is maximized); the pointer entering and leaving it tells the controller
// too (the own tile shows and hides its controls), unless the tile has no
// visible area; a resize lays the tile out again.
//
// Threads: the main thread. Holds its controller weakly.
class KLWidgetVideoBackgroundView : public klplatform::StackView
{
public:
    KLWidgetVideoBackgroundView();

    void SetViewController(std::weak_ptr<KLWidgetVideoBaseViewController> controller);

    bool MouseClicked(const klplatform::ViewPoint& point) override;
    void MouseEntered() override;
    void MouseExited() override;
    void SetFrame(const klplatform::WindowFrame& frame) override;

private:
    std::weak_ptr<KLWidgetVideoBaseViewController> m_controller;
};

}  // namespace klgui
