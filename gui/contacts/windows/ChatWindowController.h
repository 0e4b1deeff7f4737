#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"

namespace klclientbase
{
class IDispatcher;
}

namespace klplatform
{
class EditableFieldView;
class StackView;
}  // namespace klplatform

namespace klguibackend
{
namespace ChatLogic
{
class ISendLegacyChatCommandsGui;
}
}  // namespace klguibackend

namespace klgui
{

// The window of one chat: a line "<name>: <text>" per chat line, the own
// lines under the own name, the Message field and "Send".
//
// A window that starts the chat (the sign-in window's "Chat") sends its
// first line as the chat's start, to the partner; every later line, and
// every line of a chat the partner started, goes to the chat's people. Each
// send reports once through a result wrapper that tracks the window: a line
// that could not be delivered gets a line saying so; nothing arrives once
// the window is gone.
//
// Threads: made, acted on and closed on the main thread, where the results
// arrive (the dispatcher). Always owned by a shared pointer (the chat
// processor keeps it while the chat lasts).
class ChatWindowController : public KLWindowController
{
public:
    using ChatRecipient = klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient;

    static constexpr const char* kMessage = "Message";
    static constexpr const char* kSend = "Send";
    // The caption of the lines the window itself adds.
    static constexpr const char* kNote = "Note";

    struct Chat
    {
        std::uint32_t chatId = 0;
        ChatRecipient partner;
        std::wstring ownName;
        // This window starts the chat with its first line.
        bool startsChat = false;
    };

    static std::shared_ptr<ChatWindowController> Create(
        Chat chat, std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui> sending,
        std::weak_ptr<klclientbase::IDispatcher> dispatcher);
    // "Chat with <partner>": the partner's name, else its account ID.
    static std::string TitleFor(const ChatRecipient& partner);

    struct PrivateTag
    {
    };
    ChatWindowController(
        PrivateTag, Chat chat,
        std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui> sending,
        std::weak_ptr<klclientbase::IDispatcher> dispatcher);
    ~ChatWindowController() override;

    std::uint32_t GetChatId() const { return m_chat.chatId; }
    // The partner's side renamed the chat.
    void SetChatId(std::uint32_t chatId) { m_chat.chatId = chatId; }
    // A line of the chat as it arrived.
    void AddReceivedLine(const std::wstring& name, const std::wstring& text);
    // The line the window itself says ("<name> left the chat").
    void AddNote(const std::string& text);

private:
    void Build();
    void Connect();
    void Send();
    void RefreshSend();
    void AddLine(const std::string& caption, const std::string& text, const char* colour);

    Chat m_chat;
    const std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui> m_sending;
    const std::weak_ptr<klclientbase::IDispatcher> m_dispatcher;
    std::shared_ptr<klplatform::StackView> m_lines;
    std::shared_ptr<klplatform::EditableFieldView> m_messageField;
};

}  // namespace klgui
