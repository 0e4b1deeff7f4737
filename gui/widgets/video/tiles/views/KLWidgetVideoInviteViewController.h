#pragma once

#include <memory>
#include <string>

#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"

namespace klplatform
{
class ButtonView;
}

namespace klgui
{

class KLWidgetVideoInviteViewController;

// The invite tile's content: the invite button over the tile's picture; the
// button asks the tile's mediator for the invitation popover at the button.
class KLWidgetVideoInviteContentViewController
{
public:
    static constexpr const char* kInviteButtonTitle = "Invite participant";

    KLWidgetVideoInviteContentViewController();
    ~KLWidgetVideoInviteContentViewController();

    void SetInviteViewController(std::weak_ptr<KLWidgetVideoInviteViewController> controller);
    const std::shared_ptr<klplatform::ButtonView>& GetInviteButton() const
    {
        return m_inviteButton;
    }
    void InvitePartner();

private:
    std::weak_ptr<KLWidgetVideoInviteViewController> m_inviteViewController;
    const std::shared_ptr<klplatform::ButtonView> m_inviteButton;
};

// The tile that offers to invite, without a name on it. Its line's state:
// "invite".
//
// Threads: the main thread.
class KLWidgetVideoInviteViewController : public KLWidgetVideoBaseViewController
{
public:
    static std::shared_ptr<KLWidgetVideoInviteViewController> Create();

    const std::shared_ptr<KLWidgetVideoInviteContentViewController>& GetContent() const
    {
        return m_content;
    }
    std::string StateText() const override { return "invite"; }
    // The Invite button says what the tile is.
    bool ShowsNameOnPicture() const override { return false; }

private:
    KLWidgetVideoInviteViewController();

    const std::shared_ptr<KLWidgetVideoInviteContentViewController> m_content;
};

}  // namespace klgui
