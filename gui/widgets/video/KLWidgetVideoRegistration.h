#pragma once

#include <memory>

#include "app/events/NotificationCenter.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"

namespace klgui
{

// What the video widget holds for each of its tiles: the tile, its
// observers and the view controller that draws it.
struct KLWidgetVideoViewController::Registration
{
    std::shared_ptr<KLWidgetVideoBase> video;
    KLWidgetVideoBase::ObserverId observer = 0;
    NotificationCenter::ObserverId captureObserver = 0;
    std::shared_ptr<KLWidgetVideoBaseViewController> viewController;
};

}  // namespace klgui
