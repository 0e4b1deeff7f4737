#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/backmonitor/KLWidgetBackmonitorViewController.h"

namespace klgui
{

// Couples the back-monitor widget with its box. Main thread.
class KLWidgetBackMonitorMediator : public MacWidgetMediator<KLWidgetBackmonitorViewController>
{
public:
    explicit KLWidgetBackMonitorMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_BACKMONITOR_TITLE")
    {
    }
};

}  // namespace klgui
