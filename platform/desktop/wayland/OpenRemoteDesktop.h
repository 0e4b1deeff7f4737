#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/wayland/PortalRemoteDesktop.h"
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

// Why the session bus's desktop cannot give a session from `source`, in
// words for the log; empty when it can (the compositor's interfaces or the
// portal are there). Nobody is asked.
std::string WhyNoRemoteDesktop(RemoteDesktopSource source);

// Starts a remote-desktop session of the session bus's desktop from
// `source`; throws PortalRefusal when the person at the desktop refused it
// in the portal's dialog, std::runtime_error when it cannot be had (the
// message says why in words). Through the portal `restoreToken` (where
// given) is the token of the person's earlier choice to be remembered, and
// becomes the one to keep for the next session (empty when there is none),
// and `abandoned` (where given) is asked while the person's dialog is open:
// true gives up on the answer.
std::shared_ptr<RemoteDesktopSession> OpenRemoteDesktop(
    RemoteDesktopSource source, std::string* restoreToken = nullptr,
    const std::function<bool()>& abandoned = nullptr);

}  // namespace klplatform
