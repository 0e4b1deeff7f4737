#pragma once

#include <memory>

namespace klgui
{

class KLWidgetVideoBase;
class KLWidgetVideoBaseViewController;

// Makes the tile view controller for a tile model (remote, own camera,
// invite, pending) with the model as its represented object; none for a
// model of any other kind. Main thread.
class KLWidgetVideoViewControllerFactory
{
public:
    static std::shared_ptr<KLWidgetVideoBaseViewController>
    NewVideoViewControllerForRepresentedObject(const std::shared_ptr<KLWidgetVideoBase>& model);
};

}  // namespace klgui
