#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/ContainerViews.h"

namespace klplatform
{
class ImageButtonView;
}

namespace klgui
{

// The row of picture buttons along the bottom of a control panel: one per
// widget the sessions offer, the control menu and the close button, each
// with its title as tool tip (a `press` of the title reaches it). It prints
// as the window's button row did, "Buttons: [Video] [Menu] [Close]" (an
// unavailable one as "[Menu (unavailable: <reason>)]"), so the
// panel's printed block stays as it was when these were the window's own
// buttons. Main thread for changes and presses; any thread prints.
class ControlPanelButtonBar : public klplatform::StackView
{
public:
    struct Button
    {
        std::string title;
        // The picture by name.
        std::string picture;
        std::function<void()> action;
        // Why the button cannot act (HeadlessView::SetUnavailable); empty
        // when it can.
        std::string unavailable;
    };

    ControlPanelButtonBar();

    // Replaces the buttons, in this order. The same buttons again (titles,
    // pictures and reasons, as the panel rebuilds its bar whenever a flag is
    // set, changed or not) keep their views and take the new actions: the
    // window does not change.
    void SetButtons(const std::vector<Button>& buttons);
    std::vector<std::string> GetTitles() const;

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    // The buttons' views by title, in their order.
    std::vector<std::pair<std::string, std::shared_ptr<klplatform::ImageButtonView>>>
    GetButtonViews() const;

private:
    // Under m_settingMutex: true when `buttons` are the ones shown, whose
    // views then take their actions.
    bool KeepsViewsFor(const std::vector<Button>& buttons);

    std::mutex m_settingMutex;
    std::vector<std::pair<std::string, std::shared_ptr<klplatform::ImageButtonView>>> m_buttons;
};

}  // namespace klgui
