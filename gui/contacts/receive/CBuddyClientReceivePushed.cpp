// The changes the contact-list server pushes one at a time (entries moved,
// renamed, deleted, their properties and online states, groups' sharing and
// member lists, the own account) and the messages addressed to this client;
// the edits of the manager process are in CBuddyClientReceiveManager.cpp.
#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/master/MasterMessageFields.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/AccountOptions.h"

#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/invite/CInvitePartnerToSession.h"

#include "gui/contacts/receive/PushedCommandsShared.h"

#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/send/CBuddyClientSend.h"

#include "gui/contacts/tree/BListContact.h"

#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{

namespace
{
namespace Param = BuddyCommand::Param;

namespace pushed
{

using klbuddytypes::ItemPropertyRecord;
using Receive = CBuddyClientReceive;
using BuddyValues::ReadUInt;
using pushedcommands::LogError;

constexpr int kOkButtonType = 1;

// A u32 of exactly four bytes, else none.
std::optional<std::uint32_t> U32(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    if (value.first != 4)
    {
        return std::nullopt;
    }
    return value.second;
}

std::optional<bool> Flag(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamBool(number);
    if (value.first != 1)
    {
        return std::nullopt;
    }
    return value.second;
}

std::optional<std::wstring> Text(const klhelper::BCommand& command, std::uint8_t number)
{
    if (!command.HasParam(number))
    {
        return std::nullopt;
    }
    return command.GetParamString(number).second;
}

std::optional<std::string> NarrowText(const klhelper::BCommand& command, std::uint8_t number)
{
    if (!command.HasParam(number))
    {
        return std::nullopt;
    }
    return command.GetParamStringA(number).second;
}

std::uint32_t NumberElement(const klhelper::ByteArrayTuple& element)
{
    if (element.length != 4 || !element.data)
    {
        throw klhelper::CException("number list element is not 4 bytes");
    }
    const std::uint8_t* bytes = element.Data();
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A list of a kind; a malformed one reads as empty (and so ends the
// member list there).
template <typename Converter>
auto List(const klhelper::BCommand& command, std::uint8_t number, Converter convert)
    -> decltype(command.GetParamVector(number, convert).second)
{
    try
    {
        return command.GetParamVector(number, convert).second;
    }
    catch (const klhelper::CException&)
    {
        return {};
    }
}

// An OK notice; kept until the next one finds it closed.
void ShowNotice(const std::wstring& title, const std::wstring& text)
{
    static std::mutex mutex;
    static std::vector<std::shared_ptr<CMessageBoxImpl>> open;
    const auto box = std::make_shared<CMessageBoxImpl>(title, text, kOkButtonType, 0, 0, 0, 0, 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [](const std::shared_ptr<CMessageBoxImpl>& shown)
                                  { return !shown->IsVisible(); }),
                   open.end());
        open.push_back(box);
    }
    box->Show();
}

// --- Entries and groups

void ReceivedDeleteBuddy(const klhelper::BCommand& command)
{
    const std::uint32_t entryId = ReadUInt(command, Param::kEntryID);
    // Looked up before the event: a listener may take the entry out of the
    // tree.
    std::uint32_t accountId = 0;
    std::uint32_t clientId = 0;
    if (const auto root = CBListRoot::GetInstance())
    {
        if (const auto item = root->GetItem(entryId))
        {
            if (item->GetType() == CBListItem::TypeContact)
            {
                accountId = std::static_pointer_cast<BListContact>(item)->GetAccountID();
            }
            else if (item->GetType() == CBListItem::TypeComputer)
            {
                clientId = item->GetClientID();
            }
        }
    }
    Receive::RaiseEvent(Receive::BC_REMOVE_BUDDY, entryId);
    if (accountId != 0)
    {
        Receive::RaiseEvent(Receive::BC_CONTACT_DELETED, accountId);
    }
    else if (clientId != 0)
    {
        Receive::RaiseEvent(Receive::BC_COMPUTER_DELETED, clientId);
    }
}

void ReceivedOnlineState(const klhelper::BCommand& command)
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    const std::uint32_t entryId = ReadUInt(command, Param::kEntryID);
    const std::uint32_t accountId = ReadUInt(command, Param::kContactAccountID);
    const std::uint32_t clientId = ReadUInt(command, Param::kClientID);
    const std::uint32_t machineId = ReadUInt(command, Param::kMachineID);
    const std::uint32_t state = ReadUInt(command, Param::kOnlineState);
    if (accountId == 0)
    {
        klbuddytypes::ComputerStateRecord record;
        record.entryID = entryId;
        record.state = state;
        record.supportedFeatures = U32(command, Param::kSupportedFeatures);
        record.supportedFeatures2 = U32(command, Param::kSupportedFeatures2);
        bool changed = false;
        root->ChangeComputerState(record, &changed);
        if (changed)
        {
            Receive::RaiseEvent(Receive::BC_STATE, record);
        }
        return;
    }
    if (state == 1)
    {
        const klbuddytypes::ThreeValues gone{entryId, clientId, machineId};
        Receive::RaiseEvent(Receive::BC_REMOVE_MACHINE, gone);
        return;
    }
    klbuddytypes::MachineRecord machine;
    machine.entryID = entryId;
    machine.clientID = clientId;
    machine.machineID = machineId;
    machine.supportedFeatures = U32(command, Param::kSupportedFeatures);
    machine.supportedFeatures2 = U32(command, Param::kSupportedFeatures2);
    machine.clientType = ReadUInt(command, Param::kClientType);
    if (root->AddMachine(machine))
    {
        root->ChangeMachineState({machineId, 1});
        machine.state = 1;
        Receive::RaiseEvent(Receive::BC_ADD_MACHINE, machine);
    }
}

void ReceivedMoveBuddy(const klhelper::BCommand& command, CBListRoot& root)
{
    const klbuddytypes::MoveRecord move{ReadUInt(command, Param::kEntryID),
                                        ReadUInt(command, Param::kGroupID)};
    if (!root.MoveBuddy(move))
    {
        LogError(L"BuddyClientReceive.ReceivedMoveBuddy: MoveBuddy failed");
        return;
    }
    Receive::RaiseEvent(Receive::BC_MOVE_BUDDY, move);
}

void Rename(CBListRoot& root, std::uint32_t id, std::wstring name, std::uint32_t kind,
            const wchar_t* failure)
{
    const klbuddytypes::RenameRecord rename{id, std::move(name), kind};
    if (!root.RenameItem(rename))
    {
        LogError(failure);
        return;
    }
    Receive::RaiseEvent(Receive::BC_RENAME, rename);
}

void ReceivedClearList(CBListRoot& root)
{
    root.Clear();
    Receive::RaiseEvent(Receive::BC_CLEAR);
}

void ApplyProperty(CBListRoot& root, ItemPropertyRecord property)
{
    if (!root.SetItemProperty(property))
    {
        LogError(L"BuddyClientReceive.BC_PROPERTY: SetItemProperty failed");
        return;
    }
    Receive::RaiseEvent(Receive::BC_PROPERTY, property);
}

void ReceivedChangeProperties(const klhelper::BCommand& command, CBListRoot& root)
{
    const std::uint32_t entryId = ReadUInt(command, Param::kEntryID);
    if (const auto value = U32(command, Param::kSmartAccessOutgoing))
    {
        ApplyProperty(root, {entryId, Param::kSmartAccessOutgoing, *value});
    }
    if (const auto value = Flag(command, Param::kHadConnection))
    {
        ApplyProperty(root, {entryId, Param::kHadConnection, *value});
    }
    if (const auto value = U32(command, Param::kSmartAccessIncoming))
    {
        ApplyProperty(root, {entryId, Param::kSmartAccessIncoming, *value});
    }
    std::uint32_t groupId = 0;
    const auto item = root.GetItem(entryId);
    const auto group = item ? std::dynamic_pointer_cast<CBListGroup>(item->GetParent()) : nullptr;
    if (group)
    {
        groupId = group->GetID();
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::ReceivedChangeProperties: "
                                          L"Received buddy for unknown group, BuddyID: %1%") %
                          entryId,
                      klhelper::LogLevelWarning);
    }
    if (command.HasParam(Param::kPassword))
    {
        // Kept encrypted; a block that reads as no password stores none.
        const klhelper::ByteArrayTuple block = command.GetParam(Param::kPassword);
        const bool hasPassword = !root.DecryptString(block, groupId).empty();
        ApplyProperty(
            root, {entryId, Param::kPassword, hasPassword ? block : klhelper::ByteArrayTuple()});
    }
    if (command.HasParam(Param::kNote))
    {
        ApplyProperty(root, {entryId, Param::kNote,
                             root.DecryptString(command.GetParam(Param::kNote), groupId)});
    }
    if (const auto value = Text(command, Param::kDisplayName))
    {
        ApplyProperty(root, {entryId, Param::kDisplayName, *value});
    }
    if (const auto value = NarrowText(command, Param::kPictureBaseURL))
    {
        ApplyProperty(root, {entryId, Param::kPictureBaseURL, *value});
    }
    std::vector<klbuddytypes::ConnectionPropertyRecord> batch;
    for (const std::uint8_t key : Param::kGroupConnectionProperties)
    {
        if (const auto value = U32(command, key))
        {
            klbuddytypes::ConnectionPropertyRecord record;
            record.entryID = entryId;
            record.key = key;
            record.value = *value;
            batch.push_back(record);
        }
    }
    if (!batch.empty())
    {
        root.SetConnectionProperties(batch);
    }
}

