#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "core/wire/BCommand.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/chat/LegacyBuddyListAccessFuncs.h"

namespace klguibackend
{
namespace ChatLogic
{

class ChatManager;
class LegacyChatCommandData;

// Decodes received legacy chat commands, keeps the chat manager's chats in
// step with them and tells its owner what happened through one event
// callback (the payload as ChatEventType names it; valid for the call).
//
// Threads: ProcessCommand runs on the main thread, one command after the
// other in arrival order (the IPC handler posts them there); it keeps no
// state between commands. The callback runs inside ProcessCommand and may
// release the receiver.
class ReceiveLegacyChatCommands : public std::enable_shared_from_this<ReceiveLegacyChatCommands>
{
public:
    using ChatRecipient = ChatManagerTypes::ChatRecipient;
    using ChatRecipientSet = ChatManagerTypes::ChatRecipientSet;
    using EventCallback = std::function<void(const ChatEventType&, const void*)>;

    // `manager` is the process's chat manager unless one is given.
    static std::shared_ptr<ReceiveLegacyChatCommands> Create(
        std::weak_ptr<LegacyBuddyListAccessFuncs> access, EventCallback callback,
        std::shared_ptr<ChatManager> manager = nullptr);

    ReceiveLegacyChatCommands(const ReceiveLegacyChatCommands&) = delete;
    ReceiveLegacyChatCommands& operator=(const ReceiveLegacyChatCommands&) = delete;

    // One received command. A command that does not decode, an upgrade
    // notification and a malformed recipient vector are dropped (the last
    // with a level-400 line); nothing else is reported for them.
    void ProcessCommand(const klhelper::BCommand& command);

    // ProcessCommand of the receiver while it lives.
    static void Forward(const std::weak_ptr<ReceiveLegacyChatCommands>& receiver,
                        const klhelper::BCommand& command);

private:
    ReceiveLegacyChatCommands(std::weak_ptr<LegacyBuddyListAccessFuncs> access,
                              EventCallback callback, std::shared_ptr<ChatManager> manager);

    void ProcessDecoded(const klhelper::BCommand& command);
    void UpdateChat(std::uint32_t chatId, const ChatRecipientSet& recipients, ChatRecipient own);
    void HandleMessage(const LegacyChatCommandData& data, const ChatRecipient& sender);
    void HandleInvite(const LegacyChatCommandData& data, const ChatRecipient& sender);
    void HandleJoin(const LegacyChatCommandData& data, const ChatRecipient& sender);
    void FullList(const std::list<ChatRecipient>& listed, std::uint32_t chatId);
    void HandleLeave(std::uint32_t chatId, const ChatRecipient& sender);
    void Raise(ChatEventType type, const void* payload) const;

    const std::weak_ptr<LegacyBuddyListAccessFuncs> m_access;
    const EventCallback m_callback;
    const std::shared_ptr<ChatManager> m_manager;
};

}  // namespace ChatLogic
}  // namespace klguibackend
