#include "gui/widgets/audio/AudioDeviceChoiceView.h"

#include <vector>

namespace klgui
{

std::string AudioDeviceChoiceView::PrintedValue() const
{
    std::string devices;
    for (const std::string& item : GetItems())
    {
        devices += (devices.empty() ? "" : ", ") + item;
    }
    // "<device> ▾", or "(none) ▾" when none is chosen.
    return std::string(GetSelected() < 0 ? "(none) " : "") + PopUpView::PrintedValue() +
           "; devices: " + (devices.empty() ? "none" : devices);
}

}  // namespace klgui
