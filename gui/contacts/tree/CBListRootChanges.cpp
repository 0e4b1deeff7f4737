// The contact tree root's changes: the adders, renaming, moving, entry and
// connection properties, states, expand states and connected computers.

#include <stdexcept>
#include <variant>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CBListMachine.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

// Refusals are logged at the error level, and formatted only when that
// level is written.
bool RootRefusalsLogged()
{
    return klhelper::GetLogLevel() <= klhelper::LogLevelError;
}

void LogRootRefusal(const std::wstring& text)
{
    klhelper::Log(text, klhelper::LogLevelError);
}

void LogRootRefusal(const klhelper::LogFormat& format)
{
    klhelper::Log(format, klhelper::LogLevelError);
}

// The client IDs under which this machine itself appears: its own and, on
// a terminal server, the user's and the server's. Zero names no machine.
std::vector<std::uint32_t> OwnClientIDsOfThisMachine()
{
    std::vector<std::uint32_t> own;
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return own;
    }
    std::vector<const wchar_t*> keys = {L"ClientIdOfSession"};
    if (klhelper::IsTerminalServerMode())
    {
        keys.push_back(L"ClientIDOfTSUser");
        keys.push_back(L"ClientIDOfServer");
    }
    for (const wchar_t* key : keys)
    {
        if (settings->IsPropertyRegistered(key))
        {
            const auto id = static_cast<std::uint32_t>(settings->GetInt(key));
            if (id != 0)
            {
                own.push_back(id);
            }
        }
    }
    return own;
}

}  // namespace

// --- Adding

bool CBListRoot::AddGroup(const klbuddytypes::GroupRecord& record)
{
    if (GetGroup(record.groupID))
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(L"BListRoot.AddGroup: group ID already exists: " +
                           std::to_wstring(record.groupID));
        }
        return false;
    }
    AppendChild(std::make_shared<CBListGroup>(record));
    return true;
}

bool CBListRoot::AddBuddy(const klbuddytypes::EntryRecord& record)
{
    const auto group = GetGroup(record.groupID);
    if (!group)
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(L"BListRoot.AddBuddy: invalid group ID " +
                           std::to_wstring(record.groupID));
        }
        return false;
    }
    if (GetItem(record.entryID))
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(L"BListRoot.AddBuddy: buddy ID already exists: " +
                           std::to_wstring(record.entryID));
        }
        return false;
    }
    std::shared_ptr<CBListItem> entry;
    if (record.accountID != 0)
    {
        entry = std::make_shared<BListContact>(record);
    }
    else
    {
        entry = std::make_shared<BListComputer>(record);
        // The machine came first: it now shows the computer's name.
        if (const auto machine = FindMachineByClientID(record.clientID))
        {
            machine->SetLinkedComputer(entry);
        }
    }
    group->AddChild(entry);
    return true;
}

bool CBListRoot::AddMachine(const klbuddytypes::MachineRecord& record)
{
    const auto contact = GetContact(record.entryID);
    if (!contact)
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(L"BListRoot.AddMachine: invalid buddy ID " +
                           std::to_wstring(record.entryID));
        }
        return false;
    }
    if (const auto known = contact->FindMachineBySessionID(record.machineID))
    {
        known->UpdateStateInfo(record);
        return false;
    }
    const auto machine = std::make_shared<CBListMachine>(record);
    if (const auto computer = GetComputerByClientID(record.clientID, false))
    {
        machine->SetLinkedComputer(computer);
    }
    contact->AddChild(machine);
    return true;
}

// --- Names and places

bool CBListRoot::RenameItem(const klbuddytypes::RenameRecord& record)
{
    std::shared_ptr<CBListItem> item;
    const wchar_t* kind = nullptr;
    switch (record.itemType)
    {
        case klbuddytypes::RenameRecord::kEntry:
            item = GetItem(record.id);
            kind = L"Buddy";
            break;
        case klbuddytypes::RenameRecord::kGroup:
            item = GetGroup(record.id);
            kind = L"Group";
            break;
        default:
            if (RootRefusalsLogged())
            {
                LogRootRefusal(L"BListRoot.RenameItem: wrong item type " +
                               std::to_wstring(record.itemType));
            }
            return false;
    }
    if (!item)
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(std::wstring(L"BListRoot.RenameItem: ") + kind + L" with ID " +
                           std::to_wstring(record.id) + L" not found");
        }
        return false;
    }
    item->SetName(record.name);
    return true;
}

