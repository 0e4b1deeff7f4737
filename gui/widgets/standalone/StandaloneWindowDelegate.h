#pragma once

#include <functional>
#include <string>

#include <boost/signals2/connection.hpp>

namespace klgui
{

// What a standalone widget window that belongs to an outgoing session's
// client window asks of that window's mediator: whether it may close (the
// mediator may ask the user whether to leave or end a session of several
// participants), that it has closed, and the session's title, which the
// window shows.
//
// Threads: the main thread.
class StandaloneWindowDelegate
{
public:
    virtual ~StandaloneWindowDelegate() = default;

    // True when the window may close; `ask` allows a question to the user.
    virtual bool ShouldCloseWindow(bool ask) = 0;
    // The window closed; `closeOthers` closes the other tabs' windows too.
    virtual void WindowDidClose(bool closeOthers) = 0;
    virtual std::string GetTitle() const = 0;
    // The slot runs after every change of GetTitle.
    virtual boost::signals2::connection ConnectTitleChanged(const std::function<void()>& slot) = 0;
};

}  // namespace klgui
