// Contact-list commands as the service link delivers them to the receiver: a
// run of whole command records, each stamped as class 3 and handed to the
// dispatch, over a small tree (two groups, a contact signed in on one
// machine, a computer) of an account with the legacy cipher. Whatever the
// commands say, the manager process's edits that do not name that process
// as their sender change nothing and raise nothing, and a member list never
// has more members than any of its four lists has elements.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/MachineRecord.h"

namespace
{

using klfuzz::Require;
using klgui::CBuddyClientReceive;

std::shared_ptr<klgui::CBListRoot> MakeTree()
{
    const auto root = klgui::CBListRoot::Create();
    klbuddytypes::tAccountProperties account;
    account.accountID = 4242;
    account.sessionID = 7;
    root->SetAccountProperties(account);
    for (const std::uint32_t id : {1u, 2u})
    {
        klbuddytypes::GroupRecord group;
        group.groupID = id;
        group.name = L"group";
        root->AddGroup(group);
    }
    klbuddytypes::EntryRecord contact;
    contact.entryID = 10;
    contact.groupID = 1;
    contact.accountID = 500;
    root->AddBuddy(contact);
    klbuddytypes::MachineRecord machine;
    machine.entryID = 10;
    machine.clientID = 1000077;
    machine.machineID = 77;
    root->AddMachine(machine);
    klbuddytypes::EntryRecord computer;
    computer.entryID = 20;
    computer.groupID = 1;
    computer.clientID = 1000020;
    root->AddBuddy(computer);
    return root;
}

bool IsManagerType(std::uint8_t type)
{
    return type == 41 || (type >= 43 && type <= 47);
}

bool NamesTheManager(const klhelper::BCommand& command)
{
    const auto sender = command.GetParamUInt(klhelper::ipclink::ParamSenderType);
    return sender.first == 4 && sender.second == CBuddyClientReceive::kManagerProcessType;
}

// The most elements the shortest of a member list's four lists can hold:
// each element takes its 4-byte length at least.
std::size_t ShortestListBound(const klhelper::BCommand& command)
{
    const bool byGroup = command.GetCommandType() == 85;
    std::size_t bound = SIZE_MAX;
    for (std::uint8_t number = byGroup ? 75 : 201; number < (byGroup ? 79 : 205); ++number)
    {
        bound = std::min<std::size_t>(bound, command.GetParam(number).Length() / 4);
    }
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto root = MakeTree();
    klgui::CBListRoot::SetInstance(root);
    std::vector<CBuddyClientReceive::eCmd> events;
    std::size_t members = 0;
    auto connection = CBuddyClientReceive::ConnectBuddyCommandReceived(
        [&](CBuddyClientReceive::eCmd event, const klgui::BuddyEventPayload& payload)
        {
            events.push_back(event);
            if ((event == CBuddyClientReceive::BC_GROUP_MEMBER_LIST ||
                 event == CBuddyClientReceive::BC_MEMBER_LIST) &&
                !payload.Empty())
            {
                members = payload.If<klbuddytypes::SharedGroupMemberList>()->members.size();
            }
        });
    klfuzz::ForEachCommandRecord(
        data, size, 16,
        [&](klhelper::BCommand& command)
        {
            klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, 3);
            events.clear();
            members = 0;
            const std::size_t children = root->GetChildren().size();
            CBuddyClientReceive::ProcessCommand(command);
            if (IsManagerType(command.GetCommandType()) && !NamesTheManager(command))
            {
                Require(events.empty());
                Require(root->GetChildren().size() == children);
            }
            // Every member has an element of each of the four lists.
            Require(members <= ShortestListBound(command));
        });
    connection.disconnect();
    CBuddyClientReceive::ResetPendingRequests();
    klgui::CBListRoot::SetInstance(nullptr);
    return 0;
}