void ReceivedChangedOnlineState(const klhelper::BCommand& command, CBListRoot& root)
{
    const klbuddytypes::MachineStateRecord record{ReadUInt(command, Param::kMachineID),
                                                  ReadUInt(command, Param::kMachineState)};
    bool changed = false;
    if (!root.ChangeMachineState(record, &changed))
    {
        LogError(L"BuddyClientReceive.ReceivedChangedOnlineState: ChangeMachineState failed");
        return;
    }
    if (changed)
    {
        const klbuddytypes::TwoValues values{record.machineID, record.state};
        Receive::RaiseEvent(Receive::BC_MACHINE_STATE, values);
    }
}

// --- The account

void ReceivedAccountChanged(const klhelper::BCommand& command, CBListRoot& root)
{
    klbuddytypes::tAccountProperties account = root.GetAccountProperties();
    if (const auto value = Text(command, Param::kDisplayName))
    {
        account.displayName = *value;
    }
    if (const auto value = Text(command, Param::kEMail))
    {
        account.eMail = *value;
    }
    if (const auto value = U32(command, Param::kAccountOptions))
    {
        if (!account.options)
        {
            account.options = std::make_shared<klbuddytypes::AccountOptions>();
        }
        account.options->SetOptions(*value, false);
    }
    if (const auto value = U32(command, Param::kEncryptionMode))
    {
        account.encryptionMode = *value;
    }
    if (const auto value = NarrowText(command, Param::kPictureBaseURL))
    {
        account.pictureBaseURL = *value;
    }
    for (const std::wstring& removed : command.GetParamVectorOfString(Param::kTextsToRemove).second)
    {
        account.blackList.erase(
            std::remove(account.blackList.begin(), account.blackList.end(), removed),
            account.blackList.end());
    }
    std::vector<std::wstring> added = command.GetParamVectorOfString(Param::kTextsToAdd).second;
    std::sort(added.begin(), added.end());
    for (std::wstring& text : added)
    {
        // Before the first greater text: a sorted list stays sorted, and
        // equal texts keep their order.
        const auto place = std::find_if(account.blackList.begin(), account.blackList.end(),
                                        [&text](const std::wstring& held) { return text < held; });
        account.blackList.insert(place, std::move(text));
    }
    root.SetAccountProperties(account);
}

