// The downloaded contact list and the group keys of CBuddyClientReceive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/errors/CException.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/UpgradeAccount.h"
#include "gui/contacts/receive/BuddyListDataReader.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{

namespace
{

using klbuddytypes::ConnectionProperties;
using klbuddytypes::ItemPropertyRecord;
namespace Param = BuddyCommand::Param;

constexpr const wchar_t* kExtCommunicationEnabled = L"ExtCommunicationEnabled";
// Bit 0 of the account's encryption mode: contact data under group keys.
constexpr std::uint32_t kGroupKeyEncryption = 0x1;
// The company right that lets the list be mirrored to the manager process.
constexpr std::uint32_t kManagerSyncRight = 512;

// The manager-process mirror commands.
constexpr std::uint8_t kManagerAddEntry = 6;
constexpr std::uint8_t kManagerListEnd = 8;
constexpr std::uint8_t kManagerAddGroup = 10;

std::uint32_t UIntParam(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    return value.first == 4 ? value.second : 0;
}

std::wstring ErrorText(const std::exception& error)
{
    return klhelper::Utf8ToWString(error.what());
}

bool ExtCommunicationEnabled()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(kExtCommunicationEnabled);
}

// A plain command to the manager process; no answer is expected.
void SendToManager(const klhelper::BCommand& command)
{
    if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
    {
        endpoint->SendCommand(command, CBuddyClientReceive::kManagerProcessType);
    }
}

// Stores all eleven connection properties of one item; the item is the
// first of entry, client and group ID that is not 0. Only for an item the
// tree knew already: a new one was built from the record and holds them,
// and each application is a walk of the tree (a machine's, by its client
// ID, could also land on another contact's machine of that client).
void ApplyConnectionProperties(CBListRoot& root, std::uint32_t entryID, std::uint32_t clientID,
                               std::uint32_t groupID, const ConnectionProperties& properties)
{
    std::vector<klbuddytypes::ConnectionPropertyRecord> records;
    records.reserve(ConnectionProperties::kParameters.size());
    for (const std::uint8_t parameter : ConnectionProperties::kParameters)
    {
        klbuddytypes::ConnectionPropertyRecord record;
        record.entryID = entryID;
        record.clientID = clientID;
        record.groupID = groupID;
        record.key = parameter;
        record.value = properties.Get(parameter);
        records.push_back(record);
    }
    root.SetConnectionProperties(records);
}

// Applies each record of the list data to the tree as it is read, so that
// what came before a malformed field stays.
class ListDownload : public BuddyListDataVisitor
{
public:
    ListDownload(std::shared_ptr<CBListRoot> root, std::uint32_t accountID)
        : m_root(std::move(root)),
          m_accountID(accountID),
          m_encrypted((m_root->GetAccountProperties().encryptionMode & kGroupKeyEncryption) != 0),
          m_encryption(m_root->GetEncryption()),
          m_upgrade(m_root->GetUpgrade()),
          m_mirror(ExtCommunicationEnabled())
    {
    }

    // The entry to select: of the last entry read, or the owner of the last
    // machine read, whichever came last.
    std::optional<std::uint32_t> LastEntry() const { return m_lastEntry; }

