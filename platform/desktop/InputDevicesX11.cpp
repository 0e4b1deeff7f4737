#include "platform/desktop/InputDevicesX11.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include "platform/desktop/XErrors.h"

namespace klplatform
{
namespace
{

constexpr const char* kEnabledProperty = "Device Enabled";
constexpr const char* kXTestProperty = "XTEST Device";

// The first value of an 8-bit integer property of the device; none when
// the device lacks it.
bool ReadFlag(Display* display, int device, Atom property, bool& value)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Status status = XIGetProperty(display, device, property, 0, 1, False, AnyPropertyType,
                                        &type, &format, &items, &after, &data);
    const bool found = status == Success && type != None && format == 8 && items >= 1;
    if (found)
    {
        value = data[0] != 0;
    }
    if (data != nullptr)
    {
        XFree(data);
    }
    return found;
}

}  // namespace

std::optional<int> InputDeviceControlOpcode(Display* display)
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
    {
        return std::nullopt;
    }
    int major = 2;
    int minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
    {
        return std::nullopt;
    }
    return opcode;
}

std::vector<int> PhysicalInputDevicesOn(Display* display)
{
    std::vector<int> devices;
    const Atom xtest = XInternAtom(display, kXTestProperty, True);
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
    {
        // Floating devices reach no window through the core devices; they
        // stay as they are.
        if ((info[i].use != XISlavePointer && info[i].use != XISlaveKeyboard) || !info[i].enabled)
        {
            continue;
        }
        bool posted = false;
        if (xtest != None && ReadFlag(display, info[i].deviceid, xtest, posted) && posted)
        {
            continue;
        }
        devices.push_back(info[i].deviceid);
    }
    if (info != nullptr)
    {
        XIFreeDeviceInfo(info);
    }
    return devices;
}

bool SwitchInputDevices(Display* display, const std::vector<int>& devices, bool on)
{
    const Atom enabled = XInternAtom(display, kEnabledProperty, False);
    // An error of an earlier request is not this loop's to blame on its
    // first device.
    XSync(display, False);
    TakeXError();
    bool switched = true;
    for (const int device : devices)
    {
        unsigned char value = on ? 1 : 0;
        XIChangeProperty(display, device, enabled, XA_INTEGER, 8, PropModeReplace, &value, 1);
        XSync(display, False);
        // A device unplugged meanwhile refuses with BadDevice, and is no
        // concern any more.
        if (TakeXError())
        {
            int count = 0;
            XIDeviceInfo* info = XIQueryDevice(display, device, &count);
            TakeXError();
            if (info != nullptr)
            {
                XIFreeDeviceInfo(info);
                switched = false;
            }
        }
    }
    return switched;
}

void WatchInputDevices(Display* display, bool watch)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (watch)
    {
        XISetMask(bits, XI_HierarchyChanged);
    }
    XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);
}

}  // namespace klplatform
