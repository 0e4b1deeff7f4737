#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <utility>

#include "gui/widgets/base/UnavailableWidgetContent.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/KLWidgetVideoInvite.h"
#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The tiles' lines (filled as the tiles come).
class KLWidgetVideoTilesView : public klplatform::StackView
{
public:
    KLWidgetVideoTilesView() : StackView(klplatform::StackAxis::Vertical, 4) {}
};

struct KLWidgetVideoViewController::Registration
{
};

KLWidgetVideoViewController::KLWidgetVideoViewController(std::weak_ptr<KLWidgetMediator> mediator,
                                                         bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize),
      m_messageField(std::make_shared<klplatform::TextView>(kMessageLabel)),
      m_tilesView(std::make_shared<KLWidgetVideoTilesView>()),
      m_cameraButton(std::make_shared<klplatform::ButtonView>(kCameraButton)),
      m_inviteButton(std::make_shared<klplatform::ButtonView>(kInviteButton)),
      m_endCallButton(std::make_shared<klplatform::ButtonView>(kEndCallButton))
{
}

KLWidgetVideoViewController::~KLWidgetVideoViewController() = default;

void KLWidgetVideoViewController::UpdateWidgetSize() {}

void KLWidgetVideoViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    AddUnavailableWidgetContent(window, kWidgetTypeVideo);
}

}  // namespace klgui
