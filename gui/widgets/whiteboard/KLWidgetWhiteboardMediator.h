#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"

namespace klgui
{

// Couples the whiteboard widget with its box. Main thread.
class KLWidgetWhiteboardMediator : public MacWidgetMediator<KLWidgetWhiteboardViewController>
{
public:
    explicit KLWidgetWhiteboardMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_WHITEBOARD_TITLE")
    {
    }
};

}  // namespace klgui