void ReceivedCompanyRights(const klhelper::BCommand& command, CBListRoot& root)
{
    const auto rights = U32(command, Param::kCompanyRights);
    if (!rights)
    {
        return;
    }
    klbuddytypes::tAccountProperties account = root.GetAccountProperties();
    const std::uint32_t before = account.companyRights;
    account.companyRights = *rights;
    root.SetAccountProperties(account);
    Receive::RaiseEvent(Receive::BC_COMPANY_RIGHTS, before);
}

// --- Groups

void ApplyGroupAccessRights(const klhelper::BCommand& command, CBListRoot& root,
                            std::uint32_t groupId)
{
    std::vector<klbuddytypes::ConnectionPropertyRecord> batch;
    for (const std::uint8_t key : Param::kGroupConnectionProperties)
    {
        if (const auto value = U32(command, key))
        {
            klbuddytypes::ConnectionPropertyRecord record;
            record.groupID = groupId;
            record.key = key;
            record.value = *value;
            batch.push_back(record);
        }
    }
    if (!batch.empty())
    {
        root.SetConnectionProperties(batch);
    }
}

std::shared_ptr<CBListGroup> FindGroup(CBListRoot& root, std::uint32_t groupId,
                                       const wchar_t* handler)
{
    auto group = root.GetGroup(groupId);
    if (!group)
    {
        LogError(klhelper::LogFormat(L"BuddyClientReceive.%1%: group %2% not found") % handler %
                 groupId);
    }
    return group;
}

void ReceivedGroupProperties(const klhelper::BCommand& command, CBListRoot& root)
{
    const std::uint32_t groupId = ReadUInt(command, Param::kGroupID);
    const auto group = FindGroup(root, groupId, L"ReceivedGroupProperties");
    if (!group)
    {
        return;
    }
    if (const auto shared = Flag(command, Param::kGroupShared))
    {
        group->SetShared(*shared);
        Receive::RaiseEvent(Receive::BC_GROUP_SHARED_STATUS, groupId);
    }
    if (const auto expand = U32(command, Param::kExpandState))
    {
        group->SetExpandState(*expand);
    }
    ApplyGroupAccessRights(command, root, groupId);
}

