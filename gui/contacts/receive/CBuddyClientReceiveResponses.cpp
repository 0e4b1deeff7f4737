#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/errors/CryptoExceptions.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/account/UpgradeAccount.h"
#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace BuddyResponses
{

namespace
{

using BuddyValues::ReadUInt;
using klbuddytypes::BuddyResponse;
namespace Param = BuddyCommand::Param;

// The OK button of a message box.
constexpr int kOkButton = 1;

// The answer parameters of the public-key and member-key requests.
constexpr std::uint8_t kParamKeyOwner = Param::kAnswerValue200;
constexpr std::uint8_t kParamPublicKey = Param::kAnswerValue201;
constexpr std::uint8_t kParamKeyValue = Param::kAnswerValue202;
constexpr std::uint8_t kParamMemberIds = Param::kAnswerValue201;
constexpr std::uint8_t kParamMemberKeys = Param::kAnswerValue202;

// The error boxes shown and not yet closed: an open box closes when its
// last reference goes.
struct ErrorBoxes
{
    std::mutex mutex;
    std::vector<std::shared_ptr<CMessageBoxImpl>> open;
};

ErrorBoxes& ErrorBoxesInstance()
{
    static ErrorBoxes boxes;
    return boxes;
}

void RaiseAnswered(const BuddyResponse& response)
{
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, response);
}

void LogFailure(const wchar_t* format, const BuddyResponse& response)
{
    klhelper::Log(klhelper::LogFormat(format) % response.errorCode % response.text,
                  klhelper::LogLevelError);
}

void ReceivedAddGroupResponse(const BuddyResponse& response, const PendingCallbacks& callbacks,
                              CBListRoot& root)
{
    const std::uint32_t groupId = ReadUInt(response.command, Param::kGroupID);
    const auto encryption = root.GetEncryption();
    if (encryption && !callbacks.newGroupKey.Empty())
    {
        try
        {
            encryption->SetEncryptedGroupKey(groupId, callbacks.newGroupKey);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(
                klhelper::LogFormat(
                    L"CBuddyClientReceive::ReceivedAddGroupResponse: adding groupkey: %1%") %
                    klhelper::Utf8ToWString(error.what()),
                klhelper::LogLevelError);
        }
    }
    klbuddytypes::GroupRecord group;
    group.groupID = groupId;
    group.name = BuddyValues::ReadText(response.command, Param::kGroupName);
    group.externalSync = BuddyValues::ReadFlag(response.command, Param::kMirrored);
    root.AddGroup(group);
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSERT_GROUP, groupId);
}

void ReceivedGroupInformationForGroupNameResponse(const BuddyResponse& response,
                                                  const PendingCallbacks& callbacks,
                                                  CBListRoot& root)
{
    const auto& answer = callbacks.groupInfo;
    klbuddytypes::GroupInfoForGroupName info;
    if (!response.Succeeded())
    {
        LogFailure(
            L"CBuddyClientReceive::ReceivedGroupInformationForGroupNameResponse: failed "
            L"with error %1% ('%2%')",
            response);
        if (answer)
        {
            answer(response, info, false);
        }
        return;
    }
    info.groupId = ReadUInt(response.command, Param::kAnswerValue200);
    const auto encryption = root.GetEncryption();
    if (info.groupId == 0 || !encryption)
    {
        // A group id of 0 names no group: the caller makes the group itself.
        if (answer)
        {
            answer(response, info, false);
        }
        return;
    }
    const klhelper::ByteArrayTuple key =
        BuddyValues::ReadBlock(response.command, Param::kAnswerValue201);
    try
    {
        if (!key.Empty())
        {
            encryption->SetEncryptedGroupKey(info.groupId, key);
            if (answer)
            {
                answer(response, info, true);
            }
            return;
        }
        const klhelper::ByteArrayTuple created = encryption->CreateGroupKey(info.groupId);
        const auto sent = CBuddyClientSend::RequestSetGroupKey(
            info.groupId, created,
            [answer, response, info](bool success)
            {
                if (answer)
                {
                    answer(response, info, success);
                }
            },
            callbacks.dropped);
        if (sent == 0 && answer)
        {
            answer(response, info, false);
        }
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"CBuddyClientReceive::ReceivedGroupInformationForGroupNameResponse: %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        if (answer)
        {
            answer(response, info, false);
        }
    }
}