bool CBListRoot::MoveBuddy(const klbuddytypes::MoveRecord& record)
{
    const auto entry = GetItem(record.entryID);
    if (!entry)
    {
        LogRootRefusal(klhelper::LogFormat(L"BuddyList: MoveBuddy: buddy with ID %1% not found") %
                       record.entryID);
        return false;
    }
    const auto source = std::dynamic_pointer_cast<CBListGroup>(entry->GetParent());
    if (!source)
    {
        LogRootRefusal(klhelper::LogFormat(
                           L"BuddyList: MoveBuddy: source group of buddy with ID %1% not found") %
                       record.entryID);
        return false;
    }
    const auto destination = GetGroup(record.groupID);
    if (!destination)
    {
        LogRootRefusal(klhelper::LogFormat(
                           L"BuddyList: MoveBuddy: destination group with ID %1% does not exist") %
                       record.groupID);
        return false;
    }
    if (entry->GetType() == TypeComputer && (GetAccountProperties().encryptionMode & 1) != 0)
    {
        ReencryptPassword(*std::static_pointer_cast<BListComputer>(entry), source->GetID(),
                          destination->GetID());
    }
    if (!source->RemoveEntry(entry->GetID(), entry->GetType()))
    {
        LogRootRefusal(
            klhelper::LogFormat(
                L"BuddyList: MoveBuddy: buddy with ID %1% not found in group with ID %2%") %
            record.entryID % source->GetID());
        return false;
    }
    destination->AddChild(entry);
    return true;
}

// --- Entry properties

bool CBListRoot::SetItemProperty(const std::shared_ptr<CBListItem>& entry,
                                 const klbuddytypes::ItemPropertyRecord& property)
{
    const std::uint32_t type = entry ? entry->GetType() : 0;
    if (type != TypeContact && type != TypeComputer)
    {
        LogRootRefusal(klhelper::LogFormat(L"SetItemProperty failed. No valid item given."));
        return false;
    }
    const auto contact =
        type == TypeContact ? std::static_pointer_cast<BListContact>(entry) : nullptr;
    const auto computer =
        type == TypeComputer ? std::static_pointer_cast<BListComputer>(entry) : nullptr;
    const auto& value = property.value;
    try
    {
        switch (property.key)
        {
            case BuddyCommand::Param::kAccountName:
                if (contact)
                {
                    contact->SetLogin(std::get<std::wstring>(value));
                }
                return true;
            case BuddyCommand::Param::kSmartAccessOutgoing:
                contact ? contact->SetSmartAccessOutgoing(std::get<std::uint32_t>(value))
                        : computer->SetSmartAccessOutgoing(std::get<std::uint32_t>(value));
                return true;
            case BuddyCommand::Param::kSmartAccessIncoming:
                contact ? contact->SetSmartAccessIncoming(std::get<std::uint32_t>(value))
                        : computer->SetSmartAccessIncoming(std::get<std::uint32_t>(value));
                return true;
            case BuddyCommand::Param::kDisplayName:
                if (contact)
                {
                    contact->SetDisplayNameProperty(std::get<std::wstring>(value));
                }
                return true;
            case BuddyCommand::Param::kPassword:
                if (computer)
                {
                    computer->SetPassword(std::get<klhelper::ByteArrayTuple>(value));
                }
                return true;
            case BuddyCommand::Param::kNote:
                contact ? contact->SetNote(std::get<std::wstring>(value))
                        : computer->SetNote(std::get<std::wstring>(value));
                return true;
            case BuddyCommand::Param::kHadConnection:
                if (computer)
                {
                    computer->SetHadConnection(std::get<bool>(value));
                }
                return true;
            case BuddyCommand::Param::kPictureBaseURL:
                if (contact)
                {
                    contact->SetPictureBaseURL(std::get<std::string>(value));
                }
                return true;
            default:
                if (RootRefusalsLogged())
                {
                    LogRootRefusal(L"BListRoot.SetItemProperty: invalid parameter " +
                                   std::to_wstring(property.key));
                }
                return false;
        }
    }
    catch (const std::bad_variant_access& error)
    {
        LogRootRefusal(klhelper::LogFormat(L"SetItemProperty %1%") % std::string(error.what()));
        return false;
    }
}

