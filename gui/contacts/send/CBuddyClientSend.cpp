#include "gui/contacts/send/CBuddyClientSend.h"

#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "core/master/InstantSupportFields.h"
#include "core/system/SharedKeyNames.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/ciphers/CipherSelection.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/random/RandomAlphanumericString.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/FeatureMasks.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{

namespace
{

namespace Param = BuddyCommand::Param;
namespace instantsupport = klhelper::instantsupport;
using BuddyValues::AddBlock;
using BuddyValues::AddFlag;
using BuddyValues::AddText;
using BuddyValues::AddUInt;

// The length of a new instant-support session's password.
constexpr unsigned kSessionPasswordLength = 12;
// The manager process, the other receiver of a changed computer password.
constexpr std::uint32_t kManagerProcessType = 16;
// The command that tells the manager process of a contact's new password.
constexpr std::uint8_t kManagerPasswordType = 6;

std::wstring RequestSettingString(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(key) ? settings->GetString(key)
                                                           : std::wstring();
}

std::uint32_t RequestSettingUInt(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(key) ? settings->GetUInt(key) : 0;
}

bool RequestSettingBool(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(key) && settings->GetBool(key);
}

klbuddytypes::tAccountProperties SignedInAccount()
{
    const auto root = CBListRoot::GetInstance();
    return root ? root->GetAccountProperties() : klbuddytypes::tAccountProperties();
}

// Whether the account keeps its contact data encrypted with group keys.
bool EncryptsWithGroupKeys(const klbuddytypes::tAccountProperties& account)
{
    return (account.encryptionMode & 0x1) != 0;
}

// A request of the signed-in account: its id, session and block from the
// contact tree's root at the moment of sending.
klhelper::BCommand AccountRequest(std::uint8_t type)
{
    klhelper::BCommand command(type);
    const klbuddytypes::tAccountProperties account = SignedInAccount();
    AddUInt(command, Param::kAccountID, account.accountID);
    AddUInt(command, Param::kSessionID, account.sessionID);
    AddBlock(command, Param::kLoginProof, account.loginProof);
    return command;
}

// --- What the requests ask of the contact tree.

// While the account's contact data are upgraded, the requests that would
// write them wait for the upgrade's end.
bool IsUpgrading()
{
    const auto root = CBListRoot::GetInstance();
    return root && root->IsUpgrading();
}

// A contact secret encrypted as the account keeps it (for the group with
// group keys, else the legacy cipher); empty when it cannot be (logged by
// the tree).
klhelper::ByteArrayTuple EncryptForGroup(std::uint32_t groupId, const std::wstring& text)
{
    const auto root = CBListRoot::GetInstance();
    return root ? root->EncryptString(text, groupId) : klhelper::ByteArrayTuple();
}

// How a new contact's secrets are encrypted: with the key of the new group
// that the request makes, for its existing group (group keys), or as the
// account keeps them otherwise.
class AddBuddySecrets
{
public:
    AddBuddySecrets(bool groupKeys, std::uint32_t groupId,
                    const klencrypt::StoredDataKeyHandle* newGroupKey)
        : m_groupKeys(groupKeys), m_groupId(groupId), m_newGroupKey(newGroupKey)
    {
    }

    // Throws the encryption error.
    klhelper::ByteArrayTuple Encrypt(const std::wstring& text) const
    {
        if (m_newGroupKey)
        {
            return m_newGroupKey->EncryptString(text, klencrypt::BlockCipherModeCBC);
        }
        if (!m_groupKeys)
        {
            return EncryptForGroup(m_groupId, text);
        }
        const auto root = CBListRoot::GetInstance();
        const auto encryption = root ? root->GetEncryption() : nullptr;
        return encryption ? encryption->EncryptForGroup(m_groupId, text)
                          : klhelper::ByteArrayTuple();
    }

private:
    bool m_groupKeys;
    std::uint32_t m_groupId;
    const klencrypt::StoredDataKeyHandle* m_newGroupKey;
};

}  // namespace

