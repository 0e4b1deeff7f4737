#include "gui/widgets/shared/ChatViewController.h"

#include <utility>

#include "core/text/TextConversion.h"
#include "gui/widgets/shared/ChatTranscriptView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

ChatViewController::ChatViewController()
    : m_history(std::make_shared<ChatTranscriptView>()),
      m_messageField(std::make_shared<klplatform::EditableFieldView>(kMessageField)),
      m_sendButton(std::make_shared<klplatform::ButtonView>(kSendButton))
{
    auto view =
        std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6, kViewName);
    view->AddArranged(m_history, klplatform::ViewAlignment::Fill);
    auto inputRow = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    m_messageField->SetPlaceholder(kMessageField);
    inputRow->AddArranged(m_messageField, klplatform::ViewAlignment::Fill);
    inputRow->AddArranged(m_sendButton);
    view->AddArranged(inputRow, klplatform::ViewAlignment::Fill);
    // The button acts through the controller while it lives; the views
    // may outlive it in a window that still shows them.
    m_sendButton->SetAction([this] { SendMessage(); });
    SetView(std::move(view));
}

ChatViewController::~ChatViewController()
{
    m_sendButton->SetAction(nullptr);
}

void ChatViewController::SetSendsOnReturn()
{
    m_sendButton->SetKeyEquivalent("\r");
}

void ChatViewController::SetSendMessageBlock(SendMessageBlock block)
{
    m_sendMessageBlock = std::move(block);
}

bool ChatViewController::IsSendEnabled() const
{
    return m_sendEnabled;
}

void ChatViewController::SetSendEnabled(bool enabled)
{
    m_sendEnabled = enabled;
    m_messageField->SetEnabled(enabled);
    m_sendButton->SetEnabled(enabled);
}

std::wstring ChatViewController::GetMessageText() const
{
    return klhelper::Utf8ToWString(m_messageField->GetText());
}

void ChatViewController::SetMessageText(const std::wstring& text)
{
    m_messageField->SetText(klhelper::WStringToUtf8(text));
}

void ChatViewController::PrintMessage(const std::wstring& message,
                                      const std::optional<std::wstring>& header)
{
    if (header)
    {
        Append(*header, kHeaderColour, kHeaderLabel);
    }
    Append(message + L"\n", kMessageColour, kMessageLabel);
}

void ChatViewController::PrintText(const std::wstring& text, const std::string& colour)
{
    Append(text, colour, kMessageLabel);
}

void ChatViewController::Append(const std::wstring& text, const std::string& colour,
                                const char* label)
{
    m_history->Append(klhelper::WStringToUtf8(text), colour, label);
}

void ChatViewController::SendMessage()
{
    const std::wstring text = GetMessageText();
    if (text.empty() || !m_sendMessageBlock)
    {
        return;
    }
    // The field is cleared first: the send function may print the line,
    // and a second press meanwhile must not send it twice.
    m_messageField->SetText("");
    m_sendMessageBlock(text);
}

std::string ChatViewController::GetHistoryText() const
{
    return m_history->GetText();
}

}  // namespace klgui
