#include "platform/desktop/ScreenSaverX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <stdexcept>

#include "platform/desktop/XErrors.h"

namespace klplatform
{

struct ScreenSaverX11::Connection
{
    Display* display = nullptr;
    Window root = 0;
    int eventBase = 0;
    bool on = false;

    ~Connection()
    {
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
    }
};

ScreenSaverX11::ScreenSaverX11(const std::string& display) : m_x(std::make_unique<Connection>())
{
    KeepXErrorsNonFatal();
    m_x->display = XOpenDisplay(display.c_str());
    if (m_x->display == nullptr)
    {
        throw std::runtime_error("the X display " + display + " cannot be opened");
    }
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(m_x->display, &m_x->eventBase, &errorBase))
    {
        throw std::runtime_error("the X display " + display + " has no screen-saver extension");
    }
    m_x->root = DefaultRootWindow(m_x->display);
    XScreenSaverSelectInput(m_x->display, m_x->root, ScreenSaverNotifyMask);
    // As user activity: a blank screen or a sleeping monitor comes back.
    XForceScreenSaver(m_x->display, ScreenSaverReset);
    XScreenSaverSuspend(m_x->display, True);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info != nullptr)
    {
        if (XScreenSaverQueryInfo(m_x->display, m_x->root, info))
        {
            m_x->on = info->state == ScreenSaverOn;
        }
        XFree(info);
    }
    XSync(m_x->display, False);
    TakeXError();
}

ScreenSaverX11::~ScreenSaverX11()
{
    // Closing the connection ends the suspension too; said anyway, as the
    // process may hold the connection a little longer.
    XScreenSaverSuspend(m_x->display, False);
    XFlush(m_x->display);
}

std::optional<bool> ScreenSaverX11::TakeChange()
{
    while (XPending(m_x->display) > 0)
    {
        XEvent event;
        XNextEvent(m_x->display, &event);
        if (event.type == m_x->eventBase + ScreenSaverNotify)
        {
            const auto* notify = reinterpret_cast<const XScreenSaverNotifyEvent*>(&event);
            m_x->on = notify->state == ScreenSaverOn;
        }
    }
    if (m_told == m_x->on)
    {
        return std::nullopt;
    }
    m_told = m_x->on;
    return m_x->on;
}

}  // namespace klplatform
