#include "gui/contacts/chat/SendLegacyChatCommands.h"

#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/text/TranslateStringID.h"
#include "core/bytes/ValueSerialization.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "crypto/random/RandomNumber.h"
#include "gui/contacts/account/requests/Sender.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatSettings.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace
{

using namespace LegacyChatCommand;
using klhelper::BCommand;

// Tells the service that this user chats (a value with no answer).
constexpr std::uint32_t kChatUsedInfoValue = 24;

constexpr const wchar_t* kSendCommandName = L"SendLegacyChatCommands::SendLegacyChatCommand";

void LogNamed(const wchar_t* format, const wchar_t* name)
{
    klhelper::Log(klhelper::LogFormat(format) % name, klhelper::LogLevelError);
}

// An empty wrapper is only logged: there is nobody to tell.
bool HasWrapper(const ISendLegacyChatCommandsGui::Wrapper& wrapper, const wchar_t* name)
{
    if (!wrapper)
    {
        LogNamed(L"%1%: cbWrapper is null", name);
        return false;
    }
    return true;
}

void AddModeParam(BCommand& command)
{
    const bool signedIn = ReadChatBool(L"BuddyLoginState");
    command.AddParamUInt(kParamMode, signedIn ? kModeSignedIn : kModeSignedOut);
}

void AddRecipientParams(BCommand& command, const ChatManagerTypes::ChatRecipient& recipient)
{
    command.AddParamUInt(kParamAccountIds, recipient.accountId);
    command.AddParamUInt(kParamQuorlixIds, recipient.quorlixId);
}

void AddIdArray(BCommand& command, std::uint8_t number, const std::vector<std::uint32_t>& ids)
{
    std::vector<std::uint8_t> bytes(ids.size() * 4);
    for (std::size_t index = 0; index < ids.size(); ++index)
    {
        klhelper::WriteLE32(bytes.data() + index * 4, ids[index]);
    }
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void ReportChatUsed()
{
    if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
    {
        klshared::SendInfoValue(*endpoint, kChatUsedInfoValue, 1);
    }
}

}  // namespace

std::shared_ptr<SendLegacyChatCommands> SendLegacyChatCommands::Create(
    std::weak_ptr<LegacyBuddyListAccessFuncs> access, std::shared_ptr<Detail::ISender> sender,
    std::shared_ptr<ChatManager> manager)
{
    return std::shared_ptr<SendLegacyChatCommands>(
        new SendLegacyChatCommands(std::move(access), std::move(sender),
                                   manager ? std::move(manager) : ChatManager::GetInstance()));
}

SendLegacyChatCommands::SendLegacyChatCommands(std::weak_ptr<LegacyBuddyListAccessFuncs> access,
                                               std::shared_ptr<Detail::ISender> sender,
                                               std::shared_ptr<ChatManager> manager)
    : m_access(std::move(access)), m_sender(std::move(sender)), m_manager(std::move(manager))
{
}

bool SendLegacyChatCommands::TryGetOwnInfo(OwnAccountInfo& info) const
{
    return TryGetOwnAccountInfo(m_access, info);
}

bool SendLegacyChatCommands::MayActForTheOwnAccount() const
{
    OwnAccountInfo info;
    return TryGetOwnInfo(info) || !klhelper::IsEditionFullClient();
}

void SendLegacyChatCommands::StartChat(const Wrapper& wrapper, const ChatRecipient& recipient,
                                       const std::wstring& text, std::uint32_t chatId)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::StartChat"))
    {
        return;
    }
    if (!MayActForTheOwnAccount())
    {
        wrapper->Call(StandardResultFailure);
        return;
    }
    OwnAccountInfo info;
    TryGetOwnInfo(info);
    BCommand command = MakeCommand();
    AddModeParam(command);
    command.AddParamUInt(kParamSubType, static_cast<std::uint32_t>(kSendMessage));
    command.AddParam(kParamSenderSecondName, info.secondName);
    command.AddParam(kParamText, text);
    AddRecipientParams(command, recipient);
    AddSendTimeParam(command, boost::posix_time::microsec_clock::universal_time());
    AddSenderParams(command, chatId);
    command.AddParamUInt(kParamChatId, chatId);
    ReportChatUsed();
    SendLegacyChatCommand(wrapper, command);
}

