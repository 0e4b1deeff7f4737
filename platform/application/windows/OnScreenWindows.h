#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

// One window on the screen as the window server lists it: its number, the
// process that owns it and that process's name, and its bounds in the
// window server's coordinates (origin at the top left of the main screen, y
// growing downwards).
struct OnScreenWindow
{
    std::int64_t number = 0;
    std::int32_t ownerPID = 0;
    std::string ownerName;
    WindowFrame bounds;
};

// The name the window list gives this program's windows.
constexpr const char* kOwnWindowOwnerName = "Kolmarinth";

// The on-screen windows behind the window of that number, front to back:
// this program's shown windows of a lower level (higher levels and, within a
// level, newer windows in front), then other applications' windows, the one
// added last in front. The headless layer keeps this program in front of
// the others. Any thread.
std::vector<OnScreenWindow> OnScreenWindowsBelow(std::int64_t windowNumber);

// Other applications' windows, as a test or the "foreign-window" line puts
// them on the screen: a new one goes in front of the others and gets a
// number of its own (negative, apart from this program's). Any thread.
std::int64_t AddForeignWindow(std::int32_t ownerPID, std::string ownerName,
                              const WindowFrame& bounds);
// Removes every window of the process; false when it had none.
bool RemoveForeignWindows(std::int32_t ownerPID);
void ClearForeignWindows();

// A frame of this layer's screen coordinates (origin bottom left) in the
// window server's, and back: y is mirrored at the main screen's height.
WindowFrame ScreenToWindowServer(const WindowFrame& frame);
WindowFrame WindowServerToScreen(const WindowFrame& frame);

}  // namespace klplatform
