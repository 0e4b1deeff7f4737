#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"

#include <utility>

#include "gui/widgets/base/UnavailableWidgetContent.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

KLWidgetSessionListViewController::KLWidgetSessionListViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

void KLWidgetSessionListViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    AddUnavailableWidgetContent(window, kWidgetTypeSessionList);
}

}  // namespace klgui
