#include "gui/widgets/audioconference/KLWidgetAudioConferenceViewController.h"

#include <utility>

#include "gui/widgets/base/UnavailableWidgetContent.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

KLWidgetAudioConferenceViewController::KLWidgetAudioConferenceViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

void KLWidgetAudioConferenceViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    AddUnavailableWidgetContent(window, kWidgetTypeAudioConference);
}

}  // namespace klgui
