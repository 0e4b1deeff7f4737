#include "gui/contacts/windows/ChatWindowController.h"

#include <utility>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/widgets/shared/ChatViewController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace
{

// The history above, the Message field and Send below it.
constexpr klplatform::WindowFrame kChatFrame = {0, 0, 420, 320};

}  // namespace

std::shared_ptr<ChatWindowController> ChatWindowController::Create(std::string title)
{
    auto controller = std::make_shared<ChatWindowController>(PrivateTag{}, std::move(title));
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
    : KLWindowController(std::move(title)), m_chatView(std::make_shared<ChatViewController>())
{
    const auto& window = GetWindow();
    window->SetFrame(kChatFrame);
    const auto stack = AddDialogStack(*window, 10);
    stack->AddArranged(m_chatView->GetView(), klplatform::ViewAlignment::Fill);
    // A conversation window: Return sends, as in any messenger.
    m_chatView->SetSendsOnReturn();
    window->SetInitialFirstResponder(m_chatView->GetMessageField());
    window->Center();
}

ChatWindowController::~ChatWindowController()
{
    UnregisterBuddyChatView(WindowNumber());
}

void ChatWindowController::SetSendMessageBlock(SendMessageBlock block)
{
    m_chatView->SetSendMessageBlock(std::move(block));
}

void ChatWindowController::SetSendEnabled(bool enabled)
{
    m_chatView->SetSendEnabled(enabled);
}

void ChatWindowController::PrintMessage(const std::wstring& message,
                                        const std::optional<std::wstring>& header)
{
    m_chatView->PrintMessage(message, header);
    if (!IsVisible())
    {
        ShowWindow();
    }
}

}  // namespace klgui
