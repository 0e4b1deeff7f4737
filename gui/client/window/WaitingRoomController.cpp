#include "gui/client/window/WaitingRoomController.h"

#include <utility>

#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

WaitingRoomController::WaitingRoomController(std::shared_ptr<ClientWindowDelegate> delegate)
    : KLWindowController(kWindowTitle), m_delegate(std::move(delegate))
{
    UpdateContent();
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
    GetWindow()->SetLabel("Status", klhelper::WStringToUtf8(m_delegate->StatusText()));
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
