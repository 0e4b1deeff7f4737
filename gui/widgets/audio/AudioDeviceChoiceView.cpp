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
    const std::string chosen = PopUpView::PrintedValue();
    return (chosen.empty() ? "(none)" : chosen) +
           "; devices: " + (devices.empty() ? "none" : devices);
}

}  // namespace klgui
