#pragma once

// The measures of the video widget's box that its bar's tools and its
// layout (KLWidgetVideoViewController*.cpp) share.
namespace klgui
{
namespace video_widget_box
{

constexpr double kToolPictureSide = 24;
// The height of one line of the message in the box.
constexpr double kMessageLineHeight = 17;
// A tool of the bar's row is drawn as a button around its picture, with a
// frame of 3 and 4 points above and below it: the row is that tall.
constexpr double kToolButtonHeight = kToolPictureSide + 7;
// Below the docked tiles: the box's spacing, then the bar of a row of push
// buttons and a row of tools. Counted short, the tiles above would be given
// less height than their pictures and cut off at their top.
constexpr double kDockedBarHeight = 6 + 22 + 4 + kToolButtonHeight;

}  // namespace video_widget_box
}  // namespace klgui
