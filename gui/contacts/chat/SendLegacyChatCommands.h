#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/wire/BCommand.h"
#include "gui/contacts/chat/CallbackWrapper.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/chat/LegacyBuddyListAccessFuncs.h"

namespace klguibackend
{
namespace Detail
{
class ISender;
}

namespace ChatLogic
{

class ChatManager;

// What a chat window asks of the legacy chat: each operation reports once,
// through the wrapper it is given, 0 when the command was answered and 1
// when it could not be built, sent or was not answered in time.
class ISendLegacyChatCommandsGui
{
public:
    using Wrapper = std::shared_ptr<StandardCallbackWrapper>;
    using ChatRecipient = ChatManagerTypes::ChatRecipient;

    virtual ~ISendLegacyChatCommandsGui() = default;

    virtual void StartChat(const Wrapper& wrapper, const ChatRecipient& recipient,
                           const std::wstring& text, std::uint32_t chatId) = 0;
    virtual void SendUpgradeNotification(const Wrapper& wrapper,
                                         const ChatRecipient& recipient) = 0;
    virtual void SendChatMessage(const Wrapper& wrapper, std::uint32_t chatId,
                                 const std::wstring& text,
                                 const boost::posix_time::ptime& utcTime) = 0;
    virtual void InvitePartner(const Wrapper& wrapper, const ChatRecipient& recipient,
                               std::uint32_t chatId, const std::wstring& text) = 0;
    virtual void JoinChat(const Wrapper& wrapper, std::uint32_t chatId) = 0;
    virtual void LeaveChat(const Wrapper& wrapper, std::uint32_t chatId) = 0;
    virtual void SendFullChatList(const Wrapper& wrapper, std::uint32_t chatId) = 0;
};

// Turns a chat window's actions into legacy chat commands (type 31) and
// hands them to the window's own request sender.
//
// The sender must carry no account session values: the chat command's
// parameter 6 is its list of machine IDs, which the session stamp would
// replace with the account ID. A sender that has them is refused (logged,
// result 1) rather than let it send a command addressed to nobody.
//
// Threads: the operations run on the caller's thread (the chat window's,
// the main thread); the chat manager guards its own state. Results reach
// the wrapper from the sender's dispatcher and the wrapper moves them onto
// its own. Nothing is reported through a wrapper whose trackee is gone.
class SendLegacyChatCommands : public ISendLegacyChatCommandsGui,
                               public std::enable_shared_from_this<SendLegacyChatCommands>
{
public:
    // `manager` is the process's chat manager unless one is given.
    static std::shared_ptr<SendLegacyChatCommands> Create(
        std::weak_ptr<LegacyBuddyListAccessFuncs> access, std::shared_ptr<Detail::ISender> sender,
        std::shared_ptr<ChatManager> manager = nullptr);

    SendLegacyChatCommands(const SendLegacyChatCommands&) = delete;
    SendLegacyChatCommands& operator=(const SendLegacyChatCommands&) = delete;

    void StartChat(const Wrapper& wrapper, const ChatRecipient& recipient, const std::wstring& text,
                   std::uint32_t chatId) override;
    void SendUpgradeNotification(const Wrapper& wrapper, const ChatRecipient& recipient) override;
    void SendChatMessage(const Wrapper& wrapper, std::uint32_t chatId, const std::wstring& text,
                         const boost::posix_time::ptime& utcTime) override;
    void InvitePartner(const Wrapper& wrapper, const ChatRecipient& recipient, std::uint32_t chatId,
                       const std::wstring& text) override;
    void JoinChat(const Wrapper& wrapper, std::uint32_t chatId) override;
    void LeaveChat(const Wrapper& wrapper, std::uint32_t chatId) override;
    void SendFullChatList(const Wrapper& wrapper, std::uint32_t chatId) override;

private:
    SendLegacyChatCommands(std::weak_ptr<LegacyBuddyListAccessFuncs> access,
                           std::shared_ptr<Detail::ISender> sender,
                           std::shared_ptr<ChatManager> manager);

    bool TryGetOwnInfo(OwnAccountInfo& info) const;
    // Own account information, or an edition other than the full client.
    bool MayActForTheOwnAccount() const;
    // A join, leave or full list: mode, sub-type, sender and the chat's
    // other people.
    klhelper::BCommand MakeChatMembersCommand(std::int32_t subType, std::uint32_t chatId) const;
    void AddSenderParams(klhelper::BCommand& command, std::uint32_t chatId) const;
    void AppendChatRecipients(klhelper::BCommand& command, std::uint32_t chatId) const;
    void AddChatRecipientList(klhelper::BCommand& command, std::uint32_t chatId) const;
    void SendLegacyChatCommand(const Wrapper& wrapper, klhelper::BCommand& command) const;

    const std::weak_ptr<LegacyBuddyListAccessFuncs> m_access;
    const std::shared_ptr<Detail::ISender> m_sender;
    const std::shared_ptr<ChatManager> m_manager;
};

}  // namespace ChatLogic
}  // namespace klguibackend
