#include "gui/contacts/windows/ChatWindowController.h"

#include <utility>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/text/TextConversion.h"
#include "gui/contacts/chat/CallbackWrapper.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/windows/CaptionedTextView.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace
{

// The lines above, the Message field below them, the window's button row
// at the bottom.
constexpr klplatform::WindowFrame kChatFrame = {0, 0, 420, 320};
constexpr const char* kOwnLineColour = "KLColorApplicationSelectionColor";
constexpr const char* kPartnerLineColour = "KLColorTextColor";
constexpr const char* kNoteColour = "KLColorStausFailedColor";

}  // namespace

std::shared_ptr<ChatWindowController> ChatWindowController::Create(
    Chat chat, std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui> sending,
    std::weak_ptr<klclientbase::IDispatcher> dispatcher)
{
    auto controller = std::make_shared<ChatWindowController>(
        PrivateTag{}, std::move(chat), std::move(sending), std::move(dispatcher));
    controller->Connect();
    controller->RefreshSend();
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

ChatWindowController::ChatWindowController(
    PrivateTag, Chat chat,
    std::shared_ptr<klguibackend::ChatLogic::ISendLegacyChatCommandsGui> sending,
    std::weak_ptr<klclientbase::IDispatcher> dispatcher)
    : KLWindowController(TitleFor(chat.partner)),
      m_chat(std::move(chat)),
      m_sending(std::move(sending)),
      m_dispatcher(std::move(dispatcher))
{
    Build();
}

ChatWindowController::~ChatWindowController()
{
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
    const auto& window = GetWindow();
    window->SetButtonUnavailable(kSend, !m_sending                          ? "no chat link"
                                        : m_messageField->GetText().empty() ? "type a message first"
                                                                            : "");
}

void ChatWindowController::AddLine(const std::string& caption, const std::string& text,
                                   const char* colour)
{
    auto line = std::make_shared<CaptionedTextView>(caption, text);
    line->SetTextColour(colour);
    line->SetWraps(true);
    line->SetSelectable(true);
    m_lines->AddArranged(line, klplatform::ViewAlignment::Fill);
}

void ChatWindowController::AddReceivedLine(const std::wstring& name, const std::wstring& text)
{
    AddLine(klhelper::WStringToUtf8(name), klhelper::WStringToUtf8(text), kPartnerLineColour);
}

void ChatWindowController::AddNote(const std::string& text)
{
    AddLine(kNote, text, kNoteColour);
}

void ChatWindowController::Send()
{
    const std::string text = m_messageField->GetText();
    if (!m_sending || text.empty())
    {
        return;
    }
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    const auto wrapper = klguibackend::StandardCallbackWrapper::Create(
        [weakSelf, text](klguibackend::StandardResultCode result)
        {
            const auto self = weakSelf.lock();
            if (self && result != klguibackend::StandardResultSuccess)
            {
                static_cast<ChatWindowController&>(*self).AddNote("not delivered: " + text);
            }
        },
        m_dispatcher, weak_from_this());
    const std::wstring wide = klhelper::Utf8ToWString(text);
    if (m_chat.startsChat)
    {
        // The first line opens the chat at the partner; the chat then has
        // its people on both sides.
        m_chat.startsChat = false;
        m_sending->StartChat(wrapper, m_chat.partner, wide, m_chat.chatId);
    }
    else
    {
        m_sending->SendChatMessage(wrapper, m_chat.chatId, wide,
                                   boost::posix_time::microsec_clock::universal_time());
    }
    m_messageField->SetText("");
    AddLine(klhelper::WStringToUtf8(m_chat.ownName), text, kOwnLineColour);
    RefreshSend();
}

}  // namespace klgui
