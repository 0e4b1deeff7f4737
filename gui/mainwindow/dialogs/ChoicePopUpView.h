#pragma once

#include <string>
#include <vector>

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// A pop-up button whose items a press by title also chooses, so that the
// `press` line of a window reaches a choice the way a person's click on the
// item does. Prints as its base: "<name>: <chosen item>". Main thread.
class ChoicePopUpView : public klplatform::PopUpView
{
public:
    using PopUpView::PopUpView;

    bool PressShown(const std::string& text, klplatform::PressBy by) override;
    std::vector<std::string> PressableTexts() const override;
};

}  // namespace klgui
