#pragma once

#include <cstdint>

namespace klhelper
{

// The two words registered with a settings key: the attribute word and the
// value-type word. Taken together as one 64-bit set (attributes in the low
// half, value type in the high half) they also name a settings kind and
// serve as exclude masks.
struct PropertyFlags
{
    std::uint32_t attributes = 0;
    std::uint32_t valueType = 0;

    PropertyFlags() = default;
    constexpr PropertyFlags(std::uint32_t attributeWord, std::uint32_t valueTypeWord)
        : attributes(attributeWord), valueType(valueTypeWord)
    {
    }

    constexpr std::uint64_t ToUInt64() const
    {
        return static_cast<std::uint64_t>(attributes) |
               (static_cast<std::uint64_t>(valueType) << 32);
    }
    constexpr bool IsZero() const { return attributes == 0 && valueType == 0; }
    // Every bit of `other` is set here.
    constexpr bool ContainsAll(const PropertyFlags& other) const
    {
        return (attributes & other.attributes) == other.attributes &&
               (valueType & other.valueType) == other.valueType;
    }
    // At least one bit is shared, word by word.
    constexpr bool SharesAny(const PropertyFlags& other) const
    {
        return (attributes & other.attributes) != 0 || (valueType & other.valueType) != 0;
    }
    // An exclude mask matches when it is not zero and every bit of it is set here.
    constexpr bool IsExcludedBy(const PropertyFlags& mask) const
    {
        return !mask.IsZero() && ContainsAll(mask);
    }
    constexpr bool operator==(const PropertyFlags& other) const
    {
        return attributes == other.attributes && valueType == other.valueType;
    }
    constexpr bool operator!=(const PropertyFlags& other) const { return !(*this == other); }
};

// Settings kinds.
constexpr PropertyFlags kMachineSettingsKind{0x1, 0};
constexpr PropertyFlags kUserSettingsKind{0x2, 0};

// Attribute bits the store interprets.
enum PropertyAttribute : std::uint32_t
{
    AttributeMachineSettings = 0x1,
    AttributeUserSettings = 0x2,
    AttributeNotTakenOver = 0x4,
    AttributeExchanged = 0x8,
    AttributeNotSent = 0x10,
    AttributeNeverWritten = 0x20,
    AttributeNeverLoaded = 0x40,
    AttributeExcludedFromMachineStorage = 0x80,
    AttributeStoredInCustomizedEdition = 0x100,
    AttributeStoredInModule21 = 0x800,
    AttributeStoredInMeetingEdition = 0x1000,
    AttributeStoredWhenPresent = 0x2000,
    AttributeStoredInModule26 = 0x4000
};

// Value-type words.
enum PropertyValueType : std::uint32_t
{
    ValueTypeDouble = 0x01,
    ValueTypeInt = 0x02,
    ValueTypeInt64 = 0x04,
    ValueTypeString = 0x08,
    ValueTypeBool = 0x10,
    ValueTypeByteArray = 0x20,
    ValueTypeVector = 0x40,
    ValueTypeBuiltInKeyEncrypted = 0x80,
    ValueTypePerKeyEncrypted = 0x100,
    ValueTypeIntVector = 0x42,
    ValueTypeInt64Vector = 0x44,
    ValueTypeStringVector = 0x48,
    ValueTypeBoolVector = 0x50,
    ValueTypeByteArrayVector = 0x60
};

// Who made a change.
enum PropertyChangedBy : int
{
    ChangedByUser = 0,
    ChangedByLogic = 1
};

}  // namespace klhelper
