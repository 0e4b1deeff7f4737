#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"

namespace klgui
{

// Couples the file-share widget with its box. Main thread.
class KLWidgetFileShareMediator : public MacWidgetMediator<KLWidgetFileShareViewController>
{
public:
    explicit KLWidgetFileShareMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_FILESHARE_TITLE")
    {
    }
};

}  // namespace klgui
