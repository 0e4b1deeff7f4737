#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/windows/BuddyChatView.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"

namespace klgui
{

class ChatViewController;

// A window of its own for one chat with contacts, showing the reusable
// chat view (ChatViewController: the history, the Message field and
// "Send"). It is the chat view of its window (registered under its number
// while it lives), so a chat attaches to it as to the main window's chat
// pane; the chat holds it, and it closes when the chat ends. Printed as the
// chat view prints ("Heading: <header>", "Line: <text>", the field and the
// button).
//
// Threads: main thread. Always owned by a shared pointer.
class ChatWindowController : public KLWindowController, public BuddyChatView
{
public:
    using ChatRecipient = klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient;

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

    const std::shared_ptr<ChatViewController>& GetChatView() const { return m_chatView; }

private:
    const std::shared_ptr<ChatViewController> m_chatView;
};

}  // namespace klgui
