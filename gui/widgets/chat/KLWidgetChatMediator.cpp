#include "gui/widgets/chat/KLWidgetChatMediator.h"

#include "gui/widgets/chat/CKLWidgetChatMac.h"

namespace klgui
{

std::weak_ptr<CKLWidgetChatMac> KLWidgetChatMediator::ChatWidgetPtr() const
{
    return std::dynamic_pointer_cast<CKLWidgetChatMac>(GetWidgetView());
}

void KLWidgetChatMediator::SendChatMessage(const std::wstring& text)
{
    if (const auto widget = ChatWidgetPtr().lock())
    {
        widget->SendChatMessage(text);
    }
}

}  // namespace klgui
