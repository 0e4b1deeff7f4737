#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <mutex>

#include "platform/application/windows/input/InputIdleTime.h"

namespace klplatform
{
namespace
{

// The few calls of Xlib and of its screen-saver extension, from the
// system's libraries, loaded once.
struct ScreenSaverCalls
{
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XScreenSaverQueryExtension) queryExtension = nullptr;
    decltype(&XScreenSaverAllocInfo) allocInfo = nullptr;
    decltype(&XScreenSaverQueryInfo) queryInfo = nullptr;

    bool Complete() const
    {
        return openDisplay && closeDisplay && defaultRootWindow && free && queryExtension &&
               allocInfo && queryInfo;
    }
};

template <typename Function>
void Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
}

const ScreenSaverCalls* LoadScreenSaverCalls()
{
    static std::once_flag once;
    static ScreenSaverCalls calls;
    static bool loaded = false;
    std::call_once(once,
                   []
                   {
                       // Kept loaded for the process: the calls stay valid.
                       void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
                       void* xss = x11 ? dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
                       if (!xss)
                       {
                           return;
                       }
                       Resolve(x11, "XOpenDisplay", calls.openDisplay);
                       Resolve(x11, "XCloseDisplay", calls.closeDisplay);
                       Resolve(x11, "XDefaultRootWindow", calls.defaultRootWindow);
                       Resolve(x11, "XFree", calls.free);
                       Resolve(xss, "XScreenSaverQueryExtension", calls.queryExtension);
                       Resolve(xss, "XScreenSaverAllocInfo", calls.allocInfo);
                       Resolve(xss, "XScreenSaverQueryInfo", calls.queryInfo);
                       loaded = calls.Complete();
                   });
    return loaded ? &calls : nullptr;
}

}  // namespace

std::optional<double> DisplayIdleSeconds()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
    {
        return std::nullopt;
    }
    const ScreenSaverCalls* calls = LoadScreenSaverCalls();
    if (!calls)
    {
        return std::nullopt;
    }
    // A connection of its own for each question: a kept one would end the
    // process through Xlib's fatal-error handler once the server is gone.
    Display* display = calls->openDisplay(name);
    if (!display)
    {
        return std::nullopt;
    }
    std::optional<double> seconds;
    int eventBase = 0;
    int errorBase = 0;
    if (calls->queryExtension(display, &eventBase, &errorBase))
    {
        if (XScreenSaverInfo* info = calls->allocInfo())
        {
            if (calls->queryInfo(display, calls->defaultRootWindow(display), info) != 0)
            {
                seconds = static_cast<double>(info->idle) / 1000.0;
            }
            calls->free(info);
        }
    }
    calls->closeDisplay(display);
    return seconds;
}

}  // namespace klplatform
