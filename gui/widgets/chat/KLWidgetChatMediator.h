#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/chat/KLWidgetChatViewController.h"

namespace klgui
{

// Couples the chat widget with its box. Main thread.
class KLWidgetChatMediator : public MacWidgetMediator<KLWidgetChatViewController>
{
public:
    explicit KLWidgetChatMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_CHAT_TITLE")
    {
    }
};

}  // namespace klgui