bool CBListRoot::SetItemProperty(const klbuddytypes::ItemPropertyRecord& property)
{
    const auto entry = GetItem(property.entryID);
    if (!entry)
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(L"BListRoot.SetItemProperty: item with ID not found: " +
                           std::to_wstring(property.entryID));
        }
        return false;
    }
    return SetItemProperty(entry, property);
}

std::size_t CBListRoot::SetItemProperties(
    const std::vector<klbuddytypes::ItemPropertyRecord>& properties)
{
    std::size_t applied = 0;
    std::shared_ptr<CBListItem> entry;
    const klbuddytypes::ItemPropertyRecord* last = nullptr;
    for (const auto& property : properties)
    {
        if (!last || last->entryID != property.entryID)
        {
            entry = GetItem(property.entryID);
        }
        last = &property;
        if (entry && SetItemProperty(entry, property))
        {
            ++applied;
        }
    }
    return applied;
}

// --- Connection properties

std::shared_ptr<CBListItem> CBListRoot::GetItemForConnectionProperty(
    const klbuddytypes::ConnectionPropertyRecord& property) const
{
    std::shared_ptr<CBListItem> item;
    if (property.entryID != 0)
    {
        item = GetItem(property.entryID);
    }
    else if (property.clientID != 0)
    {
        item = FindMachineByClientID(property.clientID);
    }
    else if (property.groupID != 0)
    {
        item = GetGroup(property.groupID);
    }
    if (!item && RootRefusalsLogged())
    {
        LogRootRefusal(L"BListRoot.GetItemForConnectionProperty: item with ID not found: " +
                       std::to_wstring(property.entryID));
    }
    return item;
}

bool CBListRoot::ApplyConnectionProperty(const std::shared_ptr<CBListItem>& item,
                                         const klbuddytypes::ConnectionPropertyRecord& property)
{
    if (!item)
    {
        return false;
    }
    if (!klbuddytypes::ConnectionProperties::IsConnectionProperty(property.key))
    {
        if (RootRefusalsLogged())
        {
            LogRootRefusal(L"BListRoot.SetConnectionProperty: invalid parameter " +
                           std::to_wstring(property.key));
        }
        return false;
    }
    try
    {
        auto block = item->GetConnectionProperties();
        block.Set(property.key, std::get<std::uint32_t>(property.value));
        item->SetConnectionProperties(block);
        return true;
    }
    catch (const std::bad_variant_access& error)
    {
        LogRootRefusal(klhelper::LogFormat(L"SetConnectionProperty %1%") %
                       std::string(error.what()));
        return false;
    }
}

bool CBListRoot::SetConnectionProperty(const klbuddytypes::ConnectionPropertyRecord& property)
{
    return ApplyConnectionProperty(GetItemForConnectionProperty(property), property);
}

std::size_t CBListRoot::SetConnectionProperties(
    const std::vector<klbuddytypes::ConnectionPropertyRecord>& properties)
{
    std::size_t applied = 0;
    std::shared_ptr<CBListItem> item;
    const klbuddytypes::ConnectionPropertyRecord* last = nullptr;
    for (const auto& property : properties)
    {
        if (!last || !last->AddressesSameItem(property))
        {
            item = GetItemForConnectionProperty(property);
        }
        last = &property;
        if (ApplyConnectionProperty(item, property))
        {
            ++applied;
        }
    }
    return applied;
}

// --- States

