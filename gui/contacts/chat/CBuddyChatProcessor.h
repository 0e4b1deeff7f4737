#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/ProcessWideInstance.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klshared
{
class IMessageBox;
}

namespace klbuddytypes
{
struct BuddyResponse;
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
struct sChatIDChangeParam;
struct sChatMessageParam;
struct sLeaveChatParam;
}  // namespace ChatManagerTypes
}  // namespace ChatLogic
}  // namespace klguibackend

namespace klgui
{

class CBListRoot;
class ChatWindowController;
class IBuddyChatWindow;

// What the chat processor uses outside itself: the application's or a
// test's. Empty members have the defaults named.
struct ChatProcessorServices
{
    // The signed-in account: whom the chats speak for.
    std::function<std::shared_ptr<klguibackend::Account::IAccount>()> account;
    // A chat's sending over a request sender of its own (never the
    // account's: that one stamps the account's session on every request).
    std::function<std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui>(
        std::weak_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs>)>
        makeSending;
    // The chats' book; the process's when empty.
    std::shared_ptr<klguibackend::ChatLogic::ChatManager> manager;
    // Where the chats' results run (the main thread's dispatcher).
    std::weak_ptr<klclientbase::IDispatcher> dispatcher;
    // Whether the main window's logic exists (GetMainWindow by default) and
    // the number of its window (0 by default).
    std::function<bool()> mainWindowExists;
    std::function<std::int64_t()> mainWindowHandle;
    // The contact list (CBListRoot::GetInstance by default).
    std::function<std::shared_ptr<CBListRoot>()> contactList;
    // The message box that reports a failed chat message (a CMessageBoxImpl
    // with one OK button by default), not yet shown.
    std::function<std::shared_ptr<klshared::IMessageBox>(const std::wstring& title,
                                                         const std::wstring& text)>
        makeErrorBox;
};

// The process-wide router of chats with contacts: it holds the open chats
// (IBuddyChatWindow, in creation order), hands each received line, leave
// and change of chat number to its chat, opening a chat for a line of an
// unknown one, refreshes the chats when the contact list changes, reports a
// failed chat message that no chat claims in one message box at a time,
// and starts chats on request (the support edition's main window, the
// sign-in window's "Chat").
//
// A chat prints into the chat view of the window it is attached to: the
// main window's when it has one, else a chat window of its own
// (ChatWindowController) that the processor opens for it.
//
// Threads: ChatCommandReceived and BuddyCommandReceived may come on any
// thread; lines, leaves, number changes and responses are handled on the
// main thread, the caller waiting (MainThreadCall; inline without one).
// Refreshes for contact-list changes run on the calling thread. One
// recursive lock guards the chats and the error box; a chat found under it
// is used after it is released. Nothing calls back after the processor is
// gone (the callbacks hold it weakly).
class CBuddyChatProcessor : public klhelper::ProcessWideInstance<CBuddyChatProcessor>,
                            public std::enable_shared_from_this<CBuddyChatProcessor>
{
public:
    using ChatEventType = klguibackend::ChatLogic::ChatEventType;
    using ChatRecipient = klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient;

    static void Create() { GetInstance(); }

    CBuddyChatProcessor();
    ~CBuddyChatProcessor();
    CBuddyChatProcessor(const CBuddyChatProcessor&) = delete;
    CBuddyChatProcessor& operator=(const CBuddyChatProcessor&) = delete;

    // Before RegisterForLegacyCommandHandler and the first chat; connects to
    // the contact list's event signal.
    void SetServices(ChatProcessorServices services);
    // Makes the receiver of chat commands and its handler at `endpoint`,
    // posting to `dispatcher` (the process's link and the main thread's
    // dispatcher in the application), and keeps both.
    void RegisterForLegacyCommandHandler(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint,
        std::weak_ptr<klclientbase::IDispatcher> dispatcher);

    // The receiver's event callback: messages (1), leaves (3) and changed
    // chat numbers (5) go to their chat on the main thread; other events are
    // not used.
    static void ChatCommandReceived(const std::weak_ptr<CBuddyChatProcessor>& processor,
                                    ChatEventType type, const void* payload);
    // The contact list's event signal: its changes refresh the chats, its
    // server responses (event 6) may report a failed chat message.
    static void BuddyCommandReceived(const std::weak_ptr<CBuddyChatProcessor>& processor,
                                     CBuddyClientReceive::eCmd kind, const BuddyEventPayload& data);

    // Opens the chat with one partner in the window of that number, or
    // reuses the chat of the two that exists; `activate` brings it forward.
    // The chat; empty without a contact list.
    std::shared_ptr<IBuddyChatWindow> StartChat(const ChatRecipient& partner,
                                                std::int64_t windowHandle, bool activate);
    // The sign-in window's "Chat": the chat with that account in a chat
    // window of its own, made when there is none; empty when nobody is
    // signed in.
    std::shared_ptr<ChatWindowController> OpenChatWith(std::uint32_t accountId);
    // Keeps only the chats whose own side is a machine without an account
    // when `keepComputerChats`; else releases all.
    void CloseAllChats(bool keepComputerChats);

    // Looks the recipient's name up in the contact list while signed in.
    void UpdateRecipientsDisplayName(ChatRecipient& recipient) const;

    // The chat of that number; empty when none.
    std::shared_ptr<IBuddyChatWindow> FindChatWindow(std::uint32_t chatId) const;
    std::vector<std::shared_ptr<IBuddyChatWindow>> GetChatWindows() const;
    // The chat window (its own window) that prints that chat; empty when the
    // chat prints elsewhere or there is none.
    std::shared_ptr<ChatWindowController> FindChatWindowController(std::uint32_t chatId) const;
    // The box of the last failed chat message; empty before the first.
    std::shared_ptr<klshared::IMessageBox> GetErrorBox() const;

    // The own account as the chat logic sees it; for the chats' access
    // functions.
    std::shared_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs> GetAccess() const
    {
        return m_access;
    }

private:
    void OnChatMessage(klguibackend::ChatLogic::ChatManagerTypes::sChatMessageParam message);
    void OnLeaveChat(const klguibackend::ChatLogic::ChatManagerTypes::sLeaveChatParam& leave);
    void OnChatIDChanged(
        const klguibackend::ChatLogic::ChatManagerTypes::sChatIDChangeParam& change);
    void OnBuddyResponse(const klbuddytypes::BuddyResponse& response);
    void HandleMessageResponse(std::uint32_t requestNumber, std::uint32_t resultCode,
                               std::uint32_t errorIndex, const std::wstring& errorText);
    void RefreshAllWindows();
    // A chat for that number printing into the window of that handle; a
    // window without a chat view gets a chat window of its own named after
    // `partner`.
    std::shared_ptr<IBuddyChatWindow> CreateChatWindow(std::uint32_t chatId,
                                                       std::int64_t windowHandle,
                                                       const ChatRecipient& partner);
    bool MainWindowExists() const;
    std::int64_t MainWindowHandle() const;
    std::shared_ptr<CBListRoot> ContactList() const;
    bool IsSignedIn() const;
    std::shared_ptr<klguibackend::ChatLogic::ChatManager> Manager() const;

    std::unique_ptr<boost::signals2::scoped_connection> m_buddyCommands;
    std::vector<std::shared_ptr<IBuddyChatWindow>> m_windows;
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<klshared::IMessageBox> m_errorBox;
    ChatProcessorServices m_services;
    std::shared_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs> m_access;
    std::shared_ptr<klguibackend::ChatLogic::IpcLegacyChatCommandHandler> m_handler;
    std::shared_ptr<klguibackend::ChatLogic::ReceiveLegacyChatCommands> m_receiver;
};

// The processor's bridge for the support edition's main window. Main
// thread; does nothing while there is no processor.
class BuddyChatProcessorInterface
{
public:
    // The chat with the customised module's partner account
    // ("CM_PartnerAccountID") in the window of that number.
    static void StartCustomModuleChatWithWindowNumber(int windowNumber);
    static void CloseAllChats(bool keepComputerChats);
};

}  // namespace klgui
