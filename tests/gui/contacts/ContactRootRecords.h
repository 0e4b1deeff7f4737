#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace kltest
{

// Records of the contact-list messages, as the receiver hands them to the
// contact tree's root, for the root's tests.
inline klbuddytypes::GroupRecord GroupOf(std::uint32_t id, const std::wstring& name = L"")
{
    klbuddytypes::GroupRecord record;
    record.groupID = id;
    record.name = name;
    return record;
}

inline klbuddytypes::EntryRecord ContactOf(std::uint32_t entry, std::uint32_t group,
                                           std::uint32_t account, const std::wstring& alias = L"")
{
    klbuddytypes::EntryRecord record;
    record.entryID = entry;
    record.groupID = group;
    record.accountID = account;
    record.alias = alias;
    return record;
}

inline klbuddytypes::EntryRecord ComputerOf(std::uint32_t entry, std::uint32_t group,
                                            std::uint32_t client, const std::wstring& alias = L"")
{
    klbuddytypes::EntryRecord record;
    record.entryID = entry;
    record.groupID = group;
    record.clientID = client;
    record.alias = alias;
    return record;
}

inline klbuddytypes::MachineRecord MachineOf(std::uint32_t entry, std::uint32_t machine,
                                             std::uint32_t client)
{
    klbuddytypes::MachineRecord record;
    record.entryID = entry;
    record.machineID = machine;
    record.clientID = client;
    return record;
}

}  // namespace kltest