void ReceivedCreateInstantSupportResponse(const BuddyResponse& response, const PendingEntry& entry)
{
    std::uint32_t number = 0;
    if (!response.Succeeded())
    {
        LogFailure(
            L"CBuddyClientReceive::ReceivedCreateInstantSupportResponse: failed with "
            L"error %1% ('%2%')",
            response);
    }
    else
    {
        number = ReadUInt(response.command, Param::kAnswerValue200);
    }
    if (entry.callbacks.created)
    {
        entry.callbacks.created(response, number);
    }
}

void ReceivedQueryInstantSupportResponse(const BuddyResponse& response, const PendingEntry& entry)
{
    klhelper::InstantSupportData data;
    if (!response.Succeeded())
    {
        LogFailure(
            L"CBuddyClientReceive::ReceivedQueryInstantSupportResponse: failed with "
            L"error %1% ('%2%')",
            response);
    }
    else
    {
        data = klhelper::InstantSupportData::FromBCommand(response.command);
    }
    if (entry.callbacks.queried)
    {
        entry.callbacks.queried(response, data);
    }
    else
    {
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED, data);
    }
}

void ReceivedTemporaryPartnerResponse(const BuddyResponse& response, CBListRoot& root)
{
    const klhelper::BCommand& answer = response.command;
    klbuddytypes::tAccountProperties properties;
    properties.accountID = ReadUInt(answer, Param::kAccountID);
    root.SetAccountProperties(properties);
    const klbuddytypes::ThreeValues temporary{ReadUInt(answer, Param::kAccountID),
                                              ReadUInt(answer, Param::kSessionID),
                                              ReadUInt(answer, Param::kEntryID)};
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_TEMPORARY_PARTNER_ANSWER, temporary);
    CBuddyClientReceive::UpdateBuddylist(answer, true, false);
}

void ReceivedAccountPublicKey(const BuddyResponse& response, CBListRoot& root)
{
    const auto encryption = root.GetEncryption();
    if (!encryption)
    {
        return;
    }
    try
    {
        encryption->SetAccountPublicKey(ReadUInt(response.command, kParamKeyOwner),
                                        BuddyValues::ReadBlock(response.command, kParamPublicKey));
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"CBuddyClientReceive::ReceivedAccountPublicKey: import public key: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
    }
}

void ReceivedMemberPublicKeys(const BuddyResponse& response, const PendingCallbacks& callbacks)
{
    if (!callbacks.memberKeys)
    {
        return;
    }
    const auto ids = BuddyValues::ReadNumberList(response.command, kParamMemberIds);
    const auto keys = BuddyValues::ReadBlockList(response.command, kParamMemberKeys);
    if (ids.size() != keys.size())
    {
        callbacks.memberKeys(false, {});
        return;
    }
    std::vector<PendingCallbacks::MemberPublicKey> members;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        members.push_back({ids[i], keys[i]});
    }
    callbacks.memberKeys(true, members);
}

void ReceivedMoveResponse(const BuddyResponse& response, const PendingCallbacks& callbacks)
{
    if (!callbacks.moved)
    {
        return;
    }
    if (!response.Succeeded())
    {
        callbacks.moved(false, {0, 0});
        return;
    }
    callbacks.moved(true, {ReadUInt(response.command, Param::kEntryID),
                           ReadUInt(response.command, Param::kGroupID)});
}

void ReceivedDeleteResponse(const BuddyResponse& response, const PendingCallbacks& callbacks)
{
    const auto& deleted = callbacks.deleted;
    if (deleted.accountId != 0)
    {
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_CONTACT_DELETED, deleted.accountId);
    }
    else if (deleted.clientId != 0)
    {
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_COMPUTER_DELETED, deleted.clientId);
    }
    RaiseAnswered(response);
}

void LogRequestFailed(const BuddyResponse& response)
{
    klhelper::Log(klhelper::LogFormat(L"RequestFailed: request type: %1% requestId: %2% errorID: "
                                      L"%3% errorText: %4%") %
                      static_cast<unsigned>(response.requestType) % response.requestNumber %
                      response.errorCode % response.text,
                  klhelper::LogLevelError);
}

