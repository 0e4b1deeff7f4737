/*
 * Picks where a remote-desktop session comes from by an environment variable, tells whether that
 * source is there, and opens a session from it. The probe and the opening each connect to the
 * session bus anew and ask the same IsOffered, so an empty answer from the probe is no promise:
 * the opening checks again and throws.
 */
#include "platform/desktop/wayland/OpenRemoteDesktop.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/desktop/wayland/BusConnection.h"
#include "platform/desktop/wayland/MutterRemoteDesktop.h"

namespace klplatform
{

RemoteDesktopSource RemoteDesktopSourceOfThisProcess()
{
    const char* source = std::getenv("KL_WAYLAND_SOURCE");
    // The match is exact: "compositor" gives Compositor, while "Compositor", an empty value or an
    // unset variable gives Portal.
    return source != nullptr && std::strcmp(source, "compositor") == 0
               ? RemoteDesktopSource::Compositor
               : RemoteDesktopSource::Portal;
}

std::string WhyNoRemoteDesktop(RemoteDesktopSource source)
{
    std::unique_ptr<BusConnection> bus;
    try
    {
        bus = BusConnection::OpenSession();
    }
    catch (const std::runtime_error& error)
    {
        // Only std::runtime_error and what derives from it becomes text here; other exceptions
        // reach the caller.
        return error.what();
    }
    if (source == RemoteDesktopSource::Compositor)
    {
        return MutterRemoteDesktop::IsOffered(*bus)
                   ? std::string()
                   : "the compositor offers no remote desktop on the session bus";
    }
    return PortalRemoteDesktop::IsOffered(*bus) ? std::string()
                                                : "the session bus has no desktop portal";
}

std::shared_ptr<RemoteDesktopSession> OpenRemoteDesktop(RemoteDesktopSource source,
                                                        std::string* restoreToken,
                                                        const std::function<bool()>& abandoned)
{
    std::unique_ptr<BusConnection> bus = BusConnection::OpenSession();
    if (source == RemoteDesktopSource::Compositor)
    {
        if (!MutterRemoteDesktop::IsOffered(*bus))
        {
            throw std::runtime_error("the compositor offers no remote desktop on the session bus");
        }
        // The session takes over the bus connection. `restoreToken` and `abandoned` play no part
        // on this path, and the caller's token stays as it was.
        return std::make_shared<MutterRemoteDesktop>(std::move(bus));
    }
    if (!PortalRemoteDesktop::IsOffered(*bus))
    {
        throw std::runtime_error("the session bus has no desktop portal");
    }
    PortalRemoteDesktop::Options options;
    options.abandoned = abandoned;
    if (restoreToken != nullptr)
    {
        options.restoreToken = *restoreToken;
    }
    auto session = std::make_shared<PortalRemoteDesktop>(std::move(bus), options);
    // Reached only once the session is made: if its constructor throws, the caller keeps the
    // earlier token.
    if (restoreToken != nullptr)
    {
        *restoreToken = session->GetRestoreToken();
    }
    return session;
}

}  // namespace klplatform
