/*
 * Picks the tile controller class by the model's kind, creates it through that class's Create and
 * then hands it the model, so the caller receives a controller that already shows and observes its
 * tile. A null model gives a null controller.
 */
#include "gui/widgets/video/tiles/KLWidgetVideoViewControllerFactory.h"

#include "gui/widgets/video/tiles/views/KLWidgetVideoInviteViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoPendingViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoRemoteViewController.h"

namespace klgui
{

std::shared_ptr<KLWidgetVideoBaseViewController>
KLWidgetVideoViewControllerFactory::NewVideoViewControllerForRepresentedObject(
    const std::shared_ptr<KLWidgetVideoBase>& model)
{
    if (!model)
    {
        return nullptr;
    }
    std::shared_ptr<KLWidgetVideoBaseViewController> controller;
    switch (model->GetKind())
    {
        case KLWidgetVideoBase::Kind::Remote:
            controller = KLWidgetVideoRemoteViewController::Create();
            break;
        case KLWidgetVideoBase::Kind::Local:
            controller = KLWidgetVideoLocalViewController::Create();
            break;
        case KLWidgetVideoBase::Kind::Invite:
            controller = KLWidgetVideoInviteViewController::Create();
            break;
        case KLWidgetVideoBase::Kind::Pending:
            controller = KLWidgetVideoPendingViewController::Create();
            break;
    }
    // Still null when the kind matched no case. The model is handed over only after Create has
    // returned, because SetRepresentedObject relies on weak_from_this, which needs a shared_ptr
    // that already owns the controller.
    if (controller)
    {
        controller->SetRepresentedObject(model);
    }
    return controller;
}

}  // namespace klgui