void ReceivedGroupShared(const klhelper::BCommand& command, CBListRoot& root)
{
    const std::uint32_t groupId = ReadUInt(command, Param::kGroupID);
    if (const auto group = FindGroup(root, groupId, L"ReceivedGroupShared"))
    {
        group->SetShared(true);
        Receive::RaiseEvent(Receive::BC_GROUP_SHARED_STATUS, groupId);
    }
}

// The ID and four parallel lists: as many entries as the shortest list
// holds, so that every entry has all four values.
struct MemberListParameters
{
    std::uint8_t id, ids, permissions, flags, names;
};
constexpr MemberListParameters kGroupMembers{Param::kGroupID, Param::kGroupMemberIDs,
                                             Param::kGroupMemberPermissions,
                                             Param::kGroupMemberFlags, Param::kGroupMemberNames};
constexpr MemberListParameters kMembers{Param::kAnswerValue200, Param::kAnswerValue201,
                                        Param::kAnswerValue202, Param::kAnswerValue203,
                                        Param::kAnswerValue204};

void ReceivedMemberList(const klhelper::BCommand& command, const MemberListParameters& numbers,
                        Receive::eCmd event)
{
    klbuddytypes::SharedGroupMemberList list;
    list.groupID = ReadUInt(command, numbers.id);
    const auto ids = List(command, numbers.ids, NumberElement);
    const auto permissions = List(command, numbers.permissions, NumberElement);
    const auto flags = List(command, numbers.flags, klhelper::BCommand::DeserializeBool);
    const auto names = command.GetParamVectorOfString(numbers.names).second;
    const std::size_t count =
        std::min({ids.size(), permissions.size(), flags.size(), names.size()});
    if (count < ids.size())
    {
        klhelper::Log(klhelper::LogFormat(L"BuddyClientReceive.ReceivedMemberList: %1% of %2% "
                                          L"members complete, the others left out") %
                          count % ids.size(),
                      klhelper::LogLevelWarning);
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        list.members.emplace_back(ids[i], permissions[i], names[i], flags[i]);
    }
    Receive::RaiseEvent(event, list);
}

// --- Messages to this client

void ShowBlacklistNotice(const std::wstring& sender)
{
    std::wstring text = L"%1% has added you to his blacklist";
    text.replace(text.find(L"%1%"), 3, sender);
    ShowNotice(L"Info", text);
}

// A partner's account added this machine to its contacts: kind 9 asks
// (the sender's account, machine, name and second text), kind 8 only tells.
void ReceivedMachineAdded(std::uint32_t kind, const klhelper::BCommand& message)
{
    const std::wstring name = message.GetParamString(klhelper::mastermessage::kSenderName).second;
    const std::uint32_t accountID = ReadUInt(message, klhelper::mastermessage::kSenderAccount);
    const std::uint32_t partnerID = ReadUInt(message, klhelper::mastermessage::kSenderMachine);
    if ((accountID == 0 && partnerID == 0) || name.empty())
    {
        return;
    }
    const auto history = CConnectionHistoryManager::GetInstance();
    if (kind == 9)
    {
        history->ShowMachineAddedQuestion(
            accountID, partnerID, name,
            message.GetParamString(klhelper::mastermessage::kSecondText).second);
    }
    else
    {
        history->NotifyAddedToContacts();
    }
}

// Types 12 and 13: a group or an entry renamed.
void ReceivedRenameGroup(const klhelper::BCommand& command, CBListRoot& root)
{
    Rename(root, ReadUInt(command, Param::kGroupID),
           command.GetParamString(Param::kGroupName).second, klbuddytypes::RenameRecord::kGroup,
           L"RenameGroup failed");
}

void ReceivedRenameBuddy(const klhelper::BCommand& command, CBListRoot& root)
{
    Rename(root, ReadUInt(command, Param::kEntryID), command.GetParamString(Param::kAlias).second,
           klbuddytypes::RenameRecord::kEntry, L"RenameBuddy failed");
}

// Type 87: one new permission on a shared group.
void ReceivedSharedGroupPermission(const klhelper::BCommand& command, CBListRoot& root)
{
    root.ChangeSharedGroupPermission(ReadUInt(command, Param::kGroupID),
                                     ReadUInt(command, Param::kGroupMemberPermissions));
}

// The pushed commands that change the tree, each with what applies it.
struct TreeCommand
{
    std::uint8_t type;
    void (*apply)(const klhelper::BCommand& command, CBListRoot& root);
};

