#include "gui/widgets/whiteboard/WhiteboardToolChoices.h"

namespace klgui
{
namespace whiteboard_choices
{
namespace
{

constexpr std::uint32_t kPenColours[kColourCount] = {
    0x000000, 0x3F3F3F, 0xA5A5A5, 0xFFFFFF, 0xFF0000, 0xFFFF00, 0x92D050,
    0x0070C0, 0xC00000, 0x7F6000, 0x00B050, 0x002060, 0xD11F47, 0xED7D31,
    0x00B0F0, 0x2F5496, 0x7030A0, 0x833C0B, 0x008080, 0x4A2E8B,
};

constexpr std::uint32_t kMarkerColours[kColourCount] = {
    0x000000, 0x464646, 0xB4B4B4, 0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00,
    0xFF0000, 0x000080, 0x008080, 0x008000, 0x800000, 0xFF00FF, 0x0066FF,
    0x00B0F0, 0xFF0042, 0x800080, 0x003380, 0x808000, 0x800033,
};

constexpr int kThicknessWidths[kThicknessCount] = {2, 5, 15, 25, 35};
constexpr const char* kThicknessPictures[kThicknessCount] = {
    "widget_whiteboard_bt_thick_xs", "widget_whiteboard_bt_thick_s",
    "widget_whiteboard_bt_thick_m", "widget_whiteboard_bt_thick_l",
    "widget_whiteboard_bt_thick_xl"};
constexpr int kFontSizes[kFontSizeCount] = {12, 16, 20, 40, 60};
constexpr const char* kFontNames[kFontCount] = {"Lucida Grande", "Times", "Helvetica",
                                                "Courier"};

bool InRange(int number, int count)
{
    return number >= 0 && number < count;
}

}  // namespace

std::uint32_t ColourRgb(int tool, int number)
{
    if (!InRange(number, kColourCount))
    {
        return 0x000000;
    }
    return tool == kMarkerTool ? kMarkerColours[number] : kPenColours[number];
}

std::string ColourName(int tool, int number)
{
    if (!InRange(number, kColourCount))
    {
        return {};
    }
    return std::string(tool == kMarkerTool ? "KLColorWhiteboardMarker" : "KLColorWhiteboardPen") +
           std::to_string(number);
}

int ThicknessWidth(int number)
{
    return InRange(number, kThicknessCount) ? kThicknessWidths[number] : 0;
}

std::string ThicknessPicture(int number)
{
    return InRange(number, kThicknessCount) ? kThicknessPictures[number] : "";
}

int FontSizePoints(int number)
{
    return InRange(number, kFontSizeCount) ? kFontSizes[number] : 0;
}

std::string FontSizePicture(int number)
{
    return InRange(number, kFontSizeCount)
               ? "widget_whiteboard_fontsize_" + std::to_string(kFontSizes[number])
               : "";
}

std::string FontName(int number)
{
    return InRange(number, kFontCount) ? kFontNames[number] : "";
}

}  // namespace whiteboard_choices
}  // namespace klgui
