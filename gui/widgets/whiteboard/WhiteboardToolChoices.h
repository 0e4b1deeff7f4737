#pragma once

#include <string>

namespace klgui
{

// The pictures of the whiteboard tools' numbered choices, as the settings
// popover shows them: a colour's swatch (the marker has colours of its own,
// every other tool the pen's), a thickness's line, a font size's figure and
// a font's name in that font; the selected choice's picture has the
// selection frame. What a number draws is the renderer's (CommandRendererOSX).
// Any thread; no state.
namespace whiteboard_choices
{

constexpr int kColourCount = 20;
constexpr int kThicknessCount = 5;
constexpr int kFontSizeCount = 5;
constexpr int kFontCount = 4;
constexpr int kMarkerTool = 2;

// Empty for a number outside the choice's range.
std::string ColourPicture(int tool, int number, bool selected);
std::string ThicknessPicture(int number, bool selected);
std::string FontSizePicture(int number, bool selected);
std::string FontPicture(int number, bool selected);

}  // namespace whiteboard_choices

}  // namespace klgui
