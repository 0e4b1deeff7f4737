#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"

namespace klgui
{

// Couples the video widget with its box. Main thread.
class KLWidgetVideoMediator : public MacWidgetMediator<KLWidgetVideoViewController>
{
public:
    explicit KLWidgetVideoMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_VIDEO_TITLE")
    {
    }
};

}  // namespace klgui