    void OnGroup(const klbuddytypes::GroupRecord& group) override
    {
        if (m_encrypted && m_encryption)
        {
            ImportOrCreateGroupKey(group);
        }
        else if (m_upgrade && group.groupKey.Empty())
        {
            // An account still without a key chain is being upgraded: its
            // groups have no keys yet, and the upgrade makes them, or no
            // contact of theirs could keep its secrets.
            m_upgrade->AddGroupKeyCommand(group.groupID);
        }
        const bool added = m_root->AddGroup(group);
        if (const auto inTree = m_root->GetGroup(group.groupID))
        {
            inTree->SetExpandState(group.expandState);
        }
        std::uint32_t groupID = group.groupID;
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSERT_GROUP, groupID);
        if (!added)
        {
            ApplyConnectionProperties(*m_root, 0, 0, group.groupID, group.connectionProperties);
        }
        if (m_mirror && group.externalSync)
        {
            klhelper::BCommand mirrored(kManagerAddGroup);
            mirrored.AddParamUInt(Param::kGroupID, group.groupID);
            mirrored.AddParam(Param::kGroupName, group.name);
            SendToManager(mirrored);
        }
    }

    void OnEntry(const klbuddytypes::EntryRecord& entry) override
    {
        m_lastEntry = entry.entryID;
        const bool added = m_root->AddBuddy(entry);
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSERT_BUDDY, entry);
        if (entry.state != 0 && entry.accountID == 0)
        {
            // A contact's state lives in its machines; a computer has its own.
            klbuddytypes::ComputerStateRecord state;
            state.entryID = entry.entryID;
            state.state = entry.state;
            m_root->ChangeComputerState(state);
        }

        std::optional<std::wstring> password;
        std::wstring note;
        const bool groupKeys =
            m_encrypted && m_encryption && (entry.supportedFeatures.has_value() || !m_upgrade);
        if (groupKeys)
        {
            password = DecryptPassword(entry);
            note = DecryptNote(entry);
        }
        else
        {
            note = CBListRoot::DecryptStringFromByteArray(entry.note, m_accountID);
            std::wstring legacyPassword =
                CBListRoot::DecryptStringFromByteArray(entry.password, m_accountID);
            if (m_upgrade)
            {
                m_upgrade->AddEntryCommand(entry.entryID, entry.groupID, legacyPassword, note);
            }
            if (!legacyPassword.empty())
            {
                password = std::move(legacyPassword);
            }
        }
        SetContactProperties(entry, password.has_value(), note);
        if (!added)
        {
            ApplyConnectionProperties(*m_root, entry.entryID, 0, 0, entry.connectionProperties);
        }

        const auto group = m_mirror ? m_root->GetGroup(entry.groupID) : nullptr;
        if (group && entry.clientID != 0 && group->IsExternalSync())
        {
            klhelper::BCommand mirrored(kManagerAddEntry);
            mirrored.AddParamUInt(Param::kEntryID, entry.entryID);
            mirrored.AddParam(Param::kAlias, entry.alias);
            mirrored.AddParamUInt(Param::kEntryClientID, entry.clientID);
            mirrored.AddParamUInt(Param::kContactAccountID, entry.accountID);
            // The manager process logs in with it: the one place where the
            // password leaves decrypted, and only over the local link.
            mirrored.AddParam(Param::kPassword,
                              groupKeys ? password.value_or(L"") : std::wstring());
            mirrored.AddParamUInt(Param::kGroupID, entry.groupID);
            mirrored.AddParamUInt(Param::kOnlineState, entry.state);
            SendToManager(mirrored);
        }
    }

    void OnMachine(const klbuddytypes::MachineRecord& machine) override
    {
        m_lastEntry = machine.entryID;
        const bool added = m_root->AddMachine(machine);
        if (added)
        {
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ADD_MACHINE, machine);
        }
        klbuddytypes::MachineStateRecord state;
        state.machineID = machine.machineID;
        state.state = machine.state;
        bool changed = false;
        if (m_root->ChangeMachineState(state, &changed))
        {
            if (changed)
            {
                klbuddytypes::TwoValues values = {machine.machineID, machine.state};
                CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_MACHINE_STATE, values);
            }
        }
        else
        {
            klhelper::Log(L"BuddyClientReceive.UpdateBuddyList: ChangeMachineState failed",
                          klhelper::LogLevelError);
        }
        if (!added)
        {
            ApplyConnectionProperties(*m_root, 0, machine.clientID, 0,
                                      machine.connectionProperties);
        }
    }

