#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

struct IPhoneWidgetType
{
    // One country of the telephone dial-in list of meetings.
    struct TCountryPhoneData
    {
        std::uint32_t countryId = 0;
        std::wstring countryName;
        std::wstring dialCode;
        std::wstring phoneNumber;
        std::wstring phoneCost;
        std::uint32_t trailingValue = 0;

        bool operator==(const TCountryPhoneData& other) const;
    };
};

// Byte form, little-endian: u32 countryId; four times a u16 count and that
// many 16-bit units (the low 16 bits of each character); u32 trailingValue.
// A text longer than 65,535 characters is cut to that length.
ByteArrayTuple SerializeCountryPhoneData(const IPhoneWidgetType::TCountryPhoneData& record);
// Never fails: missing bytes read as zero, bytes after the record are ignored.
IPhoneWidgetType::TCountryPhoneData DeserializeCountryPhoneData(const ByteArrayTuple& bytes);

}  // namespace klhelper
