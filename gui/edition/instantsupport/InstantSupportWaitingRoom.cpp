#include "gui/edition/instantsupport/InstantSupportWaitingRoom.h"

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "gui/edition/mainwindow/MainWindowInterface.h"

namespace
{

// Window work on the main thread, inline when already there. Without the
// main-thread call (before the start-up, after the shutdown) the work runs
// here: the headless windows may be used from any thread.
void OnMainThreadOrHere(const std::function<void()>& work)
{
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(work);
        return;
    }
    work();
}

}  // namespace

InstantSupportWaitingRoomViewController::InstantSupportWaitingRoomViewController(Abort abort)
    : m_abort(abort ? std::move(abort)
                    : [] { MainWindowInterface::SharedInstance()->AbortConnection(); })
{
}

void InstantSupportWaitingRoomViewController::WindowDidClose()
{
    if (m_closing)
    {
        return;
    }
    m_closing = true;
    m_abort();
}

namespace klgui
{

std::shared_ptr<CInstantSupportInfoWindow> CInstantSupportInfoWindow::Create(
    const std::wstring& text, bool useStandardText)
{
    auto window = std::make_shared<InstantSupportWaitingRoom>(text, useStandardText);
    window->SetState(true);
    return window;
}

InstantSupportWaitingRoom::InstantSupportWaitingRoom(
    const std::wstring& text, bool useStandardText,
    InstantSupportWaitingRoomViewController::Abort abort)
    : m_content(std::make_shared<InstantSupportWaitingRoomViewController>(std::move(abort))),
      m_windowController(std::make_shared<WaitingRoomController>(m_content))
{
    m_text = text;
    m_useStandardText = useStandardText;
}

InstantSupportWaitingRoom::~InstantSupportWaitingRoom()
{
    // The program closes the window: that is no user's abort.
    OnMainThreadOrHere(
        [controller = std::move(m_windowController)]
        {
            controller->ResetDelegate();
            controller->Close();
        });
}

void InstantSupportWaitingRoom::Show(std::uint64_t /*value*/)
{
    const std::wstring text =
        StatusText(TranslateStringID(L"IDS_INSTANT_SUPPORT_WAITING_ROOM_MESSAGE"));
    OnMainThreadOrHere(
        [content = m_content, controller = m_windowController, text]
        {
            content->SetStatusText(text);
            controller->UpdateContent();
            controller->ShowWindow();
        });
}

}  // namespace klgui