// The request types whose answer is handled alike whether it succeeded or
// not (their handlers look at the error code); false for the others.
bool HandledEitherWay(const BuddyResponse& response, const PendingEntry& entry, CBListRoot& root)
{
    switch (response.requestType)
    {
        case 102:
        case 103:
        case 104:
            if (const auto upgrade = root.GetUpgrade())
            {
                upgrade->AnswerReceived(response);
            }
            break;
        case 105:
            Relogin(root);
            break;
        case 129:
            ReceivedCreateInstantSupportResponse(response, entry);
            break;
        case 132:
            ReceivedQueryInstantSupportResponse(response, entry);
            break;
        case 149:
            // A failed move is told by its callback alone.
            ReceivedMoveResponse(response, entry.callbacks);
            return true;
        case 156:
            ReceivedGroupInformationForGroupNameResponse(response, entry.callbacks, root);
            return true;
        default:
            return false;
    }
    if (!response.Succeeded())
    {
        LogRequestFailed(response);
    }
    return true;
}

// The error rows: what a failed answer does, by request type.
void HandleFailedResponse(const BuddyResponse& response, const PendingEntry& entry)
{
    const auto& callbacks = entry.callbacks;
    switch (response.requestType)
    {
        case 6:
            ShowErrorBox(response.text);
            break;
        case 10:
            // Raised for a failure as well, so that a caller waiting on the
            // signal for the new group hears that none comes.
            RaiseAnswered(response);
            ShowErrorBox(response.text);
            break;
        case 7:
        case 11:
        case 12:
        case 13:
        case 14:
        case 25:
        case 70:
        case 83:
        case 85:
        case 120:
            // The tree may already show the change that the server refused.
            CBuddyClientSend::RequestBuddyList();
            ShowErrorBox(response.text);
            break;
        case 8:
            RaiseAnswered(response);
            ShowErrorBox(response.text + L"\n\n" + TranslateStringID(L"IDS_BUDDY_SIGNINAGAIN"));
            break;
        case 16:
            RaiseAnswered(response);
            ShowErrorBox(response.text);
            break;
        case 31:
            if (entry.report)
            {
                RaiseAnswered(response);
            }
            break;
        case 54:
        case 55:
            ShowErrorBox(response.text);
            RaiseAnswered(response);
            break;
        case 87:
            ShowErrorBox(response.text);
            break;
        case 93:
            if (callbacks.groupKeySet)
            {
                callbacks.groupKeySet(false);
            }
            break;
        case 94:
            break;
        case 108:
            LogFailure(
                L"CBuddyClientReceive::ReceivedAccountResponse: CompanyRequestPublicKey "
                L"failed with error %1% ('%2%')",
                response);
            if (callbacks.publicKey)
            {
                callbacks.publicKey(false, 0, {});
            }
            break;
        case 128:
            LogFailure(
                L"CBuddyClientReceive::ReceivedAccountResponse: "
                L"CompanyRequestMemberPublicKeys failed with error %1% ('%2%')",
                response);
            if (callbacks.memberKeys)
            {
                callbacks.memberKeys(false, {});
            }
            break;
        case 134:
            LogFailure(
                L"CBuddyClientReceive::ReceivedAccountResponse: ModifyInstantSupport "
                L"failed with error %1% ('%2%')",
                response);
            break;
        default:
            klhelper::Log(L"BuddyClientReceive.HandleResponse.Error: unknown request type " +
                              std::to_wstring(response.requestType),
                          klhelper::LogLevelError);
            break;
    }
    LogRequestFailed(response);
}