void SendLegacyChatCommands::SendUpgradeNotification(const Wrapper& wrapper,
                                                     const ChatRecipient& recipient)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::SendUpgradeNotification"))
    {
        return;
    }
    OwnAccountInfo info;
    if (!TryGetOwnInfo(info) || info.name.empty())
    {
        wrapper->Call(StandardResultFailure);
        return;
    }
    const std::wstring text =
        (klhelper::LogFormat(TranslateStringID(L"IDS_BETTER_CHAT_UPGRADE_NOTIFICATION_P1")) %
         info.name)
            .Str() +
        LegacyChatCommandData::LegacyUpgradeNotificationMarker;
    StartChat(wrapper, recipient, text, klhelper::GetRandomNumber(1, 0xFFFFFFFFu));
}

void SendLegacyChatCommands::SendChatMessage(const Wrapper& wrapper, std::uint32_t chatId,
                                             const std::wstring& text,
                                             const boost::posix_time::ptime& utcTime)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::SendChatMessage"))
    {
        return;
    }
    BCommand command = MakeCommand();
    AddModeParam(command);
    command.AddParamUInt(kParamSubType, static_cast<std::uint32_t>(kSendMessage));
    AddSenderParams(command, chatId);
    command.AddParam(kParamText, text);
    AddSendTimeParam(command, utcTime);
    AppendChatRecipients(command, chatId);
    ReportChatUsed();
    SendLegacyChatCommand(wrapper, command);
}

void SendLegacyChatCommands::InvitePartner(const Wrapper& wrapper, const ChatRecipient& recipient,
                                           std::uint32_t chatId, const std::wstring& text)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::InvitePartner"))
    {
        return;
    }
    if (!m_manager || !MayActForTheOwnAccount())
    {
        wrapper->Call(StandardResultFailure);
        return;
    }
    OwnAccountInfo info;
    TryGetOwnInfo(info);
    BCommand command = MakeCommand();
    // An invitation travels as mode 2 whatever the contact list's state.
    command.AddParamUInt(kParamMode, kModeInvitation);
    command.AddParamUInt(kParamSubType, static_cast<std::uint32_t>(kSendInvite));
    command.AddParamUInt(kParamInviteTimeout,
                         static_cast<std::uint32_t>(ReadChatInt(L"MsgBoxDefaultTimeout")));
    AddSenderParams(command, chatId);
    // After the sender's: the invitation names the own account's second
    // name, empty when there is none, never the sender's.
    command.AddParam(kParamSenderSecondName, info.secondName);
    AddRecipientParams(command, recipient);
    AddChatRecipientList(command, chatId);
    command.AddParamUInt(kParamChatId, chatId);
    command.AddParam(kParamText, text);
    AddSendTimeParam(command, boost::posix_time::microsec_clock::universal_time());
    SendLegacyChatCommand(wrapper, command);
}

void SendLegacyChatCommands::JoinChat(const Wrapper& wrapper, std::uint32_t chatId)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::JoinChat"))
    {
        return;
    }
    BCommand command = MakeChatMembersCommand(kSendJoin, chatId);
    SendLegacyChatCommand(wrapper, command);
}

void SendLegacyChatCommands::LeaveChat(const Wrapper& wrapper, std::uint32_t chatId)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::LeaveChat"))
    {
        return;
    }
    if (!m_manager || m_manager->IsUnknownChat(chatId))
    {
        wrapper->Call(StandardResultFailure);
        return;
    }
    BCommand command = MakeChatMembersCommand(kSendLeave, chatId);
    SendLegacyChatCommand(wrapper, command);
}

void SendLegacyChatCommands::SendFullChatList(const Wrapper& wrapper, std::uint32_t chatId)
{
    if (!HasWrapper(wrapper, L"SendLegacyChatCommands::SendFullChatList"))
    {
        return;
    }
    if (!m_manager)
    {
        wrapper->Call(StandardResultFailure);
        return;
    }
    BCommand command = MakeChatMembersCommand(kSendFullList, chatId);
    AddChatRecipientList(command, chatId);
    SendLegacyChatCommand(wrapper, command);
}

BCommand SendLegacyChatCommands::MakeChatMembersCommand(std::int32_t subType,
                                                        std::uint32_t chatId) const
{
    BCommand command = MakeCommand();
    AddModeParam(command);
    command.AddParamUInt(kParamSubType, static_cast<std::uint32_t>(subType));
    AddSenderParams(command, chatId);
    AppendChatRecipients(command, chatId);
    return command;
}