std::uint32_t CBuddyClientSend::SendRequest(klhelper::BCommand command, bool report,
                                            PendingCallbacks callbacks)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"CBuddyClientSend::SendRequest: no IPC link, request type " +
                          std::to_wstring(command.GetCommandType()) + L" not sent",
                      klhelper::LogLevelWarning);
        return 0;
    }
    std::uint32_t number = command.GetParamUInt(klhelper::BCommand::kParamCommandId).second;
    if (number == 0)
    {
        number = klhelper::BCommand::NewCommandID();
        command.AddParamUInt(klhelper::BCommand::kParamCommandId, number);
    }
    std::uint32_t entryId = command.GetParamUInt(Param::kEntryID).second;
    if (entryId == 0)
    {
        // An instant-support request names its case instead.
        entryId = command.GetParamUInt(instantsupport::kParamNumber).second;
    }
    CBuddyClientReceive::RegisterPendingRequest(number, command.GetCommandType(), report, entryId,
                                                std::move(callbacks));
    // Set last: a value the request put there is replaced.
    AddUInt(command, Param::kMode, Param::kModeValue);
    klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, BuddyCommand::kClass);
    endpoint->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
    return number;
}

std::uint32_t CBuddyClientSend::SendWithCallback(klhelper::BCommand command,
                                                 ResponseFunction response,
                                                 std::uint32_t timeoutSeconds)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"CBuddyClientSend::SendWithCallback: no IPC link, request type " +
                          std::to_wstring(command.GetCommandType()) + L" not sent",
                      klhelper::LogLevelWarning);
        return 0;
    }
    if (command.GetParamUInt(klhelper::BCommand::kParamCommandId).second == 0)
    {
        command.AddParamUInt(klhelper::BCommand::kParamCommandId,
                             klhelper::BCommand::NewCommandID());
    }
    klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, BuddyCommand::kClass);
    return endpoint->SendCommandWithResponse(
        command, klshared::ISettingsIpcEndpoint::kServiceProcessType,
        [response](const klhelper::BCommand& answer,
                   klshared::ISettingsIpcEndpoint::ResponseResult result)
        {
            if (response)
            {
                response(answer, static_cast<int>(result));
            }
        },
        timeoutSeconds);
}

std::uint32_t CBuddyClientSend::RequestGroupInfoForGroupName(const std::wstring& groupName,
                                                             GroupInfoCallback callback,
                                                             DroppedCallback dropped)
{
    klhelper::BCommand command = AccountRequest(156);
    command.AddParam(Param::kLookupGroupName, groupName);
    PendingCallbacks callbacks;
    callbacks.groupInfo = std::move(callback);
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), false, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestAddGroup(const klbuddytypes::GroupRecord& group,
                                                DroppedCallback dropped)
{
    if (IsUpgrading())
    {
        return 0;
    }
    const auto root = CBListRoot::GetInstance();
    const auto encryption = root ? root->GetEncryption() : nullptr;
    if (EncryptsWithGroupKeys(SignedInAccount()) && !encryption)
    {
        return 0;
    }
    klhelper::BCommand command = AccountRequest(BuddyCommand::kAddGroup);
    AddText(command, Param::kGroupName, group.name);
    PendingCallbacks callbacks;
    if (encryption)
    {
        try
        {
            callbacks.newGroupKey = encryption->CreateWrappedKey();
            AddBlock(command, Param::kGroupKey, callbacks.newGroupKey);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            // The group is made all the same; it gets its key when the list
            // arrives without one.
            klhelper::Log(L"CBuddyClientSend::RequestAddGroup: create groupkey " +
                              klhelper::Utf8ToWString(error.what()),
                          klhelper::LogLevelError);
        }
    }
    BuddyValues::AddConnectionProperties(command, group.connectionProperties);
    if (group.expandState != BuddyCommand::kExpandStateNotSent)
    {
        AddUInt(command, Param::kExpandState, group.expandState);
    }
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), true, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestSetGroupKey(std::uint32_t groupId,
                                                   const klhelper::ByteArrayTuple& wrappedKey,
                                                   std::function<void(bool success)> callback,
                                                   DroppedCallback dropped)
{
    klhelper::BCommand command = AccountRequest(93);
    command.AddParam(Param::kGroupKey, wrappedKey);
    command.AddParamUInt(Param::kGroupID, groupId);
    PendingCallbacks callbacks;
    callbacks.groupKeySet = std::move(callback);
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), true, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestBuddyList()
{
    return SendRequest(AccountRequest(BuddyCommand::kBuddyList), false, {});
}

