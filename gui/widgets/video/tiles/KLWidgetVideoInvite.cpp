#include "gui/widgets/video/tiles/KLWidgetVideoInvite.h"

#include <utility>

#include "app/text/TranslateStringID.h"

namespace klgui
{

std::shared_ptr<KLWidgetVideoInvite> KLWidgetVideoInvite::Create(
    std::weak_ptr<KLWidgetVideoMediator> mediator)
{
    std::shared_ptr<KLWidgetVideoInvite> invite(new KLWidgetVideoInvite(std::move(mediator)));
    invite->Start();
    return invite;
}

KLWidgetVideoInvite::KLWidgetVideoInvite(std::weak_ptr<KLWidgetVideoMediator> mediator)
    : KLWidgetVideoBase(std::move(mediator), klhelper::InvalidParticipantIdentifier, false)
{
    SetName(TranslateStringID(L"IDS_WIDGET_VIDEO_INVITE_PARTICIPANT"));
}

}  // namespace klgui
