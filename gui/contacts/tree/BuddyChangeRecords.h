#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/bytes/ByteArrayTuple.h"

namespace klbuddytypes
{

// The changes that the contact-list messages make to the tree: plain values,
// filled by the receiver and handed to the tree's operations. Numbers start
// at 0, texts empty.

// One property of an entry; `key` is the property's parameter number.
struct ItemPropertyRecord
{
    using Value =
        std::variant<std::uint32_t, bool, std::wstring, std::string, klhelper::ByteArrayTuple>;

    std::uint32_t entryID = 0;
    std::uint8_t key = 0;
    Value value;
};

// One connection property of a group, an entry or a machine. Two records
// address the same item when their three IDs are equal, whatever their key
// and value.
struct ConnectionPropertyRecord
{
    using Value = std::variant<std::uint32_t>;

    bool AddressesSameItem(const ConnectionPropertyRecord& other) const
    {
        return entryID == other.entryID && clientID == other.clientID && groupID == other.groupID;
    }

    std::uint32_t entryID = 0;
    std::uint32_t clientID = 0;
    std::uint32_t groupID = 0;
    std::uint8_t key = 0;
    Value value = std::uint32_t{0};
};

struct ComputerStateRecord
{
    std::uint32_t entryID = 0;
    std::uint32_t state = 0;
    std::optional<std::uint32_t> supportedFeatures;
    std::optional<std::uint32_t> supportedFeatures2;
};

struct MachineStateRecord
{
    std::uint32_t machineID = 0;
    std::uint32_t state = 0;
};

struct RenameRecord
{
    static constexpr std::uint32_t kGroup = 2;
    static constexpr std::uint32_t kEntry = 4;

    std::uint32_t id = 0;
    std::wstring name;
    std::uint32_t itemType = 0;  // kGroup or kEntry
};

struct MoveRecord
{
    std::uint32_t entryID = 0;
    std::uint32_t groupID = 0;  // the destination
};

}  // namespace klbuddytypes
