#include "gui/contacts/chat/ReceiveLegacyChatCommands.h"

#include <utility>

#include "core/errors/CException.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatSettings.h"
#include "gui/contacts/chat/LegacyChatCommand.h"

namespace klguibackend
{
namespace ChatLogic
{

using namespace ChatManagerTypes;

std::shared_ptr<ReceiveLegacyChatCommands> ReceiveLegacyChatCommands::Create(
    std::weak_ptr<LegacyBuddyListAccessFuncs> access, EventCallback callback,
    std::shared_ptr<ChatManager> manager)
{
    return std::shared_ptr<ReceiveLegacyChatCommands>(
        new ReceiveLegacyChatCommands(std::move(access), std::move(callback),
                                      manager ? std::move(manager) : ChatManager::GetInstance()));
}

ReceiveLegacyChatCommands::ReceiveLegacyChatCommands(
    std::weak_ptr<LegacyBuddyListAccessFuncs> access, EventCallback callback,
    std::shared_ptr<ChatManager> manager)
    : m_access(std::move(access)), m_callback(std::move(callback)), m_manager(std::move(manager))
{
}

void ReceiveLegacyChatCommands::Forward(const std::weak_ptr<ReceiveLegacyChatCommands>& receiver,
                                        const klhelper::BCommand& command)
{
    if (const auto alive = receiver.lock())
    {
        alive->ProcessCommand(command);
    }
}

void ReceiveLegacyChatCommands::ProcessCommand(const klhelper::BCommand& command)
{
    // The partner's recipient vector may be malformed; the decoder throws
    // for it and the command goes, the program stays.
    try
    {
        ProcessDecoded(command);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(L"ReceiveLegacyChatCommands::ProcessCommand: malformed command dropped: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelCritical);
    }
}

void ReceiveLegacyChatCommands::ProcessDecoded(const klhelper::BCommand& command)
{
    LegacyChatCommandData data;
    if (!LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data) ||
        LegacyChatCommandData::IsKLLegacyUpgradeNotification(data))
    {
        return;
    }
    const ChatRecipient sender = data.GetSender();
    ChatRecipient own;
    const std::uint32_t ownQuorlixId = GetOwnQuorlixId();
    ChatRecipientSet recipients =
        LegacyChatCommandData::GetRecipients(data, ownQuorlixId, m_access, own);
    recipients.insert(sender);
    if (!ReadChatBool(L"ChatToThisMachine") &&
        own == ChatManager::MakeMachineRecipient(ownQuorlixId))
    {
        return;
    }
    UpdateChat(data.GetChatId(), recipients, own);
    using namespace LegacyChatCommand;
    switch (data.GetSubType())
    {
        case kReceivedMessage:
            HandleMessage(data, sender);
            break;
        case kReceivedInvite:
            HandleInvite(data, sender);
            break;
        case kReceivedJoin:
            HandleJoin(data, sender);
            break;
        case kReceivedFullList:
            FullList(data.GetListedRecipients(), data.GetChatId());
            break;
        case kReceivedLeave:
            HandleLeave(data.GetChatId(), sender);
            break;
        default:
            klhelper::Log(L"ReceiveLegacyChatCommands::ProcessCommand: Command not handled!",
                          klhelper::LogLevelVerbose);
            break;
    }
    klhelper::Log(L"ReceiveLegacyChatCommands::ProcessCommand: Message received",
                  klhelper::LogLevelVerbose);
}

void ReceiveLegacyChatCommands::UpdateChat(std::uint32_t chatId, const ChatRecipientSet& recipients,
                                           ChatRecipient own)
{
    if (!m_manager)
    {
        return;
    }
    OwnAccountInfo info;
    if (!TryGetOwnAccountInfo(m_access, info) && klhelper::IsEditionFullClient())
    {
        klhelper::Log(
            L"ReceiveLegacyChatCommands::FullList: error accessing legacyBuddyListAccessFuncs",
            klhelper::LogLevelError);
        return;
    }
    if (chatId != 0 && m_manager->HasChat(chatId))
    {
        return;
    }
    if (chatId != 0)
    {
        const std::uint32_t known = m_manager->FindChatByRecipients(recipients);
        if (known != 0)
        {
            // The partner's side gave the same people a new id: follow it.
            m_manager->ChangeChatId(known, chatId);
            const sChatIDChangeParam change{known, chatId};
            Raise(ChatEventType::ChatIdChanged, &change);
            return;
        }
    }
    if (own.accountId != 0)
    {
        if (info.accountId != 0)
        {
            own = ChatManager::MakeAccountMachineRecipient(info.accountId, info.name,
                                                           info.secondName);
        }
    }
    else
    {
        own = ChatManager::MakeMachineRecipient(GetOwnQuorlixId());
    }
    const std::uint32_t added = m_manager->AddChat(recipients, chatId);
    m_manager->SetOwnRecipient(added, own);
    if (recipients.size() >= 2 &&
        (klhelper::IsEditionFullClient() || klhelper::IsEditionUnattended()))
    {
        const sNewChatParam chat{recipients, own, chatId};
        Raise(ChatEventType::NewGroupChat, &chat);
    }
}

void ReceiveLegacyChatCommands::HandleMessage(const LegacyChatCommandData& data,
                                              const ChatRecipient& sender)
{
    const sChatMessageParam message{sender, data.GetSendTime(), data.GetText(), data.GetChatId(),
                                    data.GetMessageFlag()};
    Raise(ChatEventType::MessageReceived, &message);
}

void ReceiveLegacyChatCommands::HandleInvite(const LegacyChatCommandData& data,
                                             const ChatRecipient& sender)
{
    if (m_manager)
    {
        m_manager->AddRecipient(data.GetChatId(), sender);
    }
    const sInviteParam invitation{sender, data.GetChatId(), data.GetListedRecipients(),
                                  data.GetText(), data.GetInviteTimeout()};
    Raise(ChatEventType::InvitationReceived, &invitation);
}

void ReceiveLegacyChatCommands::HandleJoin(const LegacyChatCommandData& data,
                                           const ChatRecipient& sender)
{
    if (m_manager)
    {
        m_manager->AddRecipient(data.GetChatId(), sender);
    }
    const sJoinChatParam joined{sender, data.GetChatId(), true};
    Raise(ChatEventType::PartnerJoined, &joined);
}

void ReceiveLegacyChatCommands::FullList(const std::list<ChatRecipient>& listed,
                                         std::uint32_t chatId)
{
    if (!m_manager)
    {
        return;
    }
    OwnAccountInfo info;
    if (!TryGetOwnAccountInfo(m_access, info) && klhelper::IsEditionFullClient())
    {
        klhelper::Log(L"ReceiveLegacyChatCommands::FullList: BuddyList is not valid",
                      klhelper::LogLevelError);
        return;
    }
    const std::uint32_t ownQuorlixId = GetOwnQuorlixId();
    for (const ChatRecipient& member : listed)
    {
        const bool isOwn =
            member.accountId == info.accountId &&
            (member.quorlixId == ownQuorlixId || member.extraId == info.secondNumber);
        if (isOwn || m_manager->HasRecipient(chatId, member))
        {
            continue;
        }
        m_manager->AddRecipient(chatId, member);
        const sJoinChatParam joined{member, chatId, false};
        Raise(ChatEventType::PartnerJoined, &joined);
    }
}

void ReceiveLegacyChatCommands::HandleLeave(std::uint32_t chatId, const ChatRecipient& sender)
{
    // Only a group chat loses the sender; a chat of two keeps both members,
    // so that its window still addresses the partner.
    if (m_manager && m_manager->GetRecipients(chatId).size() >= 3)
    {
        m_manager->RemoveRecipient(chatId, sender);
    }
    const sLeaveChatParam left{sender, chatId};
    Raise(ChatEventType::PartnerLeft, &left);
}

void ReceiveLegacyChatCommands::Raise(ChatEventType type, const void* payload) const
{
    if (m_callback)
    {
        m_callback(type, payload);
    }
}

}  // namespace ChatLogic
}  // namespace klguibackend
