#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klgui
{

class CClient;
class ClientTabBase;

// The remote-control window that holds the tabs of outgoing sessions. The
// window owns its tabs; sessions keep them weakly. Without a factory set,
// new windows are headless: their tabs keep a remote-screen panel each (so
// a partner's screen still decodes into a bitmap) and a shown window of the
// headless layer each, titled after the session, which writes that bitmap
// as a PNG file on "snapshot <window> <file>" and closes the tab when it is
// closed; a tab leaves the window when it closes.
//
// Threads: windows and tabs are made on the thread that creates a session's
// remote screen; the current window is kept under a process-wide mutex.
class ClientWindowBase
{
public:
    // Makes a window; `ownMode`: the connection settings ask for a window
    // mode of their own.
    using Factory = std::function<std::shared_ptr<ClientWindowBase>(bool ownMode)>;

    virtual ~ClientWindowBase() = default;

    // A new tab for the session's remote screen in connection mode `mode`.
    virtual std::shared_ptr<ClientTabBase> CreateTab(const std::weak_ptr<CClient>& controller,
                                                     std::uint32_t mode) = 0;

    // The window that new tabs go to; none before the first.
    static std::shared_ptr<ClientWindowBase> GetCurrent();
    // Makes a window through the factory and makes it the current one.
    static std::shared_ptr<ClientWindowBase> CreateNew(bool ownMode);
    // Replaces the factory (empty: headless windows) and forgets the
    // current window.
    static void SetFactory(Factory factory);
};

}  // namespace klgui
