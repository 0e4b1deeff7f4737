#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"

namespace klgui
{

class FileTransferLogView;

// The transfer log window of the served side: the log, which shows every
// line written and prints the last one as "Log", and one button that stops
// the running incoming file transfers ("IDS_FT_STOP_FT") or, when none runs,
// closes the window ("IDS_FT_CLOSETEXT"); every half second the button
// follows the state.
//
// Threads: made, shown, pressed and ticked on the main thread; WriteToLog
// from any thread (the view tree's lock guards the log). The ticks are delayed
// calls of the main thread that hold the controller weakly; they run while
// the window shows (so nothing of the I/O service outlives it). Always owned
// by a shared pointer.
class FiletransferLogController : public KLWindowController
{
public:
    // Whether an incoming file transfer runs and how they are all stopped;
    // the application installs them (the session managers).
    struct ServerFileTransfers
    {
        std::function<bool()> isRunning;
        std::function<void()> stop;
    };
    static void SetServerFileTransfers(ServerFileTransfers transfers);

    // `ownTimer` false: the caller ticks (OnTimerTick) instead of the
    // main thread every half second.
    static std::shared_ptr<FiletransferLogController> Create(bool ownTimer = true);
    explicit FiletransferLogController(std::string title);
    ~FiletransferLogController() override;

    void WriteToLog(const std::wstring& line);
    // Shows the window when hidden, else brings it to the front.
    void ShowLogWindow();
    void OnButtonStop();
    // The button's title follows whether a transfer runs.
    void OnTimerTick();
    std::string GetButtonTitle() const;

private:
    void BuildWindow();
    void SetButtonTitle(const std::string& title);
    void ScheduleTick();

    bool m_ownTimer = true;
    bool m_ticking = false;
    std::string m_buttonTitle;
    std::shared_ptr<FileTransferLogView> m_log;
};

}  // namespace klgui
