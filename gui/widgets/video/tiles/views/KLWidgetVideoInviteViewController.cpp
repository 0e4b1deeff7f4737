/*
 * Sets up the tile whose whole content is an invite button and carries a click on to the call's
 * mediator. The tile's controller owns the content object, and the content points back weakly, so
 * the two do not keep each other alive. A click goes from the content to the controller, its model
 * and the model's mediator.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoInviteViewController.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "platform/application/windows/views/ButtonView.h"

namespace klgui
{

KLWidgetVideoInviteContentViewController::KLWidgetVideoInviteContentViewController()
    : m_inviteButton(std::make_shared<klplatform::ButtonView>(
          klhelper::WStringToUtf8(TranslateStringID(L"IDS_WIDGET_VIDEO_INVITE_PARTICIPANT"))))
{
    m_inviteButton->SetAction([this] { InvitePartner(); });
}

KLWidgetVideoInviteContentViewController::~KLWidgetVideoInviteContentViewController()
{
    // The action holds a bare `this`, and the button is shared with the tile's view, so a click
    // after this point would reach a destroyed object.
    m_inviteButton->SetAction(nullptr);
}

void KLWidgetVideoInviteContentViewController::SetInviteViewController(
    std::weak_ptr<KLWidgetVideoInviteViewController> controller)
{
    m_inviteViewController = std::move(controller);
}

void KLWidgetVideoInviteContentViewController::InvitePartner()
{
    const auto controller = m_inviteViewController.lock();
    const auto model = controller ? controller->GetVideoBase() : nullptr;
    // A missing controller, model or mediator ends the click without effect. The button goes along
    // as the place to show the popover.
    if (const auto mediator = model ? model->GetWidgetMediator() : nullptr)
    {
        mediator->InviteParticipant(m_inviteButton);
    }
}

std::shared_ptr<KLWidgetVideoInviteViewController> KLWidgetVideoInviteViewController::Create()
{
    std::shared_ptr<KLWidgetVideoInviteViewController> controller(
        new KLWidgetVideoInviteViewController());
    // The back pointer needs a shared_ptr to the controller, which does not exist yet inside the
    // constructor.
    controller->m_content->SetInviteViewController(controller);
    controller->SetContentView(controller->m_content->GetInviteButton());
    return controller;
}

KLWidgetVideoInviteViewController::KLWidgetVideoInviteViewController()
    : m_content(std::make_shared<KLWidgetVideoInviteContentViewController>())
{
}

}  // namespace klgui
