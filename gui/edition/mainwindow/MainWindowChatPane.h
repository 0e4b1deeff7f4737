#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/contacts/windows/BuddyChatView.h"

namespace klgui
{

class ChatPaneView;
class ChatViewController;

// The chat pane of the support edition's main window: the reusable chat
// view (the history, the Message field and Send) inside the pane below the
// module's content. Registered under the main window's number, it is the
// chat view of that window, so the chat with the partner account that the
// pane starts, and a line the partner sends first, print here instead of in
// a window of their own. Sending stays off until a chat has attached to the
// pane: a Send with nobody to take the line would do nothing.
//
// Printed as the pane ("Chat: open" while shown) followed by the chat view's
// lines ("Heading: …", "Line: …", "Message: …", "Button Send").
//
// Threads: main thread. Always held by a shared pointer; the registration
// holds it weakly and ends with it.
class MainWindowChatPane : public BuddyChatView,
                           public std::enable_shared_from_this<MainWindowChatPane>
{
public:
    // A hidden pane of that size.
    static std::shared_ptr<MainWindowChatPane> Create(double width, double height);
    ~MainWindowChatPane() override;
    MainWindowChatPane(const MainWindowChatPane&) = delete;
    MainWindowChatPane& operator=(const MainWindowChatPane&) = delete;

    const std::shared_ptr<ChatPaneView>& GetView() const { return m_pane; }
    const std::shared_ptr<ChatViewController>& GetChatViewController() const { return m_chatView; }

    // Chats of that window attach to this pane from now on; a registration
    // under another number ends.
    void RegisterForWindow(std::int64_t windowNumber);
    void Unregister();
    bool IsRegistered() const { return m_windowNumber.has_value(); }

    void SetSendMessageBlock(SendMessageBlock block) override;
    void PrintMessage(const std::wstring& message,
                      const std::optional<std::wstring>& header) override;
    void SetSendEnabled(bool enabled) override;

    struct PrivateTag
    {
    };
    MainWindowChatPane(PrivateTag, double width, double height);

private:
    void UpdateSending();

    const std::shared_ptr<ChatViewController> m_chatView;
    const std::shared_ptr<ChatPaneView> m_pane;
    std::optional<std::int64_t> m_windowNumber;
    bool m_hasChat = false;
    bool m_sendEnabled = true;
};

}  // namespace klgui