private:
    void ImportOrCreateGroupKey(const klbuddytypes::GroupRecord& group)
    {
        try
        {
            if (!group.groupKey.Empty())
            {
                m_encryption->SetEncryptedGroupKey(group.groupID, group.groupKey);
            }
            else if (m_upgrade)
            {
                m_upgrade->AddGroupKeyCommand(group.groupID);
            }
            else
            {
                // Without a key no contact of the group could keep a secret:
                // this client makes one and gives it to the server. A running
                // upgrade makes the keys itself.
                const klhelper::ByteArrayTuple key = m_encryption->CreateGroupKey(group.groupID);
                CBuddyClientSend::RequestSetGroupKey(group.groupID, key, {});
            }
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::UpdateBuddylist: Could not "
                                              L"import Group key for group %1%: %2%") %
                              group.groupID % ErrorText(error),
                          klhelper::LogLevelError);
        }
    }

    std::optional<std::wstring> DecryptPassword(const klbuddytypes::EntryRecord& entry)
    {
        if (entry.password.Empty())
        {
            return std::nullopt;
        }
        try
        {
            return m_encryption->DecryptForGroup(entry.groupID, entry.password);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(
                L"CBuddyClientReceive::UpdateBuddylist: buddy password could not be "
                L"decrypted " +
                    ErrorText(error),
                klhelper::LogLevelError);
            return std::nullopt;
        }
    }

    std::wstring DecryptNote(const klbuddytypes::EntryRecord& entry)
    {
        if (entry.note.Empty())
        {
            return {};
        }
        try
        {
            return m_encryption->DecryptForGroup(entry.groupID, entry.note);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(
                L"CBuddyClientReceive::UpdateBuddylist: buddy note could not be "
                L"decrypted " +
                    ErrorText(error),
                klhelper::LogLevelError);
            return {};
        }
    }

    void SetContactProperties(const klbuddytypes::EntryRecord& entry, bool hasPassword,
                              const std::wstring& note)
    {
        std::vector<ItemPropertyRecord> properties;
        const auto add = [&](std::uint8_t key, ItemPropertyRecord::Value value)
        {
            ItemPropertyRecord property;
            property.entryID = entry.entryID;
            property.key = key;
            property.value = std::move(value);
            properties.push_back(std::move(property));
        };
        add(28, entry.smartAccessIncoming);
        add(27, entry.smartAccessOutgoing);
        add(8, entry.login);
        if (hasPassword)
        {
            // The tree keeps the password as it came: encrypted.
            add(35, entry.password);
        }
        if (!note.empty())
        {
            add(36, note);
        }
        if (entry.displayName)
        {
            add(33, *entry.displayName);
        }
        if (!entry.pictureBaseURL.empty())
        {
            add(114, entry.pictureBaseURL);
        }
        const std::size_t set = m_root->SetItemProperties(properties);
        if (set < properties.size())
        {
            klhelper::Log(klhelper::LogFormat(L"BuddyClientReceive.BC_PROPERTY: not all "
                                              L"properties could be set in SetItemProperties "
                                              L"(%1% of %2% were set)") %
                              set % properties.size(),
                          klhelper::LogLevelError);
        }
        if (set > 0)
        {
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_PROPERTY);
        }
    }

    std::shared_ptr<CBListRoot> m_root;
    std::uint32_t m_accountID;
    bool m_encrypted;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_encryption;
    // The account upgrade running while the list is read, if any.
    std::shared_ptr<UpgradeAccount> m_upgrade;
    bool m_mirror;
    std::optional<std::uint32_t> m_lastEntry;
};

void RaiseBlockRefresh(bool blocked)
{
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_BLOCK_REFRESH, blocked);
}

// A manager process that connected while the mirror is off turns it on and
// asks for the whole list again, when the account may.
void CheckManagerSynchronisation(CBListRoot& root)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (ExtCommunicationEnabled() || !endpoint ||
        (endpoint->GetConnectedPeerTypes() & CBuddyClientReceive::kManagerProcessType) == 0)
    {
        return;
    }
    if (!root.HasCompanyRight(kManagerSyncRight))
    {
        BuddyResponses::ShowErrorBox(TranslateStringID(L"IDS_NO_SYNC_WITH_MANAGER"));
        return;
    }
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(kExtCommunicationEnabled, klhelper::PropertyValue(true), false,
                              klhelper::ChangedByLogic);
    }
    CBuddyClientSend::RequestBuddyList();
}

}  // namespace

