#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/wayland/RemoteDesktopSession.h"
#include "platform/desktop/wayland/SessionClosedWatch.h"

struct sd_bus_message;

namespace klplatform
{

// A remote-desktop session straight from the compositor's own screen-cast
// and remote-desktop interfaces (org.gnome.Mutter.ScreenCast and
// org.gnome.Mutter.RemoteDesktop on the session bus): every monitor of the
// display configuration recorded with the cursor as metadata, the streams
// on the session's own PipeWire daemon. Nobody is asked: the compositor
// offers these interfaces to its own session's programs, and a headless
// compositor to its tests.
class MutterRemoteDesktop : public RemoteDesktopSession
{
public:
    // Whether the session bus has the compositor's interfaces.
    static bool IsOffered(BusConnection& bus);

    // Starts the session on `bus`; throws std::runtime_error when the
    // compositor refuses it or a stream does not come within seconds.
    explicit MutterRemoteDesktop(std::unique_ptr<BusConnection> bus);
    ~MutterRemoteDesktop() override;

    const std::vector<CastStream>& GetStreams() const override { return m_streams; }
    int OpenPipeWireRemote() override { return -1; }
    void MovePointer(std::size_t stream, double x, double y) override;
    void SetButton(EvdevButton button, bool down) override;
    void Scroll(bool horizontal, std::int32_t steps) override;
    void SetKeySym(std::uint32_t keysym, bool down) override;
    void SetKeyCode(std::uint32_t code, bool down) override;
    std::string WhyEnded() override;

private:
    std::vector<std::string> MonitorConnectors();
    void Notify(const std::string& member, const std::function<void(sd_bus_message*)>& append);

    std::mutex m_mutex;
    std::unique_ptr<BusConnection> m_bus;
    std::string m_session;
    std::vector<std::string> m_streamPaths;
    std::vector<CastStream> m_streams;
    SessionClosedWatch m_closed;
};

}  // namespace klplatform
