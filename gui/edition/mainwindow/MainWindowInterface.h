#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"
#include "app/events/NotificationCenter.h"

namespace klshared
{
class CConnectParam;
}

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{
class GuiTimer;
class GuiTimerSource;
class MainWindowControllerBase;
}  // namespace klgui

// The one door through which the interface's windows, menus and entry
// points reach the main-window logic (klgui::CMainWindow) and through it the
// outgoing connections. It holds no state of its own: every call takes a
// counted reference to the process-wide logic and does nothing (or logs)
// without one. Main thread.
class MainWindowInterface : public KLSingleton<MainWindowInterface>
{
public:
    // Connection modes passed on.
    static constexpr std::uint32_t kRemoteControl = 1;
    static constexpr std::uint32_t kFileTransfer = 5;
    static constexpr std::uint32_t kMeeting = 9;
    // The quality mode meaning "none given: the mode's own settings".
    static constexpr std::uint32_t kNoQualityGiven = 4;
    // How many characters of a text the connect-parameter record keeps.
    static constexpr std::size_t kMaximumTextLength = 255;
    // How long after an abort the connect controls come back.
    static constexpr std::chrono::milliseconds kEnableControlsDelay{400};

    // Observes "MainWindowUpdatePasswordNotification".
    MainWindowInterface();
    ~MainWindowInterface();

    // Where the delayed re-enable gets its timer; the main loop by default.
    void SetTimerSource(std::shared_ptr<klgui::GuiTimerSource> timers);

    void UpdatePassword();
    void MainWindowDidFinishLoad(std::shared_ptr<klgui::MainWindowControllerBase> controller);

    void ConnectRemoteControl(const std::wstring& partnerId);
    void ConnectFileTransfer(const std::wstring& partnerId);
    void ConnectMeeting(const std::wstring& meetingId);
    void ConnectMeeting(const std::wstring& meetingId, const std::wstring& password);
    void Connect(const std::wstring& partnerId, std::uint32_t mode,
                 const std::optional<std::wstring>& password = std::nullopt);

    // The connection mode of a mode string: "meeting" 9, "fileTransfer" 5,
    // anything else (or none) 1; compared exactly.
    static std::uint32_t ConnectionModeFromString(const std::optional<std::wstring>& mode);
    // The connect parameters the record-based connect hands on: the texts
    // cut to 255 characters, the mode, and the quality mode n - 1 of a given
    // quality number (which replaces the mode's settings), else the mode's.
    static std::shared_ptr<klshared::CConnectParam> MakeConnectParams(
        const std::wstring& partnerText, const std::wstring& password,
        const std::optional<std::wstring>& modeString, const std::optional<long>& quality);
    void ConnectWithConnectParamData(const std::wstring& partnerText, const std::wstring& password,
                                     const std::optional<std::wstring>& modeString,
                                     const std::optional<long>& quality);

    // Ends every running partner login and, 0.4 seconds later, posts
    // "MainWindowEnableControlsNotification".
    void AbortConnection();
    void EnableControlsAfterAbort();

    // The window becomes a child of the main window, ordered above it, or
    // stops being one; nothing without a main window.
    void AddChildWindow(const klplatform::HeadlessWindow& window);
    void RemoveChildWindow(const klplatform::HeadlessWindow& window);

    bool IsMainWindow(int windowNumber) const;
    std::shared_ptr<klgui::MainWindowControllerBase> Window() const;

private:
    klgui::NotificationCenter::ObserverId m_observer = 0;
    std::mutex m_mutex;
    std::shared_ptr<klgui::GuiTimerSource> m_timers;
    std::unique_ptr<klgui::GuiTimer> m_enableTimer;
};
