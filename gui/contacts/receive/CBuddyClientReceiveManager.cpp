// The manager process's edits of the contact list, checked to come from it
// and forwarded to the server for the signed-in account.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"

#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/account/BuddyDataEncryption.h"

#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/BuddyEventPayload.h"

#include "gui/contacts/account/BuddyListLoginState.h"

#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/receive/PushedCommandsShared.h"

#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/send/CBuddyClientSend.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
namespace Param = BuddyCommand::Param;
using BuddyValues::ReadUInt;
using pushedcommands::LogError;
using Receive = CBuddyClientReceive;

// The right an account needs to mirror its list to the manager process.
constexpr std::uint32_t kManagerRight = 512;

bool FromManager(const klhelper::BCommand& command)
{
    const auto sender = command.GetParamUInt(klhelper::ipclink::ParamSenderType);
    return sender.first == 4 && sender.second == CBuddyClientReceive::kManagerProcessType;
}

// The signed-in account's request envelope: 6, 22 and 93.
klhelper::BCommand ManagerRequest(std::uint8_t type, const CBListRoot& root)
{
    const auto account = root.GetAccountProperties();
    return klhelper::BCommand(type, account.accountID, account.sessionID, account.loginProof);
}

// A text encrypted for the group: its key when the account's contact data
// use group keys, else the legacy cipher (the tree decides).
klhelper::ByteArrayTuple EncryptForGroup(const CBListRoot& root, const std::wstring& text,
                                         std::uint32_t groupId)
{
    return text.empty() ? klhelper::ByteArrayTuple() : root.EncryptString(text, groupId);
}

void ManagerResync(CBListRoot& root)
{
    if (!IsBuddyListLoggedIn())
    {
        return;
    }
    const auto settings = klshared::GetUserSettings();
    if (settings)
    {
        settings->SetProperty(L"ExtCommunicationEnabled", klhelper::PropertyValue(false), false,
                              klhelper::ChangedByLogic);
    }
    // The manager asked, so it is connected: the account's right decides.
    if (!root.HasCompanyRight(kManagerRight))
    {
        BuddyResponses::ShowErrorBox(TranslateStringID(L"IDS_NO_SYNC_WITH_MANAGER"));
        return;
    }
    if (settings)
    {
        settings->SetProperty(L"ExtCommunicationEnabled", klhelper::PropertyValue(true), false,
                              klhelper::ChangedByLogic);
    }
    CBuddyClientSend::RequestBuddyList();
}

void ForwardAddBuddy(const klhelper::BCommand& command, CBListRoot& root)
{
    const std::uint32_t groupId = ReadUInt(command, Param::kManagerGroupID);
    klhelper::BCommand request = ManagerRequest(BuddyCommand::kAddBuddy, root);
    request.AddParam(Param::kAlias, command.GetParamString(Param::kAlias).second);
    request.AddParamUInt(Param::kGroupID, groupId);
    request.AddParamUInt(Param::kClientID, ReadUInt(command, Param::kClientID));
    request.AddParamUInt(Param::kSmartAccessIncoming, 0);
    const auto password =
        EncryptForGroup(root, command.GetParamString(Param::kPassword).second, groupId);
    if (!password.Empty())
    {
        request.AddParam(Param::kPassword, password);
    }
    CBuddyClientSend::SendRequest(std::move(request), false, {});
}

void ForwardAddGroup(const klhelper::BCommand& command, CBListRoot& root)
{
    klhelper::BCommand request = ManagerRequest(BuddyCommand::kAddGroup, root);
    request.AddParam(Param::kGroupName, command.GetParamString(Param::kGroupName).second);
    PendingCallbacks callbacks;
    if ((root.GetAccountProperties().encryptionMode & 0x1) != 0)
    {
        const auto encryption = root.GetEncryption();
        if (!encryption)
        {
            return;
        }
        try
        {
            callbacks.newGroupKey = encryption->CreateWrappedKey();
            request.AddParam(Param::kGroupKey, callbacks.newGroupKey);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            LogError(L"CBuddyClientSend::RequestAddGroup: create groupkey " +
                     klhelper::Utf8ToWString(error.what()));
        }
    }
    CBuddyClientSend::SendRequest(std::move(request), false, std::move(callbacks));
}

void ForwardDeleteBuddy(const klhelper::BCommand& command, CBListRoot& root)
{
    const std::uint32_t entryId = ReadUInt(command, Param::kEntryID);
    klhelper::BCommand request = ManagerRequest(BuddyCommand::kDeleteBuddy, root);
    request.AddParamUInt(Param::kEntryID, entryId);
    CBuddyClientSend::SendRequest(std::move(request), true, {});
    Receive::RaiseEvent(Receive::BC_REMOVE_BUDDY, entryId);
}

void ForwardRenameBuddy(const klhelper::BCommand& command, CBListRoot& root)
{
    const klbuddytypes::RenameRecord rename{ReadUInt(command, Param::kEntryID),
                                            command.GetParamString(Param::kAlias).second,
                                            klbuddytypes::RenameRecord::kEntry};
    klhelper::BCommand request = ManagerRequest(BuddyCommand::kRenameBuddy, root);
    request.AddParamUInt(Param::kEntryID, rename.id);
    request.AddParam(Param::kAlias, rename.name);
    CBuddyClientSend::SendRequest(std::move(request), true, {});
    Receive::RaiseEvent(Receive::BC_RENAME, rename);
}

void ForwardChangePassword(const klhelper::BCommand& command, CBListRoot& root)
{
    const std::uint32_t entryId = ReadUInt(command, Param::kEntryID);
    const std::uint32_t groupId = root.GetGroupIDByBuddyID(entryId);
    const auto password =
        EncryptForGroup(root, command.GetParamString(Param::kPassword).second, groupId);
    klhelper::BCommand request = ManagerRequest(BuddyCommand::kChangeProperties, root);
    request.AddParamUInt(Param::kEntryID, entryId);
    request.AddParam(Param::kPassword, password);
    CBuddyClientSend::SendRequest(std::move(request), true, {});
    if (!root.SetItemProperty({entryId, Param::kPassword, password}))
    {
        LogError(L"BuddyClientReceive.BC_PROPERTY: SetItemProperty failed");
    }
}

}  // namespace

void pushedcommands::ReceivedManagerCommand(const klhelper::BCommand& command)
{
    const std::uint8_t type = command.GetCommandType();
    if (!FromManager(command))
    {
        // Only the local manager process may edit the list this way.
        LogError(klhelper::LogFormat(L"BuddyClientReceive: manager command %1% not from the "
                                     L"manager process, ignored") %
                 static_cast<unsigned>(type));
        return;
    }
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    switch (type)
    {
        case 41:
            ManagerResync(*root);
            break;
        case 43:
            ForwardAddBuddy(command, *root);
            break;
        case 44:
            ForwardAddGroup(command, *root);
            break;
        case 45:
            ForwardDeleteBuddy(command, *root);
            break;
        case 46:
            ForwardRenameBuddy(command, *root);
            break;
        default:
            ForwardChangePassword(command, *root);
            break;
    }
}

}  // namespace klgui
