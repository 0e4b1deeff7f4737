// The notices the partner's situation puts over a tab's window: its screen
// cannot be captured, or its screen sharing is hidden.
#include <utility>

#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace
{

std::shared_ptr<CMessageBoxImpl> MakeNoticeBox(const wchar_t* textId)
{
    auto box = CMessageBoxImpl::FromIds(L"IDS_SCREEN_NOT_SHOWN_CAPTION", textId, 0, 0, 0, 0, 0,
                                        klshared::IMessageBox::kNoAnswer);
    box->SetButton1ID(L"IDS_OK", nullptr);
    return box;
}

}  // namespace

bool ClientTab::SetPanelNotice(int kind, bool on)
{
    const auto panel = GetRemoteDesktopPanel();
    if (!panel)
    {
        return false;
    }
    panel->ShowNotice(kind, on);
    return true;
}

void ClientTab::ShowCannotGrabScreenMessage()
{
    auto box = MakeNoticeBox(L"IDS_CANNOTGRABSCREEN");
    std::shared_ptr<CMessageBoxImpl> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::exchange(m_cannotGrabBox, box);
    }
    // The replaced box closes as it goes, outside the lock.
    previous.reset();
    box->ShowAsSheet(GetWindowNumber());
}

void ClientTab::HideCannotGrabScreenMessage()
{
    std::shared_ptr<CMessageBoxImpl> box;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        box = std::move(m_cannotGrabBox);
    }
}

void ClientTab::ShowScreenSharingHiddenMessage()
{
    auto box = MakeNoticeBox(L"IDS_SCREEN_SHARING_SDK_HIDDEN");
    std::shared_ptr<CMessageBoxImpl> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::exchange(m_sharingHiddenBox, box);
    }
    previous.reset();
    box->ShowAsSheet(GetWindowNumber());
}

void ClientTab::HideScreenSharingHiddenMessage()
{
    std::shared_ptr<CMessageBoxImpl> box;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        box = std::move(m_sharingHiddenBox);
    }
}

}  // namespace klgui
