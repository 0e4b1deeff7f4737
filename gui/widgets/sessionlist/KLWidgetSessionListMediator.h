#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"

namespace klgui
{

// Couples the session-list widget with its box. Main thread.
class KLWidgetSessionListMediator : public MacWidgetMediator<KLWidgetSessionListViewController>
{
public:
    explicit KLWidgetSessionListMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_SESSIONLIST_TITLE_RC")
    {
    }
};

}  // namespace klgui
