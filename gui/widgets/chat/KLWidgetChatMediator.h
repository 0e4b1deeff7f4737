#pragma once

#include <memory>
#include <string>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/chat/KLWidgetChatViewController.h"

namespace klgui
{

class CKLWidgetChatMac;

// Couples the chat widget with its box: the box's Send reaches the widget
// through it. Main thread.
class KLWidgetChatMediator : public MacWidgetMediator<KLWidgetChatViewController>
{
public:
    explicit KLWidgetChatMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
        : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_CHAT_TITLE")
    {
    }

    // The chat widget behind the view; empty when it is gone (or another).
    std::weak_ptr<CKLWidgetChatMac> ChatWidgetPtr() const;
    // The typed text to the widget, while it lives.
    void SendChatMessage(const std::wstring& text);
};

}  // namespace klgui