// The success rows.
void HandleSucceededResponse(const BuddyResponse& response, const PendingEntry& entry,
                             CBListRoot& root)
{
    const auto& callbacks = entry.callbacks;
    switch (response.requestType)
    {
        case 6:
            // The new entries, the last of them to be selected.
            CBuddyClientReceive::UpdateBuddylist(response.command, false, true);
            RaiseAnswered(response);
            break;
        case 7:
            ReceivedDeleteResponse(response, callbacks);
            break;
        case 10:
            ReceivedAddGroupResponse(response, callbacks, root);
            RaiseAnswered(response);
            break;
        case 11:
        case 12:
        case 14:
        case 18:
        case 70:
        case 83:
        case 84:
        case 87:
        case 134:
            break;
        case 13:
        case 25:
        case 31:
        case 54:
        case 55:
        case 58:
            RaiseAnswered(response);
            break;
        case 16:
        {
            RaiseAnswered(response);
            // The account pane waits on this event to know whether its
            // change is the last one outstanding.
            const bool waiting = CBuddyClientReceive::PendingRequestCount() != 0;
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_WAIT_FOR_RESPONSE, waiting);
            break;
        }
        case 56:
            ReceivedTemporaryPartnerResponse(response, root);
            RaiseAnswered(response);
            break;
        case 78:
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_NOTIFICATIONS_CHANGED);
            break;
        case 93:
            if (callbacks.groupKeySet)
            {
                callbacks.groupKeySet(true);
            }
            break;
        case 94:
            ReceivedAccountPublicKey(response, root);
            CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_PK_RECEIVED);
            break;
        case 108:
            if (callbacks.publicKey)
            {
                callbacks.publicKey(true, ReadUInt(response.command, kParamKeyValue),
                                    BuddyValues::ReadBlock(response.command, kParamPublicKey));
            }
            break;
        case 128:
            ReceivedMemberPublicKeys(response, callbacks);
            break;
        default:
            klhelper::Log(L"BuddyClientReceive.HandleResponse.OK: unknown request type " +
                              std::to_wstring(response.requestType),
                          klhelper::LogLevelError);
            break;
    }
}

}  // namespace

void HandleResponse(const BuddyResponse& response, const PendingEntry& entry, CBListRoot& root)
{
    if (HandledEitherWay(response, entry, root))
    {
        return;
    }
    if (response.Succeeded())
    {
        HandleSucceededResponse(response, entry, root);
    }
    else
    {
        HandleFailedResponse(response, entry);
    }
}

void CallFailure(std::uint32_t requestNumber, const PendingEntry& entry)
{
    const auto& callbacks = entry.callbacks;
    if (callbacks.dropped)
    {
        callbacks.dropped();
        return;
    }
    // What the callbacks that take the answer hear: a failed answer with
    // the time-out's text and no server fields.
    BuddyResponse failed;
    failed.requestNumber = requestNumber;
    failed.requestType = entry.type;
    failed.errorCode = CBuddyClientReceive::kResponseGivenUp;
    failed.text = TranslateStringID(L"IDS_BUDDY_RESPONSE_TIMEOUT");
    if (callbacks.groupInfo)
    {
        callbacks.groupInfo(failed, {}, false);
    }
    if (callbacks.created)
    {
        callbacks.created(failed, 0);
    }
    if (callbacks.queried)
    {
        callbacks.queried(failed, {});
    }
    if (callbacks.groupKeySet)
    {
        callbacks.groupKeySet(false);
    }
    if (callbacks.publicKey)
    {
        callbacks.publicKey(false, 0, {});
    }
    if (callbacks.memberKeys)
    {
        callbacks.memberKeys(false, {});
    }
    if (callbacks.moved)
    {
        callbacks.moved(false, {0, 0});
    }
}

void ShowErrorBox(const std::wstring& text)
{
    const auto box = std::make_shared<CMessageBoxImpl>(TranslateStringID(L"IDS_ERROR"), text,
                                                       kOkButton, 0, 0, 0, 0, 0);
    {
        ErrorBoxes& boxes = ErrorBoxesInstance();
        std::lock_guard<std::mutex> lock(boxes.mutex);
        // Closed boxes go when the next one comes: a box is not released
        // from inside its own close.
        boxes.open.erase(std::remove_if(boxes.open.begin(), boxes.open.end(),
                                        [](const std::shared_ptr<CMessageBoxImpl>& open)
                                        { return !open->IsVisible(); }),
                         boxes.open.end());
        boxes.open.push_back(box);
    }
    box->Show();
}

void CloseErrorBoxes()
{
    std::vector<std::shared_ptr<CMessageBoxImpl>> open;
    {
        ErrorBoxes& boxes = ErrorBoxesInstance();
        std::lock_guard<std::mutex> lock(boxes.mutex);
        open.swap(boxes.open);
    }
    for (const auto& box : open)
    {
        box->Close();
    }
}

void Relogin(CBListRoot& root)
{
    const auto account = root.GetLegacyAccount();
    if (!account)
    {
        klhelper::Log(L"CBuddyClientReceive: no signed-in account to sign in again",
                      klhelper::LogLevelWarning);
        return;
    }
    account->Relogin();
}

}  // namespace BuddyResponses
}  // namespace klgui
