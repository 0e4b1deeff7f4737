/*
 * Builds the log window and keeps its single button in step with whether incoming transfers run.
 * The callbacks that ask for this state and stop the transfers are shared by all controllers,
 * guarded by a mutex and copied out before use. Showing the window starts a chain of delayed
 * main-thread calls; each refreshes the button title and schedules the next while the window is
 * visible. Controllers are to be made with Create, because the button and timer callbacks need an
 * owning shared pointer and WriteToLog needs the view that BuildWindow makes.
 */
#include "datatransfer/gui/transferlog/FiletransferLogController.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/gui/transferlog/FileTransferLogLine.h"
#include "datatransfer/gui/transferlog/FileTransferLogView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"

namespace klgui
{
namespace
{
constexpr char kServerLogLabel[] = "Log";
constexpr std::int32_t kButtonUpdateMilliseconds = 500;
// A log of lines as long as a path, a few dozen of them in view.
constexpr double kLogWindowWidth = 560;
constexpr double kLogWindowHeight = 360;
constexpr double kLogMargin = 12;
// The strip along the bottom that the window's button (Stop file transfer)
// takes: the log ends above it.
constexpr double kLogButtonStrip = 48;

std::mutex& TransfersMutex()
{
    static std::mutex mutex;
    return mutex;
}

FiletransferLogController::ServerFileTransfers& Transfers()
{
    static FiletransferLogController::ServerFileTransfers transfers;
    return transfers;
}

// Returns a copy so that the callbacks run without the mutex; one that called
// SetServerFileTransfers while it was held would lock it twice.
FiletransferLogController::ServerFileTransfers InstalledTransfers()
{
    std::lock_guard<std::mutex> lock(TransfersMutex());
    return Transfers();
}

bool IsServerFileTransferRunning()
{
    const auto transfers = InstalledTransfers();
    // With no callback installed the answer is that nothing runs.
    return transfers.isRunning && transfers.isRunning();
}
}  // namespace

void FiletransferLogController::SetServerFileTransfers(ServerFileTransfers transfers)
{
    std::lock_guard<std::mutex> lock(TransfersMutex());
    Transfers() = std::move(transfers);
}

std::shared_ptr<FiletransferLogController> FiletransferLogController::Create(bool ownTimer)
{
    auto controller = std::make_shared<FiletransferLogController>(
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_SERVER_LOG")));
    // This has to follow make_shared: SetButtonTitle calls shared_from_this, which has no owner to
    // return while the constructor runs.
    controller->SetButtonTitle(klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_STOP_FT")));
    controller->BuildWindow();
    controller->AwakeFromNib();
    controller->m_ownTimer = ownTimer;
    return controller;
}

FiletransferLogController::FiletransferLogController(std::string title)
    : KLWindowController(std::move(title))
{
}

FiletransferLogController::~FiletransferLogController() = default;

void FiletransferLogController::BuildWindow()
{
    const auto& window = GetWindow();
    window->SetFrame({0, 0, kLogWindowWidth, kLogWindowHeight});
    m_log = std::make_shared<FileTransferLogView>(kServerLogLabel);
    auto scroll = std::make_shared<klplatform::ScrollAreaView>();
    scroll->AddSubview(m_log);
    // With the values above this is x 12, y 48, width 536 and height 300, which leaves a margin of
    // 12 at the top.
    scroll->SetFrame({kLogMargin, kLogButtonStrip, kLogWindowWidth - 2 * kLogMargin,
                      kLogWindowHeight - kLogButtonStrip - kLogMargin});
    scroll->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    window->GetContentView()->AddSubview(scroll);
}

void FiletransferLogController::ScheduleTick()
{
    const auto mainThread = GetMainThreadCall();
    // m_ticking marks a call that is already waiting, so repeated ShowLogWindow calls do not start
    // a second chain of ticks.
    if (!m_ownTimer || m_ticking || !mainThread)
    {
        return;
    }
    m_ticking = true;
    const std::weak_ptr<FiletransferLogController> self =
        std::static_pointer_cast<FiletransferLogController>(shared_from_this());
    mainThread->PostDelayed(
        [self]
        {
            const auto controller = self.lock();
            if (!controller)
            {
                return;
            }
            // Cleared before rescheduling, as ScheduleTick returns at once while it is set.
            controller->m_ticking = false;
            controller->OnTimerTick();
            // A hidden window needs no updates until it shows again.
            if (controller->IsVisible())
            {
                controller->ScheduleTick();
            }
        },
        kButtonUpdateMilliseconds);
}

void FiletransferLogController::SetButtonTitle(const std::string& title)
{
    // A tick passes a title every time; the buttons are replaced only when it differs.
    if (title == m_buttonTitle)
    {
        return;
    }
    m_buttonTitle = title;
    const std::weak_ptr<FiletransferLogController> self =
        std::static_pointer_cast<FiletransferLogController>(shared_from_this());
    // The action holds the controller weakly, so the button does not keep it alive and a press
    // after its end does nothing.
    GetWindow()->SetButtons({{title, "\x1b", true,
                              [self]
                              {
                                  if (const auto controller = self.lock())
                                  {
                                      controller->OnButtonStop();
                                  }
                              }}});
}

std::string FiletransferLogController::GetButtonTitle() const
{
    return m_buttonTitle;
}

void FiletransferLogController::OnTimerTick()
{
    SetButtonTitle(klhelper::WStringToUtf8(TranslateStringID(
        IsServerFileTransferRunning() ? L"IDS_FT_STOP_FT" : L"IDS_FT_CLOSETEXT")));
}

void FiletransferLogController::OnButtonStop()
{
    // The state is asked again here because the title can be a tick old: a press on the stop title
    // just after the last transfer ended closes the window.
    if (!IsServerFileTransferRunning())
    {
        Close();
        return;
    }
    const auto transfers = InstalledTransfers();
    if (transfers.stop)
    {
        transfers.stop();
    }
    else
    {
        klhelper::Log(L"FiletransferLogController: no handler stops the file transfers",
                      klhelper::LogLevelWarning);
    }
}

void FiletransferLogController::WriteToLog(const std::wstring& line)
{
    m_log->AppendLine(LogLineLabel(line));
}

void FiletransferLogController::ShowLogWindow()
{
    // A chain of ticks that ended while the window was hidden starts again here.
    ScheduleTick();
    if (IsVisible())
    {
        ShowWindow();
    }
    else
    {
        BringToFront();
    }
}

}  // namespace klgui
