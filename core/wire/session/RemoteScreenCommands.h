#pragma once

#include <cstdint>

// The session commands (class 4) that describe a partner's screen to the
// side that views it, and the viewer's requests about that screen: the
// display parameters the desktop side sends before its screen updates, and
// the monitor, resolution, view-size and point commands of the viewer. One
// home for the numbers: the desktop side, the viewer, the session recorder
// and their tests use these names. The values are the wire format and must
// not change.
namespace klshared::remotescreen
{

// Display parameters, command types 1 and 26: the screen's size and form,
// the session's quality as the desktop side applies it, and the monitors.
namespace display
{
constexpr std::uint8_t kType = 1;
constexpr std::uint8_t kParamWidth = 0;
constexpr std::uint8_t kParamHeight = 1;
// u32: the bits per pixel of the screen updates.
constexpr std::uint8_t kParamColourDepth = 2;
constexpr std::uint8_t kParamMonitorCount = 3;
// Boolean: the partner shares one window, not a monitor.
constexpr std::uint8_t kParamSingleWindow = 4;
// u32: the colour depth of the partner's own screen; 0 or absent is 32.
constexpr std::uint8_t kParamPartnerDepth = 5;
constexpr std::uint8_t kParamQuality = 6;
// u32: the monitor the stream shows, when the partner names one.
constexpr std::uint8_t kParamShownMonitor = 7;
// Bytes: the colour table of a screen of 8 bits or fewer.
constexpr std::uint8_t kParamPalette = 8;
// u32 each: where the shown screen lies on the partner's desktop.
constexpr std::uint8_t kParamOriginX = 9;
constexpr std::uint8_t kParamOriginY = 10;
// u32: the side of a tile; 0 when the updates are not tiled.
constexpr std::uint8_t kParamTileSize = 12;
constexpr std::uint8_t kParamRemoteDesktopNumber = 14;
// The quality settings the partner applies (absent: unchanged).
constexpr std::uint8_t kParamQualityMode = 16;
constexpr std::uint8_t kParamRemoveWallpaper = 17;
constexpr std::uint8_t kParamUseHooks = 18;
constexpr std::uint8_t kParamUseAeroGlass = 19;
// Boolean: the partner's interface animations are on.
constexpr std::uint8_t kParamGuiAnimations = 21;
constexpr std::uint8_t kParamUseVideoCodec = 22;
// Text: the sizes the viewer may choose for this screen.
constexpr std::uint8_t kParamResolutions = 24;
// u32 each: the partner's resolution before its scaling; absent or 0 is
// the screen's size.
constexpr std::uint8_t kParamLogicalWidth = 25;
constexpr std::uint8_t kParamLogicalHeight = 26;
}  // namespace display

// Command type 10: the viewer asks for another of the partner's monitors
// (-1 for all of them) on a stream.
namespace selectmonitor
{
constexpr std::uint8_t kType = 10;
constexpr std::uint8_t kParamMonitor = 0;
constexpr std::uint8_t kParamStreamId = 1;
}  // namespace selectmonitor

// Command type 40: the viewer asks the partner to change a monitor's
// resolution to one of those the display parameters offered.
namespace changeresolution
{
constexpr std::uint8_t kType = 40;
constexpr std::uint8_t kParamWidth = 1;
constexpr std::uint8_t kParamHeight = 2;
constexpr std::uint8_t kParamBitsPerPixel = 3;
constexpr std::uint8_t kParamFrequency = 4;
constexpr std::uint8_t kParamMonitor = 5;
}  // namespace changeresolution

// Command type 83: the size the viewer shows a stream at (0 by 0 when it
// follows the partner's size).
namespace viewsize
{
constexpr std::uint8_t kType = 83;
constexpr std::uint8_t kParamStreamId = 1;
constexpr std::uint8_t kParamWidth = 2;
constexpr std::uint8_t kParamHeight = 3;
}  // namespace viewsize

// Command types 14 (the window chosen for single-window sharing) and 15 (a
// pointer marker): a point of the partner's screen.
namespace point
{
constexpr std::uint8_t kWindowSelectionType = 14;
constexpr std::uint8_t kPointerMarkerType = 15;
constexpr std::uint8_t kParamX = 0;
constexpr std::uint8_t kParamY = 1;
}  // namespace point

}  // namespace klshared::remotescreen
