#pragma once

#include <cstdint>
#include <string>

namespace klgui
{

// The numbered choices of the whiteboard's tools, as every draw command
// carries them: colours, line thicknesses, font sizes and fonts. A draw
// command names a choice by its number; each participant maps the number to
// what it draws. Any thread; no state.
namespace whiteboard_choices
{

constexpr int kColourCount = 20;
constexpr int kThicknessCount = 5;
constexpr int kFontSizeCount = 5;
constexpr int kFontCount = 4;
// The marker draws with colours of its own; every other tool uses the pen's.
constexpr int kMarkerTool = 2;

// The colour 0xRRGGBB of a colour number for the tool; 0x000000 for a number
// outside 0 to 19.
std::uint32_t ColourRgb(int tool, int number);
// The catalogue's name of that colour ("KLColorWhiteboardPen5",
// "KLColorWhiteboardMarker5"); empty for a number outside 0 to 19.
std::string ColourName(int tool, int number);
// The line width in points of a thickness number (2, 5, 15, 25, 35); 0 for
// another number.
int ThicknessWidth(int number);
// The picture of a thickness number ("widget_whiteboard_bt_thick_xs" ...);
// empty for another number.
std::string ThicknessPicture(int number);
// The point size of a font-size number (12, 16, 20, 40, 60); 0 for another.
int FontSizePoints(int number);
std::string FontSizePicture(int number);
// The font's name ("Lucida Grande", "Times", "Helvetica", "Courier");
// empty for another number.
std::string FontName(int number);

}  // namespace whiteboard_choices

}  // namespace klgui
