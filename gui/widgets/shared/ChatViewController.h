#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KLViewController.h"

namespace klplatform
{
class ButtonView;
class EditableFieldView;
class StackView;
}  // namespace klplatform

namespace klgui
{

class ChatTranscriptView;

// A small reusable text chat for a window to show: the history (header and
// message pieces in the two chat colours of the catalogue), the field
// "Message" and the button "Send", which hands the typed text to the
// owner's send function and clears the field. The owner prints what it
// wants in the history and switches sending on and off; the controller
// sends nothing itself.
//
// Printed form: each history piece as it arrives ("Heading: <header>",
// "Line: <message>"), "Message: <text>" and "Button Send".
//
// Threads: the main thread, all of it.
class ChatViewController : public klui::KLViewController
{
public:
    static constexpr const char* kViewName = "ChatView";
    static constexpr const char* kMessageField = "Message";
    static constexpr const char* kSendButton = "Send";
    static constexpr const char* kHeaderColour = "KLColorChatHeaderColor";
    static constexpr const char* kMessageColour = "KLColorChatMessageColor";
    // How history pieces print: a message's header and the message.
    static constexpr const char* kHeaderLabel = "Heading";
    static constexpr const char* kMessageLabel = "Line";

    using SendMessageBlock = std::function<void(const std::wstring& text)>;

    ChatViewController();
    ~ChatViewController() override;
    ChatViewController(const ChatViewController&) = delete;
    ChatViewController& operator=(const ChatViewController&) = delete;

    // May be empty: then Send does nothing.
    void SetSendMessageBlock(SendMessageBlock block);
    bool IsSendEnabled() const;
    // Off: the field and Send take nothing until it is on again.
    void SetSendEnabled(bool enabled);
    // Send is the default button of a window that holds the chat alone:
    // Return sends what the field holds.
    void SetSendsOnReturn();
    std::wstring GetMessageText() const;
    void SetMessageText(const std::wstring& text);

    // The header (when given) in the header colour, then the message and a
    // line break in the message colour; header and message share a line.
    void PrintMessage(const std::wstring& message, const std::optional<std::wstring>& header);
    // `text` at the end of the history in the colour of that catalogue name.
    void PrintText(const std::wstring& text, const std::string& colour);
    // The send action: a typed text goes to the send function and the field
    // is cleared; without text or function nothing changes.
    void SendMessage();

    std::string GetHistoryText() const;
    const std::shared_ptr<ChatTranscriptView>& GetHistoryView() const { return m_history; }
    const std::shared_ptr<klplatform::EditableFieldView>& GetMessageField() const
    {
        return m_messageField;
    }

private:
    void Append(const std::wstring& text, const std::string& colour, const char* label);

    SendMessageBlock m_sendMessageBlock;
    bool m_sendEnabled = true;
    std::shared_ptr<ChatTranscriptView> m_history;
    std::shared_ptr<klplatform::EditableFieldView> m_messageField;
    std::shared_ptr<klplatform::ButtonView> m_sendButton;
};

}  // namespace klgui
