#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

// The displays that are online, the main display first, as frames in screen
// points (origin bottom left of the main display). The headless layer has
// its one screen (MainScreenFrame) until other displays are put beside it.
// Any thread.
//
// Fills at most `room` displays, like the system's display list; false when
// the list cannot be read (never in the headless layer).
bool GetOnlineDisplays(std::size_t room, std::vector<WindowFrame>& displays);
// Replaces the headless layer's displays (empty: the one main screen again).
// The first frame is the main display; identifiers are 1, 2, … in order.
void SetOnlineDisplays(std::vector<WindowFrame> displays);
// The online displays' frames as GetOnlineDisplays gives them, less what
// the system keeps for itself: the main display's menu bar along its top
// (MainScreenVisibleFrame). Windows are placed inside these. Any thread.
std::vector<WindowFrame> GetVisibleDisplayFrames();

// The current mode of a display.
struct DisplayModeDescription
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Characters of the mode's pixel encoding, one per bit (32 for 8-bit
    // channels); empty when the mode has none.
    std::string pixelEncoding = std::string(32, 'P');
    // Points to pixels; absent where the window server gives no private
    // description of its modes.
    std::optional<float> scale;
};

// One display as the window system describes it.
struct DisplayDescription
{
    std::uint32_t displayID = 0;
    // In global desktop coordinates: origin at the top left of the main
    // display, y growing downwards.
    WindowFrame bounds;
    bool isMain = false;
    bool isBuiltin = false;
    bool isActive = true;
    bool isAsleep = false;
    // Absent when the display has no current mode.
    std::optional<DisplayModeDescription> mode = DisplayModeDescription{};
    // The product name of the display's registry entry; empty when it has none.
    std::string productName;
};

// The online displays in the window system's order (the main display need
// not come first). Any thread.
std::vector<DisplayDescription> GetOnlineDisplayDescriptions();
// The description of one display; absent for an unknown identifier.
std::optional<DisplayDescription> GetDisplayDescription(std::uint32_t displayID);
// Replaces the headless layer's displays with these (empty: the one main
// screen again). Does not raise the reconfiguration signal: a test that
// wants the listeners to learn of it raises it.
void SetOnlineDisplayDescriptions(std::vector<DisplayDescription> displays);

// Change flags of a display reconfiguration, as the window system gives them.
constexpr std::uint32_t kDisplayBeginConfigurationFlag = 0x1;
constexpr std::uint32_t kDisplaySetModeFlag = 0x8;
constexpr std::uint32_t kDisplayAddFlag = 0x10;
constexpr std::uint32_t kDisplayRemoveFlag = 0x20;
constexpr std::uint32_t kDisplayDesktopShapeChangedFlag = 0x1000;

// Called for each display and phase of a reconfiguration, on the thread that
// raises it. A listener must not add or remove listeners.
using DisplayReconfigurationListener =
    std::function<void(std::uint32_t displayID, std::uint32_t flags)>;
using DisplayReconfigurationListenerId = std::uint64_t;

// Any thread; 0 is never handed out. Once the removal returned the listener
// is not called again (a removal waits for a call running elsewhere, so never
// remove from inside the listener itself).
DisplayReconfigurationListenerId AddDisplayReconfigurationListener(
    DisplayReconfigurationListener listener);
void RemoveDisplayReconfigurationListener(DisplayReconfigurationListenerId id);
// The headless layer's stand-in for the window system's reconfiguration
// calls: tests raise it; every listener is called in the order added.
void RaiseDisplayReconfiguration(std::uint32_t displayID, std::uint32_t flags);

}  // namespace klplatform
