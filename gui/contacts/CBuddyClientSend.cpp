#include "gui/contacts/CBuddyClientSend.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommandValues.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/random/RandomAlphanumericString.h"
#include "gui/contacts/CBListRoot.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{

namespace
{

constexpr std::uint8_t kContactListClass = 3;
// The length of a new instant-support session's password.
constexpr unsigned kSessionPasswordLength = 12;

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

// A request of the signed-in account: its id, session and block from the
// contact tree's root at the moment of sending.
klhelper::BCommand AccountRequest(std::uint8_t type)
{
    klhelper::BCommand command(type);
    klbuddytypes::tAccountProperties account;
    if (const auto root = CBListRoot::GetInstance())
    {
        account = root->GetAccountProperties();
    }
    command.AddParamUInt(6, account.accountID);
    command.AddParamUInt(22, account.sessionID);
    if (!account.loginProof.Empty())
    {
        command.AddParam(93, account.loginProof);
    }
    return command;
}

// The text encrypted with the group's key; empty without encryption or key.
klhelper::ByteArrayTuple EncryptForGroup(std::uint32_t groupId, const std::wstring& text)
{
    const auto root = CBListRoot::GetInstance();
    const auto encryption = root ? root->GetEncryption() : nullptr;
    if (!encryption)
    {
        return {};
    }
    try
    {
        return encryption->EncryptForGroup(groupId, text);
    }
    catch (const klhelper::CEncryptionError& error)
    {
        klhelper::Log(L"CBuddyClientSend: encrypting for group " + std::to_wstring(groupId) +
                          L" failed: " + klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return {};
    }
}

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
    std::uint32_t entryId = command.GetParamUInt(18).second;
    if (entryId == 0)
    {
        entryId = command.GetParamUInt(200).second;
    }
    CBuddyClientReceive::RegisterPendingRequest(number, command.GetCommandType(), report, entryId,
                                                std::move(callbacks));
    command.AddParamUInt(249, 3);
    klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, kContactListClass);
    endpoint->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
    return number;
}

std::uint32_t CBuddyClientSend::SendRequestWithResponse(klhelper::BCommand command,
                                                        ResponseFunction response,
                                                        std::uint32_t timeoutSeconds)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"CBuddyClientSend::SendRequestWithResponse: no IPC link, request type " +
                          std::to_wstring(command.GetCommandType()) + L" not sent",
                      klhelper::LogLevelWarning);
        return 0;
    }
    if (command.GetParamUInt(klhelper::BCommand::kParamCommandId).second == 0)
    {
        command.AddParamUInt(klhelper::BCommand::kParamCommandId,
                             klhelper::BCommand::NewCommandID());
    }
    klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, kContactListClass);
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
    command.AddParam(200, groupName);
    PendingCallbacks callbacks;
    callbacks.groupInfo = std::move(callback);
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), false, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestAddGroup(const klbuddytypes::GroupRecord& group,
                                                DroppedCallback dropped)
{
    klhelper::BCommand command = AccountRequest(10);
    command.AddParam(10, group.name);
    PendingCallbacks callbacks;
    const auto root = CBListRoot::GetInstance();
    if (const auto encryption = root ? root->GetEncryption() : nullptr)
    {
        try
        {
            callbacks.newGroupKey = encryption->CreateWrappedKey();
            command.AddParam(89, callbacks.newGroupKey);
        }
        catch (const klhelper::CEncryptionError& error)
        {
            klhelper::Log(L"CBuddyClientSend::RequestAddGroup: create groupkey " +
                              klhelper::Utf8ToWString(error.what()),
                          klhelper::LogLevelError);
        }
    }
    if (group.expandState != 2)
    {
        command.AddParamUInt(65, group.expandState);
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
    command.AddParam(89, wrappedKey);
    command.AddParamUInt(17, groupId);
    PendingCallbacks callbacks;
    callbacks.groupKeySet = std::move(callback);
    callbacks.dropped = std::move(dropped);
    return SendRequest(std::move(command), true, std::move(callbacks));
}

std::uint32_t CBuddyClientSend::RequestBuddyList()
{
    return SendRequest(AccountRequest(18), false, {});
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
        command.AddParamUInt(218, root ? root->GetAccountID() : 0);
    }
    const std::wstring password = klencrypt::CreateRandomAlphanumericString(kSessionPasswordLength);
    const klhelper::ByteArrayTuple encrypted = EncryptForGroup(groupId, password);
    if (!encrypted.Empty())
    {
        command.AddParam(230, encrypted);
    }
    // The server's protocol takes the password in the clear beside its
    // encrypted form.
    command.AddParam(201, password);
    command.AddParamUInt(202, groupId);
    command.AddParam(232, RequestSettingString(L"Version"));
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
    command.AddParamUInt(200, number);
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
    command.AddParamUInt(200, number);
    if ((mask & kModifyGroup) != 0)
    {
        command.AddParamUInt(202, data.groupID);
        command.AddParam(230, data.encryptedPassword);
    }
    if ((mask & kModifyWaitingMessage) != 0)
    {
        command.AddParam(203, data.waitingMessage);
    }
    if ((mask & kModifyCustomerName) != 0)
    {
        command.AddParam(204, data.endCustomerName);
    }
    if ((mask & kModifyCustomerEmail) != 0)
    {
        command.AddParam(205, data.endCustomerEmail);
    }
    if ((mask & kModifySummary) != 0)
    {
        command.AddParam(206, data.summary);
    }
    if ((mask & kModifyAssignedAccount) != 0)
    {
        command.AddParamUInt(218, data.assignedAccountID);
    }
    if ((mask & kModifyState) != 0)
    {
        klhelper::AddParamUInt8(command, 223, data.state);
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
    command.AddParamUInt(53, RequestSettingUInt(L"CM_PartnerAccountID"));
    command.AddParamUInt(16, machineId);
    command.AddParam(33, TemporaryContactDisplayName(RequestSettingString(L"CPH_DisplayName")));
    command.AddParam(10, RequestSettingString(L"CM_PartnerGroupName"));
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::PockethelpPartnerNotice(const std::wstring& displayName,
                                                        std::uint32_t accountId,
                                                        std::uint32_t partnerContactId)
{
    klhelper::BCommand command(58);
    command.AddParamUInt(6, accountId);
    command.AddParamUInt(53, RequestSettingUInt(L"CM_PartnerAccountID"));
    command.AddParamUInt(18, partnerContactId);
    command.AddParam(33, TemporaryContactDisplayName(displayName));
    return SendRequest(std::move(command), true, {});
}

std::uint32_t CBuddyClientSend::EndPockethelpAccountSession(std::uint32_t accountId,
                                                            std::uint32_t sessionId)
{
    klhelper::BCommand command(5);
    command.AddParamUInt(6, accountId);
    command.AddParamUInt(22, sessionId);
    command.AddParamUInt(16, GetOwnQuorlixID());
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
