#pragma once

#include <memory>
#include <string>

#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListGroup.h"
#include "gui/mainwindow/CBListMachine.h"

namespace kltest
{

// Small makers of contact-tree items for the tree's tests.
inline std::shared_ptr<klgui::CBListGroup> MakeGroup(std::uint32_t id, const std::wstring& name)
{
    klbuddytypes::GroupRecord record;
    record.groupID = id;
    record.name = name;
    return std::make_shared<klgui::CBListGroup>(record);
}

inline std::shared_ptr<klgui::BListContact> MakeContact(std::uint32_t entry, std::uint32_t account,
                                                        const std::wstring& alias = L"")
{
    klbuddytypes::EntryRecord record;
    record.entryID = entry;
    record.accountID = account;
    record.alias = alias;
    return std::make_shared<klgui::BListContact>(record);
}

inline std::shared_ptr<klgui::BListComputer> MakeComputer(std::uint32_t entry, std::uint32_t client,
                                                          const std::wstring& alias = L"")
{
    klbuddytypes::EntryRecord record;
    record.entryID = entry;
    record.clientID = client;
    record.alias = alias;
    return std::make_shared<klgui::BListComputer>(record);
}

inline std::shared_ptr<klgui::CBListMachine> MakeMachine(std::uint32_t session,
                                                         std::uint32_t client)
{
    klbuddytypes::MachineRecord record;
    record.machineID = session;
    record.clientID = client;
    return std::make_shared<klgui::CBListMachine>(record);
}

}  // namespace kltest
