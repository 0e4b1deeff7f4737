#pragma once

#include <string>

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// The pop-up of one direction's devices in the audio window: a pop-up as any
// other (the `set` line chooses by a device's name), which prints the
// devices it offers after the chosen one, "<chosen>; devices: <a>, <b>"
// ("(none)" chosen, "none" offered when so), so that the printed window
// tells what there is to choose. Main thread.
class AudioDeviceChoiceView : public klplatform::PopUpView
{
public:
    using PopUpView::PopUpView;

protected:
    std::string PrintedValue() const override;
};

}  // namespace klgui
