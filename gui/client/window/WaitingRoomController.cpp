#include "gui/client/window/WaitingRoomController.h"

#include <algorithm>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "app/ui/TextOperations.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

RemoteControlWaitingRoomViewController::RemoteControlWaitingRoomViewController(
    std::function<bool()> shouldCloseWindow, std::function<void()> windowDidClose)
    : m_shouldCloseWindow(std::move(shouldCloseWindow)), m_windowDidClose(std::move(windowDidClose))
{
}

bool RemoteControlWaitingRoomViewController::ShouldCloseWindow()
{
    return m_shouldCloseWindow ? m_shouldCloseWindow() : true;
}

void RemoteControlWaitingRoomViewController::WindowDidClose()
{
    if (m_windowDidClose)
    {
        m_windowDidClose();
    }
}

void RemoteControlWaitingRoomViewController::SetConnectingTo(const std::wstring& partnerName)
{
    std::wstring text = TranslateStringID(L"IDS_CONNECTING_TO");
    const std::wstring placeholder = L"%1%";
    const auto at = text.find(placeholder);
    if (at != std::wstring::npos)
    {
        text.replace(at, placeholder.size(), partnerName);
    }
    m_statusText = text;
}

WaitingRoomController::WaitingRoomController(std::shared_ptr<ClientWindowDelegate> delegate)
    : KLWindowController(kWindowTitle), m_delegate(std::move(delegate))
{
    BuildViews();
    UpdateContent();
}

void WaitingRoomController::BuildViews()
{
    constexpr double kMargin = 40;
    constexpr double kSpinnerSize = 32;
    const auto& window = GetWindow();
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = std::max(frame.width, MinimumSize().width);
    frame.height = std::max(frame.height, MinimumSize().height);
    window->SetFrame(frame);
    auto spinner = std::make_shared<klplatform::ProgressView>();
    spinner->SetFrameSize(kSpinnerSize, kSpinnerSize);
    m_status =
        std::make_shared<klplatform::TextView>("Status", "", klplatform::TextStyle::Headline);
    m_status->SetAlignment(klplatform::ViewAlignment::Centre);
    m_status->SetWraps(true);
    m_progress =
        std::make_shared<klplatform::TextView>("Progress", "", klplatform::TextStyle::Caption);
    m_progress->SetAlignment(klplatform::ViewAlignment::Centre);
    // Until the delegate has a progress to tell.
    m_progress->SetHidden(true);
    auto column = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 12);
    column->AddArranged(spinner, klplatform::ViewAlignment::Centre);
    column->AddArranged(m_status, klplatform::ViewAlignment::Fill);
    column->AddArranged(m_progress, klplatform::ViewAlignment::Fill);
    column->SetFrame({kMargin, kMargin, frame.width - 2 * kMargin, frame.height - 2 * kMargin});
    column->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    window->GetContentView()->AddSubview(column);
}

void WaitingRoomController::SetWaitingRoomContentViewController(
    std::shared_ptr<ClientWindowDelegate> content)
{
    m_delegate = std::move(content);
    UpdateContent();
}

void WaitingRoomController::UpdateContent()
{
    if (!m_delegate)
    {
        return;
    }
    if (const auto title = m_delegate->Title())
    {
        GetWindow()->SetTitle(klhelper::WStringToUtf8(*title));
    }
    m_status->SetText(klhelper::WStringToUtf8(m_delegate->StatusText()));
    if (const auto progress = m_delegate->ProgressText())
    {
        m_progress->SetText(klhelper::WStringToUtf8(*progress));
        m_progress->SetHidden(false);
    }
}

void WaitingRoomController::UpdateFrameForSiblingFrame(const klplatform::WindowFrame& sibling)
{
    if (sibling.width <= 0 || sibling.height <= 0)
    {
        return;
    }
    const klplatform::WindowFrame minimum = MinimumSize();
    if (sibling.width >= minimum.width && sibling.height >= minimum.height)
    {
        GetWindow()->SetFrame(sibling);
        return;
    }
    // The minimum size at the sibling's left edge, top edges level.
    klplatform::WindowFrame frame{sibling.x, sibling.y + sibling.height - minimum.height,
                                  minimum.width, minimum.height};
    if (frame.y < 0)
    {
        const klplatform::WindowFrame screen = klplatform::MainScreenFrame();
        frame.x = screen.x + (screen.width - frame.width) / 2;
        frame.y = screen.y + (screen.height - frame.height) / 2;
    }
    GetWindow()->SetFrame(frame);
}

void WaitingRoomController::OnHyperlinkWeb()
{
    klui::OpenAsURL(TranslateStringID(L"IDS_HOMEPAGE_LINK"));
}

void WaitingRoomController::ResetDelegate()
{
    m_delegate.reset();
}

void WaitingRoomController::CloseButtonPressed()
{
    const auto delegate = m_delegate;
    if (delegate && !delegate->ShouldCloseWindow())
    {
        return;
    }
    Close();
    if (delegate)
    {
        delegate->WindowDidClose();
    }
}

}  // namespace klgui
