#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"

#include <utility>

#include "gui/widgets/base/UnavailableWidgetContent.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

KLWidgetWhiteboardViewController::KLWidgetWhiteboardViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

void KLWidgetWhiteboardViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    AddUnavailableWidgetContent(window, kWidgetTypeWhiteboard);
}

}  // namespace klgui