void CBuddyClientReceive::UpdateBuddylist(const klhelper::BCommand& command, bool complete,
                                          bool selectLast)
{
    // The account ID keys the legacy cipher of contacts' secrets.
    const std::uint32_t accountID = UIntParam(command, Param::kAccountID);
    RaiseBlockRefresh(true);
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        RaiseBlockRefresh(false);
        return;
    }
    // A running upgrade hears of the list's start and end, its keyless
    // groups and its contacts' secrets.
    const auto upgrade = root->GetUpgrade();
    if (complete && upgrade)
    {
        upgrade->Clear();
    }

    const klhelper::ByteArrayTuple data = [&command]
    {
        try
        {
            return BuddyListDataReader::ListData(command);
        }
        catch (const klhelper::CException& error)
        {
            klhelper::Log(L"CBuddyClientReceive::UpdateBuddyList() Error parsing the buddy list. " +
                              ErrorText(error),
                          klhelper::LogLevelError);
            return klhelper::ByteArrayTuple();
        }
    }();
    if (data.Empty())
    {
        klhelper::Log(L"BuddyClientReceive.UpdateBuddyList: length is 0", klhelper::LogLevelError);
        RaiseBlockRefresh(false);
        if (upgrade)
        {
            upgrade->Finish();
        }
        return;
    }
    const bool encrypted = (root->GetAccountProperties().encryptionMode & kGroupKeyEncryption) != 0;
    if (encrypted && !root->GetEncryption())
    {
        klhelper::Log(L"CBuddyClientReceive::UpdateBuddyList: No Encryption Set, logging out!",
                      klhelper::LogLevelError);
        if (const auto account = root->GetLegacyAccount())
        {
            account->Logout(false, nullptr);
        }
        RaiseBlockRefresh(false);
        return;
    }

    ListDownload download(root, accountID);
    try
    {
        BuddyListDataReader::Read(data, complete, download);
        // The end of the data: a malformed field leaves the upgrade waiting
        // for a whole list, rather than finishing with entries left out.
        if (upgrade)
        {
            upgrade->Finish();
        }
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(L"CBuddyClientReceive::UpdateBuddyList() Error parsing the buddy list. " +
                          ErrorText(error),
                      klhelper::LogLevelError);
    }

    RaiseBlockRefresh(false);
    CheckManagerSynchronisation(*root);
    if (ExtCommunicationEnabled())
    {
        SendToManager(klhelper::BCommand(kManagerListEnd));
    }
    RaiseEvent(BC_REFRESH_MRU);
    if (selectLast && download.LastEntry())
    {
        std::uint32_t entryID = *download.LastEntry();
        RaiseEvent(BC_SELECT_LAST_BUDDY, entryID);
    }
}

void CBuddyClientReceive::ReceivedAddGroup(const klhelper::BCommand& command)
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    klbuddytypes::GroupRecord group;
    group.groupID = UIntParam(command, Param::kGroupID);
    group.name = command.GetParamString(Param::kGroupName).second;
    const auto mirrored = command.GetParamBool(Param::kMirrored);
    group.externalSync = mirrored.first == 1 && mirrored.second;
    const klhelper::ByteArrayTuple key = command.GetParam(Param::kGroupKey);
    const auto encryption = root->GetEncryption();
    if ((root->GetAccountProperties().encryptionMode & kGroupKeyEncryption) != 0 && encryption &&
        !key.Empty())
    {
        try
        {
            encryption->SetEncryptedGroupKey(group.groupID, key);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(
                L"CBuddyClientReceive::ReceivedAddGroup: add groupKey: " + ErrorText(error),
                klhelper::LogLevelError);
        }
    }
    root->AddGroup(group);
    RaiseEvent(BC_INSERT_GROUP, group.groupID);
}

void CBuddyClientReceive::ReceivedSetGroupKey(const klhelper::BCommand& command)
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    const std::uint32_t groupID = UIntParam(command, Param::kGroupID);
    const klhelper::ByteArrayTuple key = command.GetParam(Param::kGroupKey);
    const auto encryption = root->GetEncryption();
    if (!encryption)
    {
        klhelper::Log(L"CBuddyClientReceive::ReceivedSetGroupKey: enc is NULL!",
                      klhelper::LogLevelError);
        return;
    }
    try
    {
        encryption->SetEncryptedGroupKey(groupID, key);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"CBuddyClientReceive::ReceivedSetGroupKey: " + ErrorText(error),
                      klhelper::LogLevelError);
    }
}

}  // namespace klgui
