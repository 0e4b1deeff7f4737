#pragma once

#include <string>

namespace klplatform
{

// The desktop the desktop process shares.
struct SharedDisplay
{
    enum class Kind
    {
        // An X display: `display` names it, `authority` its XAUTHORITY
        // file (empty: the process's own).
        X11,
        // A Wayland session: its X server (XWayland) shows only X clients,
        // so the desktop cannot be shared yet.
        Wayland,
        // No desktop at all (a machine without a display).
        Nothing,
    };
    Kind kind = Kind::Nothing;
    std::string display;
    std::string authority;
};

// What the finding looks at; tests give their own folders.
struct DisplayFindingInputs
{
    // The process's own DISPLAY, XAUTHORITY, XDG_SESSION_TYPE and
    // WAYLAND_DISPLAY.
    std::string display;
    std::string authority;
    std::string sessionType;
    std::string waylandDisplay;
    // Where logind keeps its seats and sessions, and where X servers put
    // their sockets.
    std::string logindFolder = "/run/systemd";
    std::string socketFolder = "/tmp/.X11-unix";

    static DisplayFindingInputs OfThisProcess();
};

// The display of the session at the console where the system names one:
// the active session of logind's first seat, when it is a graphical session
// whose X server's socket is there (with the session user's
// ~/.Xauthority when there is one), or a Wayland one. Else the display this
// process runs on (with its own XAUTHORITY), Wayland when its session is
// Wayland. So a process of root on a machine without logind seats shares
// the display it was started on.
SharedDisplay FindSharedDisplay(const DisplayFindingInputs& inputs);

}  // namespace klplatform
