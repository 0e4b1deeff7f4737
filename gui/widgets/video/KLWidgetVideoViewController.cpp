#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <utility>

#include "gui/widgets/base/UnavailableWidgetContent.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

KLWidgetVideoViewController::KLWidgetVideoViewController(std::weak_ptr<KLWidgetMediator> mediator,
                                                         bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

void KLWidgetVideoViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    AddUnavailableWidgetContent(window, kWidgetTypeVideo);
}

}  // namespace klgui
