#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "gui/contacts/chat/ChatManagerTypes.h"

namespace klguibackend
{
namespace ChatLogic
{

// The one registry of legacy chats of the process: per 32-bit chat id the
// people taking part and the local participant's own entry in that chat.
// The chat senders read recipients from it, the receiving side adds,
// removes and renames chats, the chat windows look chats up and name
// people with it.
//
// Threads: any. One recursive mutex is held for the whole of each
// operation (FindChat calls FindChatByRecipients under it); results are
// copies taken under it, never references into the map. Nothing calls
// back. Chats never expire on their own.
class ChatManager
{
public:
    using ChatRecipient = ChatManagerTypes::ChatRecipient;
    using ChatRecipientSet = ChatManagerTypes::ChatRecipientSet;

    // The process-wide manager, made on first use and kept until the
    // process ends. Tests may also make managers of their own.
    static std::shared_ptr<ChatManager> GetInstance();

    ChatManager() = default;
    virtual ~ChatManager() = default;
    ChatManager(const ChatManager&) = delete;
    ChatManager& operator=(const ChatManager&) = delete;

    // Operations marked "creates" leave an empty chat (no members, default
    // own recipient) behind for an unknown id.

    // Creates; the set replaces the chat's members (its own recipient is
    // kept). Chat id 0 is replaced by a random id in [1, 4294967295]; the id
    // used is returned.
    std::uint32_t AddChat(const ChatRecipientSet& recipients, std::uint32_t chatId);
    bool HasChat(std::uint32_t chatId) const;
    bool IsUnknownChat(std::uint32_t chatId) const;
    void RemoveChat(std::uint32_t chatId);
    // Moves members and own recipient of the old id (empty when unknown) to
    // the new id, replacing what it had, and erases the old id.
    void ChangeChatId(std::uint32_t oldChatId, std::uint32_t newChatId);
    // Creates; an equal member already present is kept unchanged.
    void AddRecipient(std::uint32_t chatId, const ChatRecipient& recipient);
    // Known chats only.
    void RemoveRecipient(std::uint32_t chatId, const ChatRecipient& recipient);
    bool HasRecipient(std::uint32_t chatId, const ChatRecipient& recipient) const;
    // Known chats only: replaces an equal member, and the own recipient when
    // it equals, by the given one (new names and other data).
    void UpdateRecipient(std::uint32_t chatId, const ChatRecipient& recipient);
    // Create.
    ChatRecipientSet GetRecipients(std::uint32_t chatId);
    std::list<ChatRecipient> GetRecipientList(std::uint32_t chatId);
    // The default recipient for an unknown chat (nothing is created). In the
    // unattended and single-purpose support editions an empty own name is
    // first filled from "Meeting_UserName" and kept.
    ChatRecipient GetOwnRecipient(std::uint32_t chatId);
    // Creates.
    void SetOwnRecipient(std::uint32_t chatId, const ChatRecipient& recipient);
    // The lowest chat id whose members equal the set (two empty sets are
    // equal), or 0.
    std::uint32_t FindChatByRecipients(const ChatRecipientSet& recipients) const;
    // FindChatByRecipients, else the lowest non-zero id of a non-empty chat
    // of the same size whose members match pairwise in set order, a member
    // with `accountId` and no machine ID matching any given member; else 0.
    std::uint32_t FindChat(const ChatRecipientSet& recipients, std::uint32_t accountId) const;

    // Recipients as this machine builds them.
    // Account 0, the machine ID, named after the setting "Username".
    static ChatRecipient MakeMachineRecipient(std::uint32_t quorlixId);
    static ChatRecipient MakeAccountRecipient(std::uint32_t accountId, const std::wstring& name,
                                              const std::wstring& secondName);
    // The account on this machine (GetOwnQuorlixId).
    static ChatRecipient MakeAccountMachineRecipient(std::uint32_t accountId,
                                                     const std::wstring& name,
                                                     const std::wstring& secondName);

private:
    struct ChatEntry
    {
        ChatRecipientSet recipients;
        ChatRecipient own;
    };

    mutable std::recursive_mutex m_mutex;
    std::map<std::uint32_t, ChatEntry> m_chats;
};

}  // namespace ChatLogic
}  // namespace klguibackend