void CBListRoot::ChangeComputerState(const klbuddytypes::ComputerStateRecord& record,
                                     bool* stateChanged)
{
    if (stateChanged)
    {
        *stateChanged = false;
    }
    const auto computer = GetComputer(record.entryID);
    if (!computer)
    {
        LogRootRefusal(klhelper::LogFormat(L"BListRoot.ChangeComputerState: invalid buddy ID %1%") %
                       record.entryID);
        return;
    }
    if (computer->GetState() != record.state)
    {
        computer->SetState(record.state);
        if (stateChanged)
        {
            *stateChanged = true;
        }
    }
    if (record.supportedFeatures && *record.supportedFeatures != computer->GetSupportedFeatures())
    {
        computer->SetSupportedFeatures(*record.supportedFeatures);
    }
    if (record.supportedFeatures2 &&
        *record.supportedFeatures2 != computer->GetSupportedFeatures2())
    {
        computer->SetSupportedFeatures2(*record.supportedFeatures2);
    }
}

bool CBListRoot::ChangeMachineState(const klbuddytypes::MachineStateRecord& record,
                                    bool* stateChanged)
{
    if (stateChanged)
    {
        *stateChanged = false;
    }
    // Collected first, changed after the walk: no lock of the tree is held
    // while a machine changes.
    std::vector<std::shared_ptr<CBListMachine>> machines;
    for (const auto& child : GetChildren())
    {
        if (child && child->GetType() == TypeGroup)
        {
            if (auto machine = child->FindMachineBySessionID(record.machineID))
            {
                machines.push_back(std::move(machine));
            }
        }
    }
    if (machines.empty())
    {
        LogRootRefusal(klhelper::LogFormat(
                           L"BListRoot.ChangeMachineState: machine with session ID %1% not found") %
                       record.machineID);
        return false;
    }
    for (const auto& machine : machines)
    {
        if (machine->GetState() != record.state)
        {
            machine->SetState(record.state);
            if (stateChanged)
            {
                *stateChanged = true;
            }
        }
    }
    return true;
}

void CBListRoot::ChangeSharedGroupPermission(std::uint32_t groupID, std::uint32_t permission)
{
    const auto group = GetGroup(groupID);
    if (!group)
    {
        LogRootRefusal(
            klhelper::LogFormat(L"CBListRoot::ChangeSharedGroupPermission: Group not found %1%") %
            groupID);
        return;
    }
    group->SetSharedPermission(permission);
}

// --- Expand states and connected computers

void CBListRoot::GetExpandStateChanges(std::vector<std::uint32_t>& expanded,
                                       std::vector<std::uint32_t>& collapsed) const
{
    expanded.clear();
    collapsed.clear();
    FindGroup(
        [&expanded, &collapsed](const CBListGroup& group)
        {
            if (group.NeedsExpandStateReport())
            {
                (group.IsExpanded() ? expanded : collapsed).push_back(group.GetID());
            }
            return false;
        });
}

void CBListRoot::MarkConnectedComputers()
{
    const auto history = CConnectionHistoryManager::Peek();
    const std::vector<std::uint32_t> own = OwnClientIDsOfThisMachine();
    const auto connected = [&history, &own](std::uint32_t clientID)
    {
        return (history && history->IsKnownPartner(clientID)) ||
               std::find(own.begin(), own.end(), clientID) != own.end();
    };

    std::vector<std::shared_ptr<BListComputer>> marked;
    FindGroup(
        [&marked, &connected](const CBListGroup& group)
        {
            for (const auto& child : group.GetChildren())
            {
                if (!child || child->GetType() != TypeComputer)
                {
                    continue;
                }
                auto computer = std::static_pointer_cast<BListComputer>(child);
                if (!computer->HadConnection() && connected(computer->GetClientID()))
                {
                    marked.push_back(std::move(computer));
                }
            }
            return false;
        });
    if (marked.empty())
    {
        return;
    }

    HadConnectionSender sender;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sender = m_hadConnectionSender;
    }
    if (!sender)
    {
        klhelper::Log(
            L"BListRoot.MarkConnectedComputers: no sender of entry properties, the "
            L"server is not told",
            klhelper::LogLevelWarning);
    }
    for (const auto& computer : marked)
    {
        computer->SetHadConnection(true);
        if (sender)
        {
            sender(computer->GetID());
        }
    }
}

}  // namespace klgui
