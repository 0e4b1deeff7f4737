#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace klplatform
{

// The display's own keyboards and pointers as XInput 2 sees them: the
// physical devices attached to the core keyboard and pointer, switched off
// and on through their "Device Enabled" property. The XTEST devices (those
// with the "XTEST Device" property, through which this program and others
// post input) are none of them, so posted input still passes while the
// others are off.

// The XInput extension's opcode (that of its GenericEvents) where the server
// offers XInput 2.0, which this takes; none otherwise.
std::optional<int> InputDeviceControlOpcode(Display* display);

// The physical devices that are on now, by their XInput ids.
std::vector<int> PhysicalInputDevicesOn(Display* display);

// Switches the devices on or off; a device gone meanwhile is passed over.
// False when the server refused a switch of a device still there.
bool SwitchInputDevices(Display* display, const std::vector<int>& devices, bool on);

// Asks the server to tell this connection (or no longer) of devices added,
// removed, switched on or off: XInput 2's hierarchy events, each a
// GenericEvent of the extension's opcode.
void WatchInputDevices(Display* display, bool watch);

}  // namespace klplatform
