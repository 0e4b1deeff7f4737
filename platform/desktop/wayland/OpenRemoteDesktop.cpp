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
    return source != nullptr && std::strcmp(source, "compositor") == 0
               ? RemoteDesktopSource::Compositor
               : RemoteDesktopSource::Portal;
}

RemoteDesktopLack WhyNoRemoteDesktop(RemoteDesktopSource source)
{
    std::unique_ptr<BusConnection> bus;
    try
    {
        bus = BusConnection::OpenSession();
    }
    catch (const std::runtime_error& error)
    {
        return {error.what(), false};
    }
    if (source == RemoteDesktopSource::Compositor)
    {
        return {MutterRemoteDesktop::IsOffered(*bus)
                    ? std::string()
                    : "the compositor offers no remote desktop on the session bus",
                false};
    }
    return {"the desktop portal's remote desktop is not supported yet", true};
}

std::shared_ptr<RemoteDesktopSession> OpenRemoteDesktop(RemoteDesktopSource source)
{
    std::unique_ptr<BusConnection> bus = BusConnection::OpenSession();
    if (source == RemoteDesktopSource::Compositor)
    {
        if (!MutterRemoteDesktop::IsOffered(*bus))
        {
            throw std::runtime_error("the compositor offers no remote desktop on the session bus");
        }
        return std::make_shared<MutterRemoteDesktop>(std::move(bus));
    }
    throw std::runtime_error(WhyNoRemoteDesktop(source).why);
}

}  // namespace klplatform