void SendLegacyChatCommands::AddSenderParams(BCommand& command, std::uint32_t chatId) const
{
    ChatRecipient sender;
    OwnAccountInfo info;
    if (chatId != 0 && klhelper::IsEditionPockethelp())
    {
        if (!m_manager)
        {
            return;
        }
        // A support module speaks as whom the chat knows it as.
        sender = m_manager->GetOwnRecipient(chatId);
    }
    else if (TryGetOwnInfo(info) && klhelper::IsEditionFullClient())
    {
        sender.accountId = info.accountId;
        sender.name = info.name;
        sender.secondName = info.secondName;
    }
    else
    {
        sender.quorlixId = GetOwnQuorlixId();
    }
    command.AddParamUInt(kParamSenderAccountId, sender.accountId);
    command.AddParamUInt(kParamSenderQuorlixId, sender.quorlixId);
    if (!sender.name.empty())
    {
        command.AddParam(kParamSenderName, sender.name);
    }
    if (!sender.secondName.empty())
    {
        command.AddParam(kParamSenderSecondName, sender.secondName);
    }
}

void SendLegacyChatCommands::AppendChatRecipients(BCommand& command, std::uint32_t chatId) const
{
    command.AddParamUInt(kParamChatId, chatId);
    if (!m_manager)
    {
        return;
    }
    ChatManagerTypes::ChatRecipientSet recipients = m_manager->GetRecipients(chatId);
    ChatRecipient own = m_manager->GetOwnRecipient(chatId);
    // The own account may sit in the chat under another machine or session
    // than the own recipient says; that member is the one left out. Only an
    // account counts: machine-only members share the account ID 0, and
    // taking one of them for the own recipient would address the command to
    // this machine instead of that partner.
    if (!klhelper::IsEditionPockethelp() && own.accountId != 0)
    {
        for (const ChatRecipient& member : recipients)
        {
            if (member.accountId == own.accountId)
            {
                own = member;
            }
        }
    }
    recipients.erase(own);
    if (recipients.empty())
    {
        klhelper::Log(L"Unknwon ChatID", klhelper::LogLevelError);
        return;
    }
    std::vector<std::uint32_t> accountIds;
    std::vector<std::uint32_t> quorlixIds;
    for (const ChatRecipient& member : recipients)
    {
        accountIds.push_back(member.accountId);
        quorlixIds.push_back(member.quorlixId);
    }
    AddIdArray(command, kParamAccountIds, accountIds);
    AddIdArray(command, kParamQuorlixIds, quorlixIds);
}

void SendLegacyChatCommands::AddChatRecipientList(BCommand& command, std::uint32_t chatId) const
{
    if (m_manager)
    {
        AddParamVector(command, kParamRecipients, m_manager->GetRecipientList(chatId),
                       &SerializeChatRecipient);
    }
}

void SendLegacyChatCommands::SendLegacyChatCommand(const Wrapper& wrapper, BCommand& command) const
{
    if (!HasWrapper(wrapper, kSendCommandName))
    {
        return;
    }
    if (!m_sender)
    {
        LogNamed(L"%1%: m_sender is null", kSendCommandName);
        wrapper->Call(StandardResultFailure);
        return;
    }
    if (m_sender->GetAccountId() != 0 || m_sender->GetSessionNumber() != 0)
    {
        LogNamed(L"%1%: the sender carries account session values", kSendCommandName);
        wrapper->Call(StandardResultFailure);
        return;
    }
    const bool sent = m_sender->SendRequest(
        command, [wrapper](const auto&, const auto&) { wrapper->Call(StandardResultSuccess); },
        [wrapper](const auto&, const auto&)
        {
            LogNamed(L"%1%: Legacy chat message could not be delivered", kSendCommandName);
            wrapper->Call(StandardResultFailure);
        },
        [wrapper](std::uint8_t)
        {
            LogNamed(L"%1%: Timeout while sending legacy chat message", kSendCommandName);
            wrapper->Call(StandardResultFailure);
        });
    if (!sent)
    {
        // Refused (the link is gone): reported like every other failure.
        LogNamed(L"%1%: Legacy chat message could not be delivered", kSendCommandName);
        wrapper->Call(StandardResultFailure);
    }
}

}  // namespace ChatLogic
}  // namespace klguibackend
