#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/windows/BuddyChatView.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"

namespace klplatform
{
class EditableFieldView;
class StackView;
}  // namespace klplatform

namespace klgui
{

// A window of its own for one chat with contacts: the history, the Message
// field and "Send". It is the chat view of its window (registered under
// its number while it lives), so a chat attaches to it as to the main
// window's chat pane; the chat holds it, and it closes when the chat ends.
//
// A line of the history opens with its header when it has one; it prints
// as "<header>: <text>" (the header without its closing colon), a line
// without header as "Line: <text>". Send is unavailable with its reason
// while the field is empty, while no chat takes the typed lines or while
// sending is switched off.
//
// Threads: main thread. Always owned by a shared pointer.
class ChatWindowController : public KLWindowController, public BuddyChatView
{
public:
    using ChatRecipient = klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient;

    static constexpr const char* kMessage = "Message";
    static constexpr const char* kSend = "Send";
    // The printed name of a history line without header.
    static constexpr const char* kLine = "Line";

    // Made, registered and shown.
    static std::shared_ptr<ChatWindowController> Create(std::string title);
    // "Chat with <partner>": the partner's name, else its account ID.
    static std::string TitleFor(const ChatRecipient& partner);

    struct PrivateTag
    {
    };
    ChatWindowController(PrivateTag, std::string title);
    ~ChatWindowController() override;

    void SetSendMessageBlock(SendMessageBlock block) override;
    // Also brings a closed window back: a line arrived for it.
    void PrintMessage(const std::wstring& message,
                      const std::optional<std::wstring>& header) override;
    void SetSendEnabled(bool enabled) override;

private:
    void Build();
    void Connect();
    void Send();
    void RefreshSend();

    SendMessageBlock m_block;
    bool m_sendEnabled = true;
    std::shared_ptr<klplatform::StackView> m_lines;
    std::shared_ptr<klplatform::EditableFieldView> m_messageField;
};

}  // namespace klgui
