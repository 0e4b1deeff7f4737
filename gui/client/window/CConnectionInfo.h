#pragma once

#include <memory>
#include <string>

namespace klgui
{

class CRemoteDesktop;
class CServerClientBaseGUI;
class ConnectionInfoController;
class GuiTimerSource;

// Owns the connection-information window of one session for whoever asks
// for it (an entry of the participant list): Show opens the window, and the
// end of the owner's handle closes it. An owner that opens the window anew
// makes a new bridge in place of the one it held, which closes the old
// window.
//
// Threads: the bridge may be made, shown and destroyed on any thread; the
// window is made, shown and closed on the main thread only. Show queues
// its work there without waiting (at once when called there); the
// destructor closes the window at once on the main thread, else queues the
// close and returns without waiting. A Show still queued when the bridge
// went shows nothing.
class CConnectionInfo
{
public:
    // Both handles are held weakly; either may be empty. `timers` drives
    // the window's refresh (the main loop's when empty).
    CConnectionInfo(const std::weak_ptr<CServerClientBaseGUI>& session,
                    const std::weak_ptr<CRemoteDesktop>& remoteDesktop,
                    const std::wstring& partnerName,
                    std::shared_ptr<GuiTimerSource> timers = nullptr);
    ~CConnectionInfo();
    CConnectionInfo(const CConnectionInfo&) = delete;
    CConnectionInfo& operator=(const CConnectionInfo&) = delete;

    void Show();

    // The window's controller once shown; empty before. Main thread.
    std::shared_ptr<ConnectionInfoController> GetController() const;

private:
    struct Window;
    const std::shared_ptr<Window> m_window;
};

}  // namespace klgui
