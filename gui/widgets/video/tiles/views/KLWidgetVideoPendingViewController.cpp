#include "gui/widgets/video/tiles/views/KLWidgetVideoPendingViewController.h"

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

KLWidgetVideoPendingContentViewController::KLWidgetVideoPendingContentViewController()
    : m_big(std::make_shared<klplatform::TextView>(
          "", klhelper::WStringToUtf8(TranslateStringID(L"IDS_VIDEO_CALLING")),
          klplatform::TextStyle::Title)),
      m_small(std::make_shared<klplatform::TextView>(
          "", klhelper::WStringToUtf8(TranslateStringID(L"IDS_VIDEO_CALLING"))))
{
    m_big->SetAlignment(klplatform::ViewAlignment::Centre);
    m_small->SetAlignment(klplatform::ViewAlignment::Centre);
    // On the dark picture of the one called, as the name is.
    m_big->SetTextColour(KLWidgetVideoBaseViewController::kNameColour);
    m_small->SetTextColour(KLWidgetVideoBaseViewController::kNameColour);
    ShowLargeText(false);
}

void KLWidgetVideoPendingContentViewController::ShowLargeText(bool large)
{
    m_big->SetHidden(!large);
    m_small->SetHidden(large);
}

std::shared_ptr<KLWidgetVideoPendingViewController> KLWidgetVideoPendingViewController::Create()
{
    std::shared_ptr<KLWidgetVideoPendingViewController> controller(
        new KLWidgetVideoPendingViewController());
    // The words lie over the top of the picture, clear of the name along its
    // lower edge.
    auto texts = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 2);
    texts->AddArranged(controller->m_content->GetBigCallingTextField(),
                       klplatform::ViewAlignment::Centre);
    texts->AddArranged(controller->m_content->GetSmallCallingTextField(),
                       klplatform::ViewAlignment::Centre);
    controller->SetContentView(texts);
    const std::weak_ptr<KLWidgetVideoBaseViewController> weak = controller;
    controller->m_endCallButton->SetAction(
        [weak]
        {
            if (const auto self =
                    std::static_pointer_cast<KLWidgetVideoPendingViewController>(weak.lock()))
            {
                self->EndCall();
            }
        });
    controller->SetControlsView(controller->m_endCallButton);
    return controller;
}

KLWidgetVideoPendingViewController::KLWidgetVideoPendingViewController()
    : m_content(std::make_shared<KLWidgetVideoPendingContentViewController>()),
      m_endCallButton(std::make_shared<klplatform::ButtonView>(kEndCallTitle))
{
}

KLWidgetVideoPendingViewController::~KLWidgetVideoPendingViewController()
{
    m_endCallButton->SetAction(nullptr);
}

std::shared_ptr<KLWidgetVideoPending> KLWidgetVideoPendingViewController::GetPendingVideo() const
{
    return std::dynamic_pointer_cast<KLWidgetVideoPending>(GetVideoBase());
}

bool KLWidgetVideoPendingViewController::IsLargeTextShown() const
{
    const auto model = GetVideoBase();
    return model && !model->IsMiniaturized() && model->AreDetailsShown();
}

std::string KLWidgetVideoPendingViewController::StateText() const
{
    const auto model = GetVideoBase();
    return model && !model->IsMiniaturized() ? "camera off, pending, maximized"
                                             : "camera off, pending";
}

void KLWidgetVideoPendingViewController::EndCall()
{
    const auto pending = GetPendingVideo();
    if (const auto mediator = pending ? pending->GetWidgetMediator() : nullptr)
    {
        mediator->CancelInvitationRequest(pending->GetRequestId(), pending->GetQuorlixIds());
    }
}

void KLWidgetVideoPendingViewController::RepresentedObjectChanged(
    const std::shared_ptr<KLWidgetVideoBase>& previous,
    const std::shared_ptr<KLWidgetVideoBase>& model)
{
    m_content->ShowLargeText(IsLargeTextShown());
    KLWidgetVideoBaseViewController::RepresentedObjectChanged(previous, model);
}

void KLWidgetVideoPendingViewController::ModelPropertyChanged(KLWidgetVideoProperty property)
{
    if (property == KLWidgetVideoProperty::Miniaturized ||
        property == KLWidgetVideoProperty::DetailsShown)
    {
        m_content->ShowLargeText(IsLargeTextShown());
    }
    KLWidgetVideoBaseViewController::ModelPropertyChanged(property);
}

}  // namespace klgui
