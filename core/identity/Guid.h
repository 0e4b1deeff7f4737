#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// 16 bytes in the order of their text form: bytes[0] gives the first two
// hexadecimal digits (the RFC 4122 byte order, not the Windows one).
struct Guid
{
    std::uint8_t bytes[16] = {};

    bool IsNull() const;
};

bool operator==(const Guid& left, const Guid& right);
bool operator!=(const Guid& left, const Guid& right);

// Text forms by format number.
enum GuidFormat : int
{
    GuidFormatBraces = 0,      // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
    GuidFormatDigitsOnly = 1,  // the 32 digits without dashes
    GuidFormatDashes = 2       // 8-4-4-4-12 without braces; also any unknown number
};

// A new random version-4 GUID. Each call uses a generator of its own, so it
// may run on any thread.
Guid CreateGuid();

// Lowercase hexadecimal text of the GUID in the given format.
std::wstring GuidToString(const Guid& guid, int format);

std::wstring CreateGuidString(int format);
std::string CreateGuidStringUtf8(int format);

// The GUID of a text of 32 hexadecimal digits, with all four dashes or none,
// optionally in braces; the all-zero GUID for any other text.
Guid StringToGuid(const std::wstring& text);

}  // namespace klhelper
