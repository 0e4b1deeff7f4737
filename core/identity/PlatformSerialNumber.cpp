#include "core/identity/PlatformSerialNumber.h"

#include "core/text/TextConversion.h"
#include "platform/machine/MachineHardware.h"

namespace klhelper
{

std::wstring GetPlatformSerialNumber()
{
    return GetPlatformSerialNumber(*klplatform::MachineHardware::Create());
}

std::wstring GetPlatformSerialNumber(const klplatform::MachineHardware& hardware)
{
    std::string serial;
    if (!hardware.ReadSerialNumber(serial) || serial.empty())
    {
        return kUnknownSerialNumber;
    }
    const std::wstring text = Utf8ToWString(serial);
    return text.empty() ? std::wstring(kUnknownSerialNumber) : text;
}

}  // namespace klhelper
