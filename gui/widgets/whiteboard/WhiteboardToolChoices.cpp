#include "gui/widgets/whiteboard/WhiteboardToolChoices.h"

namespace klgui
{
namespace whiteboard_choices
{
namespace
{

constexpr const char* kThicknessNames[kThicknessCount] = {"xs", "s", "m", "l", "xl"};
constexpr int kFontSizes[kFontSizeCount] = {12, 16, 20, 40, 60};

bool InRange(int number, int count)
{
    return number >= 0 && number < count;
}

std::string Selected(std::string picture, bool selected)
{
    return selected ? picture + "_selected" : picture;
}

}  // namespace

std::string ColourPicture(int tool, int number, bool selected)
{
    if (!InRange(number, kColourCount))
    {
        return {};
    }
    return Selected(std::string(tool == kMarkerTool ? "widget_whiteboard_marker_colour_"
                                                    : "widget_whiteboard_pen_colour_") +
                        std::to_string(number),
                    selected);
}

std::string ThicknessPicture(int number, bool selected)
{
    return InRange(number, kThicknessCount)
               ? Selected(std::string("widget_whiteboard_bt_thick_") + kThicknessNames[number],
                          selected)
               : "";
}

std::string FontSizePicture(int number, bool selected)
{
    return InRange(number, kFontSizeCount)
               ? Selected("widget_whiteboard_fontsize_" + std::to_string(kFontSizes[number]),
                          selected)
               : "";
}

std::string FontPicture(int number, bool selected)
{
    return InRange(number, kFontCount)
               ? Selected("widget_whiteboard_font_" + std::to_string(number), selected)
               : "";
}

}  // namespace whiteboard_choices
}  // namespace klgui
