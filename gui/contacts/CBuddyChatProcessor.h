#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/threads/ProcessWideInstance.h"
#include "gui/contacts/chat/ChatManagerTypes.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klguibackend
{
namespace Account
{
class IAccount;
}
namespace ChatLogic
{
class ChatManager;
class IpcLegacyChatCommandHandler;
class ISendLegacyChatCommandsGui;
class ReceiveLegacyChatCommands;
struct LegacyBuddyListAccessFuncs;
enum class ChatEventType : int;
namespace ChatManagerTypes
{
struct ChatRecipient;
struct sChatIDChangeParam;
struct sChatMessageParam;
struct sLeaveChatParam;
}  // namespace ChatManagerTypes
}  // namespace ChatLogic
}  // namespace klguibackend

namespace klgui
{

class ChatWindowController;

// What the chat processor uses outside itself: the application's or a
// test's.
struct ChatProcessorServices
{
    // The signed-in account: whom the chats speak for.
    std::function<std::shared_ptr<klguibackend::Account::IAccount>()> account;
    // A chat window's sending over a request sender of its own (never the
    // account's: that one stamps the account's session on every request).
    std::function<std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui>(
        std::weak_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs>)>
        makeSending;
    // The chats' book; the process's when empty.
    std::shared_ptr<klguibackend::ChatLogic::ChatManager> manager;
    // Where the chat windows' results run (the main thread's dispatcher).
    std::weak_ptr<klclientbase::IDispatcher> dispatcher;
};

// The process-wide chat processor: it receives the legacy chat commands
// (RegisterForLegacyCommandHandler), opens a chat window for a chat that
// has none when a line of it arrives, hands each line to its window once,
// and opens the chat the sign-in window asks for (OpenChatWith). The chat
// logic learns the own account (ID and name) from the account while it is
// signed in.
//
// Threads: main thread. ChatCommandReceived is called inside the
// receiver's processing, on the main thread; the handlers run there
// through MainThreadCall. The windows are kept until the chat ends or
// CloseAll.
class CBuddyChatProcessor : public klhelper::ProcessWideInstance<CBuddyChatProcessor>,
                            public std::enable_shared_from_this<CBuddyChatProcessor>
{
public:
    using ChatEventType = klguibackend::ChatLogic::ChatEventType;

    static void Create() { GetInstance(); }

    CBuddyChatProcessor();
    ~CBuddyChatProcessor();
    CBuddyChatProcessor(const CBuddyChatProcessor&) = delete;
    CBuddyChatProcessor& operator=(const CBuddyChatProcessor&) = delete;

    // Before RegisterForLegacyCommandHandler and the first chat.
    void SetServices(ChatProcessorServices services);
    // Makes the receiver of chat commands and its handler at `endpoint`,
    // posting to `dispatcher` (the process's link and the main thread's
    // dispatcher in the application), and keeps both.
    void RegisterForLegacyCommandHandler(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        std::weak_ptr<klclientbase::IDispatcher> dispatcher);

    // The receiver's event callback: the payload of events 5, 3 and 1 goes
    // to the processor's handler of that event, on the main thread; the
    // other events are not used.
    static void ChatCommandReceived(const std::weak_ptr<CBuddyChatProcessor>& processor,
                                    ChatEventType type, const void* payload);

    // The chat with that account: its window, made and shown when there is
    // none; empty when nobody is signed in.
    std::shared_ptr<ChatWindowController> OpenChatWith(std::uint32_t accountId);
    // The window of that chat; empty when none.
    std::shared_ptr<ChatWindowController> FindChatWindow(std::uint32_t chatId) const;
    // Closes every chat window and forgets the chats.
    void CloseAll(bool notify);

    // The own account as the chat logic sees it; for the chats' access
    // functions.
    std::shared_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs> GetAccess() const
    {
        return m_access;
    }

private:
    void MessageReceived(
        const klguibackend::ChatLogic::ChatManagerTypes::sChatMessageParam& message);
    void PartnerLeft(const klguibackend::ChatLogic::ChatManagerTypes::sLeaveChatParam& leave);
    void ChatIdChanged(const klguibackend::ChatLogic::ChatManagerTypes::sChatIDChangeParam& change);
    std::shared_ptr<ChatWindowController> MakeWindow(
        std::uint32_t chatId,
        const klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient& partner, bool startsChat);
    std::shared_ptr<klguibackend::ChatLogic::ChatManager> Manager() const;
    std::wstring OwnName() const;

    ChatProcessorServices m_services;
    std::shared_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs> m_access;
    std::shared_ptr<klguibackend::ChatLogic::ReceiveLegacyChatCommands> m_receiver;
    std::shared_ptr<klguibackend::ChatLogic::IpcLegacyChatCommandHandler> m_handler;
    std::map<std::uint32_t, std::shared_ptr<ChatWindowController>> m_windows;
};

}  // namespace klgui
