/*
 * Wraps a reusable chat view in a pane that starts hidden, and ties it to one window number at a
 * time. Create makes the object, RegisterForWindow then publishes it as that window's chat view,
 * and a chat attaches by handing over a send block. Whether Send works depends on two flags kept
 * here, which UpdateSending combines after each change.
 */
#include "gui/edition/mainwindow/MainWindowChatPane.h"

#include <utility>

#include "gui/edition/mainwindow/MainWindowViews.h"
#include "gui/widgets/shared/ChatViewController.h"
#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{
namespace
{

// The chat view's distance from the pane's edges (points).
constexpr double kPaneMargin = 8;

}  // namespace

std::shared_ptr<MainWindowChatPane> MainWindowChatPane::Create(double width, double height)
{
    // Shared ownership is required: RegisterForWindow uses weak_from_this(), which yields an empty
    // pointer for an object that no shared pointer owns.
    return std::make_shared<MainWindowChatPane>(PrivateTag{}, width, height);
}

MainWindowChatPane::MainWindowChatPane(PrivateTag, double width, double height)
    : m_chatView(std::make_shared<ChatViewController>()),
      m_pane(std::make_shared<ChatPaneView>("Chat"))
{
    m_pane->SetHidden(true);
    m_pane->SetFrame({0, 0, width, height});
    const auto& chat = m_chatView->GetView();
    // A pane of 300 by 200 gives a chat view of 284 by 184 at (8, 8).
    chat->SetFrame({kPaneMargin, kPaneMargin, width - 2 * kPaneMargin, height - 2 * kPaneMargin});
    chat->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    m_pane->AddSubview(chat);
    UpdateSending();
}

MainWindowChatPane::~MainWindowChatPane()
{
    Unregister();
}

void MainWindowChatPane::RegisterForWindow(std::int64_t windowNumber)
{
    if (m_windowNumber == windowNumber)
    {
        return;
    }
    Unregister();
    RegisterBuddyChatView(windowNumber, weak_from_this());
    m_windowNumber = windowNumber;
}

void MainWindowChatPane::Unregister()
{
    if (!m_windowNumber)
    {
        return;
    }
    // Another view may have taken the number since: only this one leaves.
    // (Being destroyed, this one is found no more: the look-up drops it.)
    if (FindBuddyChatView(*m_windowNumber).get() == this)
    {
        UnregisterBuddyChatView(*m_windowNumber);
    }
    m_windowNumber.reset();
}

void MainWindowChatPane::SetSendMessageBlock(SendMessageBlock block)
{
    // Read before the move below, which leaves the block's state unspecified. An empty block
    // detaches the chat and turns sending off.
    m_hasChat = static_cast<bool>(block);
    m_chatView->SetSendMessageBlock(std::move(block));
    UpdateSending();
}

void MainWindowChatPane::PrintMessage(const std::wstring& message,
                                      const std::optional<std::wstring>& header)
{
    m_chatView->PrintMessage(message, header);
}

void MainWindowChatPane::SetSendEnabled(bool enabled)
{
    // Kept even while no chat is attached, so it takes effect once one is.
    m_sendEnabled = enabled;
    UpdateSending();
}

void MainWindowChatPane::UpdateSending()
{
    m_chatView->SetSendEnabled(m_hasChat && m_sendEnabled);
}

}  // namespace klgui
