#pragma once

#include <memory>

#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"

namespace klgui
{

// The tile that offers to invite a partner into the call: identifier 0,
// never maximized, named "IDS_WIDGET_VIDEO_INVITE_PARTICIPANT", aspect
// ratio 1.
//
// Threads: the main thread, as every tile.
class KLWidgetVideoInvite : public KLWidgetVideoBase
{
public:
    static std::shared_ptr<KLWidgetVideoInvite> Create(
        std::weak_ptr<KLWidgetVideoMediator> mediator);

    Kind GetKind() const override { return Kind::Invite; }
    float GetAspectRatio() const override { return 1.0f; }

private:
    explicit KLWidgetVideoInvite(std::weak_ptr<KLWidgetVideoMediator> mediator);
};

}  // namespace klgui