std::uint32_t CBuddyClientSend::RequestAddBuddy(
    std::uint32_t clientId, const std::wstring& accountName, std::uint32_t accountId,
    const std::wstring& alias, const std::wstring& groupName, std::uint32_t groupId,
    klbuddytypes::ContactRecord& properties, bool syncOnly)
{
    if (IsUpgrading())
    {
        return 0;
    }
    const klbuddytypes::tAccountProperties account = SignedInAccount();
    const auto root = CBListRoot::GetInstance();
    const auto encryption = root ? root->GetEncryption() : nullptr;
    const bool groupKeys = EncryptsWithGroupKeys(account);
    if (groupKeys && !encryption)
    {
        klhelper::Log(L"CBuddyClientSend::RequestAddBuddy: encryption is NULL!",
                      klhelper::LogLevelError);
        return 0;
    }
    klhelper::BCommand command = AccountRequest(BuddyCommand::kAddBuddy);
    AddText(command, Param::kAlias, alias);
    if (groupId == 0 && !groupName.empty() && root)
    {
        groupId = root->GetGroupIDByName(groupName, syncOnly);
    }
    try
    {
        klencrypt::StoredDataKeyHandle newGroupKey;
        bool inNewGroup = false;
        if (groupId != 0)
        {
            AddUInt(command, Param::kGroupID, groupId);
        }
        else if (!groupName.empty())
        {
            AddText(command, Param::kGroupName, groupName);
            if (groupKeys)
            {
                AddBlock(command, Param::kGroupKey, encryption->CreateDataKey(newGroupKey));
                inNewGroup = true;
            }
        }
        if (clientId != 0)
        {
            AddUInt(command, Param::kClientID, clientId);
            AddFlag(command, Param::kHadConnection,
                    CConnectionHistoryManager::GetInstance()->IsKnownPartner(clientId));
        }
        else
        {
            if (!accountName.empty())
            {
                AddText(command, Param::kAccountName, accountName);
            }
            if (accountId != 0)
            {
                AddUInt(command, Param::kContactAccountID, accountId);
            }
        }
        AddUInt(command, Param::kSmartAccessIncoming, properties.smartAccess);
        const AddBuddySecrets secrets(groupKeys, groupId, inNewGroup ? &newGroupKey : nullptr);
        if (!properties.note.empty())
        {
            AddBlock(command, Param::kNote, secrets.Encrypt(properties.note));
        }
        if (!properties.password.empty())
        {
            AddBlock(command, Param::kPassword, secrets.Encrypt(properties.password));
        }
    }
    catch (const klhelper::CEncryptionError& error)
    {
        properties.password.clear();
        klhelper::Log(L"CBuddyClientSend::RequestAddBuddy: encryption error " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return 0;
    }
    // The clear text is not kept longer than the request needs it.
    properties.password.clear();
    BuddyValues::AddConnectionProperties(command, properties.connectionProperties);
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::RequestDeleteBuddy(std::uint32_t entryId, DroppedCallback dropped)
{
    klhelper::BCommand command = AccountRequest(BuddyCommand::kDeleteBuddy);
    AddUInt(command, Param::kEntryID, entryId);
    PendingCallbacks callbacks;
    if (const auto root = CBListRoot::GetInstance())
    {
        if (const auto contact = root->GetContact(entryId))
        {
            callbacks.deleted.accountId = contact->GetAccountID();
        }
        else if (const auto computer = root->GetComputer(entryId))
        {
            callbacks.deleted.clientId = computer->GetClientID();
        }
    }
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), true, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestRenameBuddy(std::uint32_t entryId, const std::wstring& alias)
{
    klhelper::BCommand command = AccountRequest(BuddyCommand::kRenameBuddy);
    AddUInt(command, Param::kEntryID, entryId);
    AddText(command, Param::kAlias, alias);
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::RequestChangeBuddyPassword(std::uint32_t entryId,
                                                           const std::wstring& password)
{
    if (IsUpgrading())
    {
        return 0;
    }
    const auto root = CBListRoot::GetInstance();
    const auto entry = root ? root->GetItem(entryId) : nullptr;
    if (!entry)
    {
        return 0;
    }
    const std::uint32_t groupId = root->GetGroupIDByBuddyID(entryId);
    klhelper::BCommand command = AccountRequest(BuddyCommand::kChangeProperties);
    AddUInt(command, Param::kEntryID, entryId);
    AddBlock(command, Param::kPassword, EncryptForGroup(groupId, password));
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (endpoint &&
        RequestSettingBool(klhelper::SharedSettingKeys::ExtCommunicationEnabled.c_str()) &&
        (endpoint->GetConnectedPeerTypes() & kManagerProcessType) != 0)
    {
        // The manager process keeps its own copy of the computer's password.
        klhelper::BCommand manager(kManagerPasswordType);
        AddUInt(manager, Param::kEntryID, entryId);
        AddUInt(manager, Param::kOwnClientID, entry->GetClientID());
        AddText(manager, Param::kAlias, entry->GetName());
        AddUInt(manager, Param::kGroupID, groupId);
        AddText(manager, Param::kPassword, password);
        endpoint->SendCommand(manager, kManagerProcessType);
    }
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::RequestSetHadConnection(std::uint32_t entryId, bool hadConnection)
{
    klhelper::BCommand command = AccountRequest(BuddyCommand::kChangeProperties);
    AddUInt(command, Param::kEntryID, entryId);
    AddFlag(command, Param::kHadConnection, hadConnection);
    return SendRequest(std::move(command), false, {});
}

std::uint32_t CBuddyClientSend::RequestChangeSmartAccess(std::uint32_t entryId, std::uint32_t value)
{
    klhelper::BCommand command = AccountRequest(BuddyCommand::kChangeProperties);
    AddUInt(command, Param::kEntryID, entryId);
    AddUInt(command, Param::kSmartAccessIncoming, value);
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::RequestChangeNote(std::uint32_t entryId, const std::wstring& note)
{
    if (IsUpgrading())
    {
        return 0;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root || !root->GetItem(entryId))
    {
        return 0;
    }
    klhelper::BCommand command = AccountRequest(BuddyCommand::kChangeProperties);
    AddUInt(command, Param::kEntryID, entryId);
    AddBlock(command, Param::kNote, EncryptForGroup(root->GetGroupIDByBuddyID(entryId), note));
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::RequestChangeAccount(const CBListRoot::AccountChange& change)
{
    klhelper::BCommand command = AccountRequest(BuddyCommand::kChangeAccount);
    if (change.displayName)
    {
        AddText(command, Param::kDisplayName, *change.displayName);
    }
    if (change.eMail)
    {
        AddText(command, Param::kEMail, *change.eMail);
    }
    if (change.options)
    {
        AddUInt(command, Param::kAccountOptions, change.options->GetOptions(false));
    }
    BuddyValues::AddTextList(command, Param::kTextsToAdd, change.addedBlocked);
    BuddyValues::AddTextList(command, Param::kTextsToRemove, change.removedBlocked);
    if (change.pictureBaseURL)
    {
        BuddyValues::AddNarrowText(command, Param::kPictureBaseURL, *change.pictureBaseURL);
    }
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::UpdateExpandedGroups()
{
    std::vector<std::uint32_t> expanded;
    std::vector<std::uint32_t> collapsed;
    if (const auto root = CBListRoot::GetInstance())
    {
        root->GetExpandStateChanges(expanded, collapsed);
    }
    return UpdateExpandedGroups(expanded, collapsed);
}

std::uint32_t CBuddyClientSend::UpdateExpandedGroups(const std::vector<std::uint32_t>& expanded,
                                                     const std::vector<std::uint32_t>& collapsed)
{
    const klbuddytypes::tAccountProperties account = SignedInAccount();
    if (account.accountID == 0 || account.sessionID == 0)
    {
        klhelper::Log(klhelper::LogFormat(L" CBuddyClientSend::UpdateExpandedGroups: m_accountID "
                                          L"%1% 0, m_sessionID %2% 0") %
                          (account.accountID != 0 ? L"not" : L"is") %
                          (account.sessionID != 0 ? L"not" : L"is"),
                      klhelper::LogLevelError);
        return 0;
    }
    if (expanded.empty() && collapsed.empty())
    {
        return 0;
    }
    klhelper::BCommand command = AccountRequest(BuddyCommand::kExpandedGroups);
    BuddyValues::AddNumberList(command, Param::kExpandedGroups, expanded);
    BuddyValues::AddNumberList(command, Param::kCollapsedGroups, collapsed);
    return SendRequest(std::move(command), true, {});
}

void CBuddyClientSend::ConnectTreeSenders(CBListRoot& root)
{
    root.SetChangeAccountSender(&CBuddyClientSend::RequestChangeAccount);
    root.SetExpandedGroupsSender(
        [](const std::vector<std::uint32_t>& expanded, const std::vector<std::uint32_t>& collapsed)
        { return UpdateExpandedGroups(expanded, collapsed); });
    root.SetHadConnectionSender([](std::uint32_t entryId)
                                { return RequestSetHadConnection(entryId, true); });
}

std::uint32_t CBuddyClientSend::RequestClearMachineBlacklist()
{
    klhelper::BCommand command(BuddyCommand::kClearMachineBlacklist);
    AddFlag(command, Param::kClearBlacklist, true);
    AddUInt(command, Param::kOwnClientID, GetOwnQuorlixID());
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::SendClientInfo(bool withHiddenOnlineState)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"CBuddyClientSend::SendClientInfo: no IPC link, not sent",
                      klhelper::LogLevelWarning);
        return 0;
    }
    const auto settings = klshared::GetUserSettings();
    klhelper::BCommand command(BuddyCommand::kClientInfo);
    AddUInt(command, Param::kInfoClientID, GetOwnQuorlixID());
    if (withHiddenOnlineState)
    {
        AddFlag(command, Param::kInfoHideOnlineState, RequestSettingBool(L"HideOnlineStateOfKL"));
    }
    AddUInt(command, Param::kInfoFeatures, klclientbase::GetSupportedFeatures(settings));
    AddUInt(command, Param::kInfoFeatures2, klclientbase::GetSupportedFeatures2(settings));
    const std::uint32_t number = klhelper::BCommand::NewCommandID();
    AddUInt(command, klhelper::BCommand::kParamCommandId, number);
    klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, BuddyCommand::kClass);
    endpoint->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
    return number;
}

std::uint32_t CBuddyClientSend::RequestChangeAccountPassword(const std::wstring& newPassword,
                                                             const std::wstring& oldPassword)
{
    const auto root = CBListRoot::GetInstance();
    if (!root || root->IsUpgrading() || !EncryptsWithGroupKeys(root->GetAccountProperties()))
    {
        return 0;
    }
    const auto account = root->GetLegacyAccount();
    if (!account)
    {
        klhelper::Log(L"CBuddyClientSend::RequestChangeAccountPassword: no signed-in account",
                      klhelper::LogLevelWarning);
        return 0;
    }
    auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>();
    callback->onResult = [](const klguibackend::Success&) {};
    callback->onError = [](const klguibackend::ErrorCode& error)
    {
        if (!error.GetText().empty())
        {
            BuddyResponses::ShowErrorBox(error.GetText());
        }
    };
    account->ChangePassword(newPassword, oldPassword, callback);
    return 0;
}

std::uint32_t CBuddyClientSend::RequestWakeOnLan()
{
    return 0;
}

std::uint32_t CBuddyClientSend::RequestCreateInstantSupport(std::uint32_t groupId, bool assignToMe,
                                                            CreateCallback callback,
                                                            DroppedCallback dropped)
{
    if (groupId == 0)
    {
        return 0;
    }
    klhelper::BCommand command = AccountRequest(129);
    if (assignToMe)
    {
        const auto root = CBListRoot::GetInstance();
        command.AddParamUInt(instantsupport::kParamAssignedAccount,
                             root ? root->GetAccountID() : 0);
    }
    const std::wstring password = klencrypt::CreateRandomAlphanumericString(kSessionPasswordLength);
    const klhelper::ByteArrayTuple encrypted = EncryptForGroup(groupId, password);
    if (!encrypted.Empty())
    {
        command.AddParam(instantsupport::kParamEncryptedPassword, encrypted);
    }
    // The server's protocol takes the password in the clear beside its
    // encrypted form.
    command.AddParam(instantsupport::kParamPassword, password);
    command.AddParamUInt(instantsupport::kParamGroupId, groupId);
    command.AddParam(instantsupport::kParamVersion, RequestSettingString(L"Version"));
    PendingCallbacks callbacks;
    callbacks.created = std::move(callback);
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), true, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::QueryInstantSupport(std::uint32_t number, QueryCallback callback,
                                                    DroppedCallback dropped)
{
    if (number == 0)
    {
        return 0;
    }
    klhelper::BCommand command = AccountRequest(132);
    command.AddParamUInt(instantsupport::kParamNumber, number);
    PendingCallbacks callbacks;
    callbacks.queried = std::move(callback);
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), true, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestModifyInstantSupport(
    const klhelper::InstantSupportData& data, std::uint32_t mask)
{
    const auto number = static_cast<std::uint32_t>(data.identifier.GetNumber());
    if (number == 0 || mask == 0)
    {
        return 0;
    }
    klhelper::BCommand command = AccountRequest(134);
    command.AddParamUInt(instantsupport::kParamNumber, number);
    if ((mask & kModifyGroup) != 0)
    {
        command.AddParamUInt(instantsupport::kParamGroupId, data.groupID);
        command.AddParam(instantsupport::kParamEncryptedPassword, data.encryptedPassword);
    }
    if ((mask & kModifyWaitingMessage) != 0)
    {
        command.AddParam(instantsupport::kParamWaitingMessage, data.waitingMessage);
    }
    if ((mask & kModifyCustomerName) != 0)
    {
        command.AddParam(instantsupport::kParamCustomerName, data.endCustomerName);
    }
    if ((mask & kModifyCustomerEmail) != 0)
    {
        command.AddParam(instantsupport::kParamCustomerEmail, data.endCustomerEmail);
    }
    if ((mask & kModifySummary) != 0)
    {
        command.AddParam(instantsupport::kParamSummary, data.summary);
    }
    if ((mask & kModifyAssignedAccount) != 0)
    {
        command.AddParamUInt(instantsupport::kParamAssignedAccount, data.assignedAccountID);
    }
    if ((mask & kModifyState) != 0)
    {
        klhelper::AddParamUInt8(command, instantsupport::kParamState, data.state);
    }
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::PockethelpAccountLogin()
{
    const std::uint32_t machineId = GetOwnQuorlixID();
    if (machineId == 0)
    {
        klhelper::Log(L"BuddyClientSend.PockethelpAccountLogin: Quorlix ID is 0",
                      klhelper::LogLevelCritical);
        return 0;
    }
    klhelper::BCommand command(56);
    command.AddParamUInt(Param::kPartnerAccountID, RequestSettingUInt(L"CM_PartnerAccountID"));
    command.AddParamUInt(Param::kOwnClientID, machineId);
    command.AddParam(Param::kDisplayName,
                     TemporaryContactDisplayName(RequestSettingString(L"CPH_DisplayName")));
    command.AddParam(Param::kGroupName, RequestSettingString(L"CM_PartnerGroupName"));
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::PockethelpPartnerNotice(const std::wstring& displayName,
                                                        std::uint32_t accountId,
                                                        std::uint32_t partnerContactId)
{
    klhelper::BCommand command(58);
    command.AddParamUInt(Param::kAccountID, accountId);
    command.AddParamUInt(Param::kPartnerAccountID, RequestSettingUInt(L"CM_PartnerAccountID"));
    command.AddParamUInt(Param::kEntryID, partnerContactId);
    command.AddParam(Param::kDisplayName, TemporaryContactDisplayName(displayName));
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::EndPockethelpAccountSession(std::uint32_t accountId,
                                                            std::uint32_t sessionId)
{
    klhelper::BCommand command(5);
    command.AddParamUInt(Param::kAccountID, accountId);
    command.AddParamUInt(Param::kSessionID, sessionId);
    command.AddParamUInt(Param::kOwnClientID, GetOwnQuorlixID());
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::GetOwnQuorlixID()
{
    return RequestSettingUInt(L"ClientIdOfSession");
}

std::wstring CBuddyClientSend::TemporaryContactDisplayName(const std::wstring& displayName)
{
    return displayName.empty() ? std::to_wstring(GetOwnQuorlixID()) : displayName;
}

}  // namespace klgui
