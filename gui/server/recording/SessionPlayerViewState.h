#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klgui
{

// The sizes the session player's window works with: the remote screen's
// native resolution and the optional video area beside it. Plain values;
// the window layer mirrors them and asks again whenever one of the inputs
// named by AffectingMaximumSize or AffectingAuxiliaryAreaWidth changes.
// Main thread.
struct SessionPlayerViewState
{
    struct Size
    {
        double width = 0;
        double height = 0;
        bool operator==(const Size& other) const
        {
            return width == other.width && height == other.height;
        }
    };

    // The video area's frame width; none when the player has no such area.
    std::optional<double> videoAreaWidth;
    bool videoAreaHidden = false;
    Size remoteOriginalResolution;

    // 0 when the video area is hidden or missing, else its width.
    double AuxiliaryAreaWidth() const
    {
        return !videoAreaWidth || videoAreaHidden ? 0 : *videoAreaWidth;
    }
    // The native resolution widened by the video area.
    Size MaximumSize() const
    {
        return {remoteOriginalResolution.width + AuxiliaryAreaWidth(),
                remoteOriginalResolution.height};
    }

    static std::vector<std::string> AffectingMaximumSize()
    {
        return {"mediator.clientViewMediator.remoteOriginalResolution", "auxiliaryAreaWidth"};
    }
    static std::vector<std::string> AffectingAuxiliaryAreaWidth()
    {
        return {"clientWindowVideoAreaView.hidden"};
    }
};

}  // namespace klgui
