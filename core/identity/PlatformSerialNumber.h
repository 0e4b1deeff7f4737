#pragma once

#include <string>

namespace klplatform
{
class MachineHardware;
}

namespace klhelper
{

// The text that stands for a machine without a readable serial number.
constexpr const wchar_t* kUnknownSerialNumber = L"12345678";

// The machine's hardware serial number, or "12345678" when none can be
// read. Any thread; nothing throws.
std::wstring GetPlatformSerialNumber();
std::wstring GetPlatformSerialNumber(const klplatform::MachineHardware& hardware);

}  // namespace klhelper
