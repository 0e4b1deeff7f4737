#include "gui/contacts/windows/ChatWindowController.h"

#include <utility>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

// The lines above, the Message field below them, the window's button row
// at the bottom.
constexpr klplatform::WindowFrame kChatFrame = {0, 0, 420, 320};
constexpr const char* kHeaderColour = "KLColorApplicationSelectionColor";
constexpr const char* kMessageColour = "KLColorTextColor";

// The header as its line's printed name: without the closing colon and
// blanks that separate it from the text on a desktop.
std::string PrintedHeader(const std::string& header)
{
    const std::size_t end = header.find_last_not_of(": ");
    return end == std::string::npos ? header : header.substr(0, end + 1);
}

}  // namespace

std::shared_ptr<ChatWindowController> ChatWindowController::Create(std::string title)
{
    auto controller = std::make_shared<ChatWindowController>(PrivateTag{}, std::move(title));
    controller->Connect();
    controller->RefreshSend();
    RegisterBuddyChatView(controller->WindowNumber(),
                          std::static_pointer_cast<BuddyChatView>(controller));
    controller->ShowWindow();
    return controller;
}

std::string ChatWindowController::TitleFor(const ChatRecipient& partner)
{
    const std::wstring name = partner.GetDisplayName(false);
    if (!name.empty())
    {
        return "Chat with " + klhelper::WStringToUtf8(name);
    }
    return "Chat with " + std::to_string(partner.accountId);
}

ChatWindowController::ChatWindowController(PrivateTag, std::string title)
    : KLWindowController(std::move(title))
{
    Build();
}

ChatWindowController::~ChatWindowController()
{
    UnregisterBuddyChatView(WindowNumber());
    m_messageField->SetEditHandler(nullptr);
}

void ChatWindowController::Build()
{
    const auto& window = GetWindow();
    window->SetFrame(kChatFrame);
    const auto stack = AddDialogStack(*window, 10);
    m_lines = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4);
    stack->AddArranged(m_lines, klplatform::ViewAlignment::Fill);
    m_messageField = std::make_shared<klplatform::EditableFieldView>(kMessage);
    m_messageField->SetPlaceholder(kMessage);
    stack->AddArranged(m_messageField, klplatform::ViewAlignment::Fill);
    window->SetInitialFirstResponder(m_messageField);
    window->Center();
}

void ChatWindowController::Connect()
{
    // Typing decides whether Send can act.
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    m_messageField->SetEditHandler(
        [weakSelf](const std::string&)
        {
            if (const auto self = weakSelf.lock())
            {
                static_cast<ChatWindowController&>(*self).RefreshSend();
            }
        });
    GetWindow()->SetButtons({{kSend, "\r", true,
                              [weakSelf]
                              {
                                  if (const auto self = weakSelf.lock())
                                  {
                                      static_cast<ChatWindowController&>(*self).Send();
                                  }
                              }}});
}

void ChatWindowController::RefreshSend()
{
    GetWindow()->SetButtonUnavailable(kSend, !m_block                            ? "no chat"
                                             : !m_sendEnabled                    ? "sending is off"
                                             : m_messageField->GetText().empty() ? "type a message "
                                                                                   "first"
                                                                                 : "");
}

void ChatWindowController::SetSendMessageBlock(SendMessageBlock block)
{
    m_block = std::move(block);
    RefreshSend();
}

void ChatWindowController::SetSendEnabled(bool enabled)
{
    m_sendEnabled = enabled;
    RefreshSend();
}

void ChatWindowController::PrintMessage(const std::wstring& message,
                                        const std::optional<std::wstring>& header)
{
    // One row: the header in its colour, then the text in the message's; the
    // row prints under the header's name, or as a plain line.
    auto row = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 0);
    std::string name = kLine;
    if (header)
    {
        const std::string text = klhelper::WStringToUtf8(*header);
        name = PrintedHeader(text);
        auto caption = std::make_shared<klplatform::TextView>("", text);
        caption->SetTextColour(kHeaderColour);
        caption->SetSelectable(true);
        row->AddArranged(caption, klplatform::ViewAlignment::Leading);
    }
    auto line = std::make_shared<klplatform::TextView>(name, klhelper::WStringToUtf8(message));
    line->SetTextColour(kMessageColour);
    line->SetWraps(true);
    line->SetSelectable(true);
    row->AddArranged(line, klplatform::ViewAlignment::Fill);
    m_lines->AddArranged(row, klplatform::ViewAlignment::Fill);
    if (!IsVisible())
    {
        ShowWindow();
    }
}

void ChatWindowController::Send()
{
    const std::string text = m_messageField->GetText();
    if (!m_block || !m_sendEnabled || text.empty())
    {
        return;
    }
    // The field empties at once; the line itself shows once the chat has
    // sent it.
    m_messageField->SetText("");
    RefreshSend();
    const SendMessageBlock block = m_block;
    block(klhelper::Utf8ToWString(text));
}

}  // namespace klgui
