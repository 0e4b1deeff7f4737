#include "gui/widgets/chat/KLWidgetChatViewController.h"

#include <utility>

#include "gui/widgets/base/UnavailableWidgetContent.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

KLWidgetChatViewController::KLWidgetChatViewController(std::weak_ptr<KLWidgetMediator> mediator,
                                                       bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

void KLWidgetChatViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    AddUnavailableWidgetContent(window, kWidgetTypeChat);
}

}  // namespace klgui
