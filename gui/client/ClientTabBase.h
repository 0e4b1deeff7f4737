#pragma once

namespace klgui
{

// One tab of the remote-control window as the session controller drives it:
// its remote screen panel keeps the latest local mouse position, and the
// controller's client thread asks it to send that position at a minimum
// spacing. The window's tabs implement it.
//
// Threads: FlushPendingMouseMove runs on the client thread; Close and
// Refresh on the thread that ends or refreshes the session (the window
// posts its own work to the main thread). None may destroy the controller.
class ClientTabBase
{
public:
    virtual ~ClientTabBase() = default;

    virtual bool IsClosed() const = 0;
    // Sends the pending mouse position when it differs from the last one
    // sent and more than `intervalMilliseconds` have passed since then.
    virtual void FlushPendingMouseMove(int intervalMilliseconds) = 0;
    // The session ends (argument 0).
    virtual void Close(int reason) = 0;
    virtual void Refresh() = 0;
    // What the tab shows; 1, 2 and 3 are remote screens.
    virtual int GetContentMode() const = 0;
    // Switches a notice of the tab's remote-screen panel (1 the partner
    // cannot capture its screen, 3 screen sharing hidden on the partner);
    // false when the panel is gone.
    virtual bool SetPanelNotice(int kind, bool on) = 0;
};

}  // namespace klgui
