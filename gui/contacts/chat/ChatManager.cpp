#include "gui/contacts/chat/ChatManager.h"

#include <algorithm>

#include "core/identity/ProductEdition.h"
#include "crypto/random/RandomNumber.h"
#include "gui/contacts/chat/ChatSettings.h"

namespace klguibackend
{
namespace ChatLogic
{

using ChatManagerTypes::ChatRecipient;
namespace
{
using ChatMapLock = std::lock_guard<std::recursive_mutex>;
}  // namespace

std::shared_ptr<ChatManager> ChatManager::GetInstance()
{
    // A function-local static is created once, under the compiler's own
    // guard, and read without a lock afterwards.
    static const std::shared_ptr<ChatManager> instance = std::make_shared<ChatManager>();
    return instance;
}

std::uint32_t ChatManager::AddChat(const ChatRecipientSet& recipients, std::uint32_t chatId)
{
    ChatMapLock lock(m_mutex);
    if (chatId == 0)
    {
        chatId = klhelper::GetRandomNumber(1, 0xFFFFFFFFu);
    }
    m_chats[chatId].recipients = recipients;
    return chatId;
}

bool ChatManager::HasChat(std::uint32_t chatId) const
{
    ChatMapLock lock(m_mutex);
    return m_chats.count(chatId) != 0;
}

bool ChatManager::IsUnknownChat(std::uint32_t chatId) const
{
    return !HasChat(chatId);
}

void ChatManager::RemoveChat(std::uint32_t chatId)
{
    ChatMapLock lock(m_mutex);
    m_chats.erase(chatId);
}

void ChatManager::ChangeChatId(std::uint32_t oldChatId, std::uint32_t newChatId)
{
    ChatMapLock lock(m_mutex);
    ChatEntry moved = m_chats[oldChatId];
    m_chats[newChatId] = std::move(moved);
    // Renaming a chat to its own id leaves it as it was.
    if (oldChatId != newChatId)
    {
        m_chats.erase(oldChatId);
    }
}

void ChatManager::AddRecipient(std::uint32_t chatId, const ChatRecipient& recipient)
{
    ChatMapLock lock(m_mutex);
    m_chats[chatId].recipients.insert(recipient);
}

void ChatManager::RemoveRecipient(std::uint32_t chatId, const ChatRecipient& recipient)
{
    ChatMapLock lock(m_mutex);
    const auto chat = m_chats.find(chatId);
    if (chat != m_chats.end())
    {
        chat->second.recipients.erase(recipient);
    }
}

bool ChatManager::HasRecipient(std::uint32_t chatId, const ChatRecipient& recipient) const
{
    ChatMapLock lock(m_mutex);
    const auto chat = m_chats.find(chatId);
    return chat != m_chats.end() && chat->second.recipients.count(recipient) != 0;
}

void ChatManager::UpdateRecipient(std::uint32_t chatId, const ChatRecipient& recipient)
{
    ChatMapLock lock(m_mutex);
    const auto chat = m_chats.find(chatId);
    if (chat == m_chats.end())
    {
        return;
    }
    ChatEntry& entry = chat->second;
    if (entry.recipients.erase(recipient) != 0)
    {
        entry.recipients.insert(recipient);
    }
    if (entry.own == recipient)
    {
        entry.own = recipient;
    }
}

ChatManager::ChatRecipientSet ChatManager::GetRecipients(std::uint32_t chatId)
{
    ChatMapLock lock(m_mutex);
    return m_chats[chatId].recipients;
}

std::list<ChatRecipient> ChatManager::GetRecipientList(std::uint32_t chatId)
{
    ChatMapLock lock(m_mutex);
    const ChatRecipientSet& recipients = m_chats[chatId].recipients;
    return std::list<ChatRecipient>(recipients.begin(), recipients.end());
}

ChatRecipient ChatManager::GetOwnRecipient(std::uint32_t chatId)
{
    ChatMapLock lock(m_mutex);
    const auto chat = m_chats.find(chatId);
    if (chat == m_chats.end())
    {
        return ChatRecipient();
    }
    ChatRecipient& own = chat->second.own;
    if (klhelper::IsEditionUnattendedOrPockethelp() && own.name.empty())
    {
        own.name = ReadChatString(L"Meeting_UserName");
    }
    return own;
}

void ChatManager::SetOwnRecipient(std::uint32_t chatId, const ChatRecipient& recipient)
{
    ChatMapLock lock(m_mutex);
    m_chats[chatId].own = recipient;
}

std::uint32_t ChatManager::FindChatByRecipients(const ChatRecipientSet& recipients) const
{
    ChatMapLock lock(m_mutex);
    for (const auto& [chatId, entry] : m_chats)
    {
        // Set equality compares members pairwise in set order, by equality.
        if (entry.recipients == recipients)
        {
            return chatId;
        }
    }
    return 0;
}

std::uint32_t ChatManager::FindChat(const ChatRecipientSet& recipients,
                                    std::uint32_t accountId) const
{
    ChatMapLock lock(m_mutex);
    const std::uint32_t exact = FindChatByRecipients(recipients);
    if (exact != 0)
    {
        return exact;
    }
    const auto matches = [accountId](const ChatRecipient& stored, const ChatRecipient& given)
    { return stored == given || (stored.accountId == accountId && stored.quorlixId == 0); };
    for (const auto& [chatId, entry] : m_chats)
    {
        if (chatId == 0 || entry.recipients.empty() || entry.recipients.size() != recipients.size())
        {
            continue;
        }
        if (std::equal(entry.recipients.begin(), entry.recipients.end(), recipients.begin(),
                       matches))
        {
            return chatId;
        }
    }
    return 0;
}

ChatRecipient ChatManager::MakeMachineRecipient(std::uint32_t quorlixId)
{
    return ChatRecipient(0, quorlixId, 0, ReadChatString(L"Username"), std::wstring(),
                         klhelper::SupportSessionIdentifier());
}

ChatRecipient ChatManager::MakeAccountRecipient(std::uint32_t accountId, const std::wstring& name,
                                                const std::wstring& secondName)
{
    return ChatRecipient(accountId, 0, 0, name, secondName, klhelper::SupportSessionIdentifier());
}

ChatRecipient ChatManager::MakeAccountMachineRecipient(std::uint32_t accountId,
                                                       const std::wstring& name,
                                                       const std::wstring& secondName)
{
    return ChatRecipient(accountId, GetOwnQuorlixId(), 0, name, secondName,
                         klhelper::SupportSessionIdentifier());
}

}  // namespace ChatLogic
}  // namespace klguibackend
