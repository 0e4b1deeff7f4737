#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/client/window/ConnectionInfoLayout.h"
#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

class CRemoteDesktop;
class CServerClientBaseGUI;
class GuiTimer;
class GuiTimerSource;

// What the connection-information window shows of one session, gathered
// from the session objects (which guard their own state). Any thread.
class ConnectionInfoImpl
{
public:
    struct ConnectionInfoTexts
    {
        std::wstring fileTransfer;
        std::wstring remoteControl;
        // Filled, not shown.
        std::wstring vpn;
        std::wstring controlRemoteApplication;
        std::wstring blockRemoteInput;
        std::wstring switchSides;
        std::wstring viewScreen;
        // Filled, not shown.
        std::wstring shareFilesWithMe;
        std::wstring connectionType;
        std::wstring duration;
        std::wstring traffic;
        std::wstring display;
        std::wstring partnerVersion;
    };

    // False when the session is gone, has no open channel or no side: the
    // session is over. `now` is the monotonic clock's reading in
    // milliseconds (klhelper::GetTickCount), against the channel's start.
    static bool GetConnectionInfo(ConnectionInfoTexts& texts,
                                  const std::shared_ptr<CServerClientBaseGUI>& session,
                                  const std::weak_ptr<CRemoteDesktop>& remoteDesktop,
                                  std::uint32_t now);
    static bool GetConnectionInfo(ConnectionInfoTexts& texts,
                                  const std::shared_ptr<CServerClientBaseGUI>& session,
                                  const std::weak_ptr<CRemoteDesktop>& remoteDesktop);
    // "0:59", "1:00:00", "1:01:05".
    static std::wstring CalculateDuration(std::uint32_t startTick, std::uint32_t now);
    // The second byte count, " / ", the first: "12 kB / 9999 Bytes".
    static std::wstring CalculateTraffic(const CServerClientBaseGUI& session);
    // The network side's carrier names as a person reads them: "Tcp (UDP)"
    // is "TCP (UDP)", "HttpFast" "HTTP (fast)", "Port443" "TCP port 443";
    // any other word stays.
    static std::wstring ShownConnectionType(const std::wstring& text);
    // "1920×1080×32bpp, Q=95"; the unknown-version text when a value is 0.
    static std::wstring DisplayText(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bitsPerPixel, std::uint32_t quality);
};

// The connection-information panel of a session: once a second it shows the
// partner's version, the connection type, the duration, the traffic, the
// remote display and the access rights in force, and closes itself at the
// first refresh that finds the session over. Opened from the remote-control
// window it is a child window above that window and, when it closes, tells
// the window (asynchronously, on the main loop) so that the window drops it;
// opened from the session list it stands alone.
//
// Main thread: the refresh timer's source must run its functions there
// (the main loop's by default).
class ConnectionInfoController : public DialogBaseWindowController
{
public:
    static constexpr const char* kWindowTitle = "Connection information";

    // `parentWindow` may be empty (no parent); `closeConnectionInfo` is the
    // parent's, run once after the window closed (may be empty).
    ConnectionInfoController(const std::shared_ptr<CServerClientBaseGUI>& session,
                             std::weak_ptr<CRemoteDesktop> remoteDesktop,
                             std::weak_ptr<klplatform::HeadlessWindow> parentWindow,
                             const std::wstring& partnerName,
                             std::function<void()> closeConnectionInfo,
                             std::shared_ptr<GuiTimerSource> timers = nullptr);
    ~ConnectionInfoController() override;

    // Builds the labels, starts the refresh (running it at once) and
    // attaches the window to its parent, then shows it.
    void WindowDidLoad();
    // One refresh: the texts, or the window's close when the session is
    // over.
    void OnTimer();

    const std::wstring& GetPartnerName() const { return m_partnerName; }

protected:
    void WindowWillClose() override;

private:
    void ArmTimer();

    const std::weak_ptr<CServerClientBaseGUI> m_session;
    const std::weak_ptr<CRemoteDesktop> m_remoteDesktop;
    const std::weak_ptr<klplatform::HeadlessWindow> m_parentWindow;
    const std::wstring m_partnerName;
    std::function<void()> m_closeConnectionInfo;
    const std::shared_ptr<GuiTimerSource> m_timers;
    std::unique_ptr<GuiTimer> m_timer;
    std::unique_ptr<ConnectionInfoLayout> m_layout;
    bool m_attached = false;
};

// Opens the connection information of `session` for the remote-control
// window `parentWindow` (or none): the returned controller is shown and
// refreshing; the caller keeps it until `closeConnectionInfo` runs. Main
// thread.
std::shared_ptr<ConnectionInfoController> ShowConnectionInfo(
    const std::shared_ptr<CServerClientBaseGUI>& session,
    std::weak_ptr<CRemoteDesktop> remoteDesktop,
    std::weak_ptr<klplatform::HeadlessWindow> parentWindow, const std::wstring& partnerName,
    std::function<void()> closeConnectionInfo, std::shared_ptr<GuiTimerSource> timers = nullptr);

}  // namespace klgui
