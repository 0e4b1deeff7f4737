#pragma once

#include <memory>
#include <string>

#include "platform/desktop/wayland/RemoteDesktopSession.h"

namespace klplatform
{

// Where a Wayland desktop's session comes from.
enum class RemoteDesktopSource
{
    // The desktop portal: the person at the desktop is asked in the
    // desktop's own dialog.
    Portal,
    // The compositor's own interfaces, which ask nobody: only where the
    // machine's owner chose it (a headless compositor, its tests).
    Compositor,
};

// The source KL_WAYLAND_SOURCE names ("compositor"); the portal otherwise.
RemoteDesktopSource RemoteDesktopSourceOfThisProcess();

// Why the session bus's desktop cannot give a session from `source`: in
// words for the log (empty when it can: the compositor's interfaces are
// there), and whether only the portal's way is missing (this program does
// not speak the portal yet). Nobody is asked.
struct RemoteDesktopLack
{
    std::string why;
    bool portalOnly = false;
};
RemoteDesktopLack WhyNoRemoteDesktop(RemoteDesktopSource source);

// Starts a remote-desktop session of the session bus's desktop from
// `source`; throws std::runtime_error when it cannot be had (the message
// says why in words).
std::shared_ptr<RemoteDesktopSession> OpenRemoteDesktop(RemoteDesktopSource source);

}  // namespace klplatform