constexpr TreeCommand kTreeCommands[] = {
    {11, ReceivedMoveBuddy},
    {12, ReceivedRenameGroup},
    {13, ReceivedRenameBuddy},
    {16, ReceivedAccountChanged},
    {19, [](const klhelper::BCommand&, CBListRoot& root) { ReceivedClearList(root); }},
    {25, ReceivedChangeProperties},
    {33, ReceivedChangedOnlineState},
    {70, ReceivedGroupProperties},
    {86, ReceivedGroupShared},
    {87, ReceivedSharedGroupPermission},
    {90, ReceivedCompanyRights},
};

// False for a type that does not change the tree. A command of the tree
// that comes while there is no tree (none was loaded, or it is gone) is
// taken and dropped.
bool ReceivedTreeCommand(const klhelper::BCommand& command, CBListRoot* root)
{
    const std::uint8_t type = command.GetCommandType();
    const auto found =
        std::find_if(std::begin(kTreeCommands), std::end(kTreeCommands),
                     [type](const TreeCommand& entry) { return entry.type == type; });
    if (found == std::end(kTreeCommands))
    {
        return false;
    }
    if (root)
    {
        found->apply(command, *root);
    }
    return true;
}

}  // namespace pushed
}  // namespace

void CBuddyClientReceive::ReceivedMessageToClient(const klhelper::BCommand& message)
{
    const std::uint32_t kind = BuddyValues::ReadUInt(message, klhelper::mastermessage::kKind);
    switch (kind)
    {
        case 1:
        case 2:
        case 3:
        case 4:
        case 7:
            // The legacy chat's messages: the account backend takes them.
            return;
        case kMasterMessage:
            ReceivedMasterMessage(message);
            return;
        case kOnlineNotification:
            ReceivedOnlineNotification(message);
            return;
        case CInvitePartnerToSession::kAnswerMessageKind:
            if (const auto invitations = CInvitePartnerToSession::GetInstance())
            {
                invitations->ReceivedAnswerMessage(message);
            }
            return;
        case 8:
        case 9:
            pushed::ReceivedMachineAdded(kind, message);
            return;
        case 10:
            pushed::ShowBlacklistNotice(
                message.GetParamString(klhelper::mastermessage::kBlacklistingName).second);
            return;
        default:
            klhelper::Log(L"BuddyClientReceive.ReceivedMessageToClient: unknown message type " +
                              std::to_wstring(kind),
                          klhelper::LogLevelError);
            return;
    }
}

bool CBuddyClientReceive::ReceivedPushedCommand(const klhelper::BCommand& command)
{
    const std::uint8_t type = command.GetCommandType();
    // The handlers that need no tree.
    switch (type)
    {
        case 6:
        case 111:
        {
            const auto select = pushed::Flag(command, Param::kSelectEntry);
            UpdateBuddylist(command, false, select.value_or(false));
            return true;
        }
        case 8:
            UpdateBuddylist(command, true, false);
            return true;
        case 10:
        case 112:
            ReceivedAddGroup(command);
            return true;
        case 93:
            ReceivedSetGroupKey(command);
            return true;
        case 7:
            pushed::ReceivedDeleteBuddy(command);
            return true;
        case 9:
            pushed::ReceivedOnlineState(command);
            return true;
        case 14:
        {
            const std::uint32_t groupId = BuddyValues::ReadUInt(command, Param::kGroupID);
            RaiseEvent(BC_REMOVE_GROUP, groupId);
            return true;
        }
        case 31:
            ReceivedMessageToClient(command);
            return true;
        case 38:
            klhelper::Log(klhelper::LogFormat(L"Timeout for MessageLayerCommand no. %1%") %
                              BuddyValues::ReadUInt(command, Param::kTimedOutMessage),
                          klhelper::LogLevelError);
            return true;
        case 41:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
            pushedcommands::ReceivedManagerCommand(command);
            return true;
        case 85:
            pushed::ReceivedMemberList(command, pushed::kGroupMembers, BC_GROUP_MEMBER_LIST);
            return true;
        case 120:
            pushed::ReceivedMemberList(command, pushed::kMembers, BC_MEMBER_LIST);
            return true;
        case CInvitePartnerToSession::kParticipantRequestType:
            if (const auto invitations = CInvitePartnerToSession::GetInstance())
            {
                invitations->ReceivedPocketmeetParticipantRequest(command);
            }
            return true;
        default:
            break;
    }
    const auto root = CBListRoot::GetInstance();
    return pushed::ReceivedTreeCommand(command, root.get());
}

}  // namespace klgui
