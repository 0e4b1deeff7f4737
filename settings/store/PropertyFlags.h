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

// Attribute bits. A key's attribute word is built from these names; bits
// that nothing here reads are carried unchanged.
enum PropertyAttribute : std::uint32_t
{
    // The settings kind the key belongs to: loaded into and saved from the
    // persistent domain of that kind.
    AttributeMachineSettings = 0x1,
    AttributeUserSettings = 0x2,
    // Never taken over from, nor sent to, another process.
    AttributeNotTakenOver = 0x4,
    // A change is passed on to the other processes (by the machine settings
    // to every process, by the user settings to the service only).
    AttributeExchanged = 0x8,
    // Not sent to other processes by the user settings.
    AttributeNotSent = 0x10,
    // Never written to or deleted from the storage by a set.
    AttributeNeverWritten = 0x20,
    AttributeNeverLoaded = 0x40,
    // Left out when the user settings load the machine-wide storage.
    AttributeExcludedFromMachineStorage = 0x80,
    // Edition filters of the load and of writes: a key without the edition's
    // bit is neither loaded nor written in that edition.
    AttributeStoredInCustomizedEdition = 0x100,
    // Two further edition filters that no edition of this program applies.
    AttributeEditionFilter200 = 0x200,
    AttributeEditionFilter400 = 0x400,
    AttributeStoredInModule21 = 0x800,
    AttributeStoredInMeetingEdition = 0x1000,
    // Loaded in the customised and meeting editions too, but written there
    // only when the storage already holds a value for the key.
    AttributeStoredWhenPresent = 0x2000,
    AttributeStoredInModule26 = 0x4000,
    // The key classes: nearly every key carries exactly one of these four.
    // Only the machine settings read one of them: keys of class 2 are left out
    // of their internal synchronisation.
    AttributeKeyClass1 = 0x10000000,
    AttributeKeyClass2 = 0x20000000,
    AttributeKeyClass3 = 0x40000000,
    AttributeKeyClass4 = 0x80000000
};

// A machine key whose changes the machine settings pass on to the other
// processes; the two bits come together in most client keys.
constexpr std::uint32_t kExchangedMachineKey = AttributeMachineSettings | AttributeExchanged;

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
