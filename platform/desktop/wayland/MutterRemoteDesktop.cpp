#include "platform/desktop/wayland/MutterRemoteDesktop.h"

#include <systemd/sd-bus.h>

#include <stdexcept>

#include "platform/desktop/wayland/BusConnection.h"

namespace klplatform
{
namespace
{

constexpr char kRemoteDesktopName[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kRemoteDesktopPath[] = "/org/gnome/Mutter/RemoteDesktop";
constexpr char kRemoteDesktopSession[] = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr char kScreenCastName[] = "org.gnome.Mutter.ScreenCast";
constexpr char kScreenCastPath[] = "/org/gnome/Mutter/ScreenCast";
constexpr char kScreenCastSession[] = "org.gnome.Mutter.ScreenCast.Session";
constexpr char kScreenCastStream[] = "org.gnome.Mutter.ScreenCast.Stream";
constexpr char kDisplayConfigName[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kDisplayConfigPath[] = "/org/gnome/Mutter/DisplayConfig";
// The cursor's shape and position go beside the frames, not into them.
constexpr std::uint32_t kCursorAsMetadata = 2;
// A compositor sends a stream's node at once after Start; a headless one
// on a loaded machine within a second.
constexpr std::chrono::seconds kStreamWait{10};

ScreenArea AreaOfStream(BusConnection& bus, const std::string& stream)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bus.GetProperty(
        kScreenCastName, stream, kScreenCastStream, "Parameters", "a{sv}",
        [&](sd_bus_message* message)
        {
            ReadDictionary(
                message, {{"position",
                           {"(ii)", [&](sd_bus_message* value)
                            { CheckBus(sd_bus_message_read(value, "(ii)", &x, &y), "position"); }}},
                          {"size", {"(ii)", [&](sd_bus_message* value) {
                                        CheckBus(
                                            sd_bus_message_read(value, "(ii)", &width, &height),
                                            "size");
                                    }}}});
        });
    if (width <= 0 || height <= 0)
    {
        throw std::runtime_error("the compositor gave a stream without a size");
    }
    return ScreenArea{x, y, x + width, y + height};
}

}  // namespace

bool MutterRemoteDesktop::IsOffered(BusConnection& bus)
{
    return bus.HasOwner(kRemoteDesktopName) && bus.HasOwner(kScreenCastName);
}

MutterRemoteDesktop::MutterRemoteDesktop(std::unique_ptr<BusConnection> bus) : m_bus(std::move(bus))
{
    m_session = ReadObjectPath(
        m_bus->Call(kRemoteDesktopName, kRemoteDesktopPath, kRemoteDesktopName, "CreateSession")
            .Get());
    std::string sessionId;
    m_bus->GetProperty(kRemoteDesktopName, m_session, kRemoteDesktopSession, "SessionId", "s",
                       [&](sd_bus_message* value)
                       {
                           const char* id = nullptr;
                           CheckBus(sd_bus_message_read(value, "s", &id), "SessionId");
                           sessionId = id;
                       });
    const std::string cast = ReadObjectPath(
        m_bus
            ->Call(kScreenCastName, kScreenCastPath, kScreenCastName, "CreateSession",
                   [&](sd_bus_message* call)
                   {
                       CheckBus(sd_bus_message_append(call, "a{sv}", 1, "remote-desktop-session-id",
                                                      "s", sessionId.c_str()),
                                "the session's id");
                   })
            .Get());
    const std::vector<std::string> connectors = MonitorConnectors();
    if (connectors.empty())
    {
        throw std::runtime_error("the compositor has no monitor");
    }
    std::vector<BusMatch> matches;
    m_streams.resize(connectors.size());
    std::size_t added = 0;
    bool closed = false;
    matches.push_back(m_bus->MatchSignal(kRemoteDesktopName, m_session, kRemoteDesktopSession,
                                         "Closed", [&](sd_bus_message*) { closed = true; }));
    for (std::size_t index = 0; index < connectors.size(); ++index)
    {
        const std::string stream = ReadObjectPath(
            m_bus
                ->Call(kScreenCastName, cast, kScreenCastSession, "RecordMonitor",
                       [&](sd_bus_message* call)
                       {
                           CheckBus(sd_bus_message_append(call, "sa{sv}", connectors[index].c_str(),
                                                          1, "cursor-mode", "u", kCursorAsMetadata),
                                    "the monitor");
                       })
                .Get());
        m_streamPaths.push_back(stream);
        m_streams[index].name = connectors[index];
        matches.push_back(m_bus->MatchSignal(
            kScreenCastName, stream, kScreenCastStream, "PipeWireStreamAdded",
            [this, index, &added](sd_bus_message* message)
            {
                std::uint32_t node = 0;
                if (sd_bus_message_read(message, "u", &node) > 0 && m_streams[index].node == 0)
                {
                    m_streams[index].node = node;
                    ++added;
                }
            }));
    }
    m_bus->Call(kRemoteDesktopName, m_session, kRemoteDesktopSession, "Start");
    if (!m_bus->ProcessUntil([&] { return closed || added == m_streams.size(); }, kStreamWait) ||
        closed)
    {
        throw std::runtime_error(closed ? "the compositor closed the remote-desktop session"
                                        : "the compositor sent no stream");
    }
    for (std::size_t index = 0; index < m_streams.size(); ++index)
    {
        m_streams[index].area = AreaOfStream(*m_bus, m_streamPaths[index]);
    }
    m_closed.Watch(*m_bus, kRemoteDesktopName, m_session, kRemoteDesktopSession);
}

MutterRemoteDesktop::~MutterRemoteDesktop()
{
    if (m_closed.Closed())
    {
        return;
    }
    try
    {
        m_bus->Call(kRemoteDesktopName, m_session, kRemoteDesktopSession, "Stop");
    }
    catch (const std::runtime_error&)
    {
        // Ended already (the compositor closed it); the bus's end ends it
        // otherwise.
    }
}

std::vector<std::string> MutterRemoteDesktop::MonitorConnectors()
{
    // GetCurrentState: (u serial, a((ssss)a(siiddada{sv})a{sv}) monitors,
    // a(iiduba(ssss)a{sv}) logical monitors, a{sv} properties); a monitor's
    // first string is its connector.
    BusMessage reply =
        m_bus->Call(kDisplayConfigName, kDisplayConfigPath, kDisplayConfigName, "GetCurrentState");
    sd_bus_message* message = reply.Get();
    std::uint32_t serial = 0;
    CheckBus(sd_bus_message_read(message, "u", &serial), "the display state");
    CheckBus(sd_bus_message_enter_container(message, 'a', "((ssss)a(siiddada{sv})a{sv})"),
             "the monitors");
    std::vector<std::string> connectors;
    while (CheckBus(sd_bus_message_enter_container(message, 'r', "(ssss)a(siiddada{sv})a{sv}"),
                    "a monitor") > 0)
    {
        const char* connector = nullptr;
        const char* vendor = nullptr;
        const char* product = nullptr;
        const char* number = nullptr;
        CheckBus(sd_bus_message_read(message, "(ssss)", &connector, &vendor, &product, &number),
                 "a monitor's name");
        connectors.emplace_back(connector);
        CheckBus(sd_bus_message_skip(message, "a(siiddada{sv})a{sv}"), "a monitor's modes");
        CheckBus(sd_bus_message_exit_container(message), "a monitor");
    }
    CheckBus(sd_bus_message_exit_container(message), "the monitors");
    return connectors;
}

void MutterRemoteDesktop::Notify(const std::string& member,
                                 const std::function<void(sd_bus_message*)>& append)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A closed session takes no more input.
    if (!m_closed.Take(*m_bus).empty())
    {
        return;
    }
    m_bus->Call(kRemoteDesktopName, m_session, kRemoteDesktopSession, member, append);
}

std::string MutterRemoteDesktop::WhyEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed.Take(*m_bus);
}

void MutterRemoteDesktop::MovePointer(std::size_t stream, double x, double y)
{
    if (stream >= m_streamPaths.size())
    {
        return;
    }
    Notify("NotifyPointerMotionAbsolute",
           [&](sd_bus_message* call)
           {
               CheckBus(sd_bus_message_append(call, "sdd", m_streamPaths[stream].c_str(), x, y),
                        "the pointer's place");
           });
}

void MutterRemoteDesktop::SetButton(EvdevButton button, bool down)
{
    Notify("NotifyPointerButton",
           [&](sd_bus_message* call)
           {
               CheckBus(sd_bus_message_append(call, "ib", static_cast<std::int32_t>(button),
                                              static_cast<int>(down)),
                        "the button");
           });
}

void MutterRemoteDesktop::Scroll(bool horizontal, std::int32_t steps)
{
    Notify(
        "NotifyPointerAxisDiscrete", [&](sd_bus_message* call)
        { CheckBus(sd_bus_message_append(call, "ui", horizontal ? 1u : 0u, steps), "the wheel"); });
}

void MutterRemoteDesktop::SetKeySym(std::uint32_t keysym, bool down)
{
    Notify("NotifyKeyboardKeysym",
           [&](sd_bus_message* call) {
               CheckBus(sd_bus_message_append(call, "ub", keysym, static_cast<int>(down)),
                        "the key");
           });
}

void MutterRemoteDesktop::SetKeyCode(std::uint32_t code, bool down)
{
    Notify(
        "NotifyKeyboardKeycode", [&](sd_bus_message* call)
        { CheckBus(sd_bus_message_append(call, "ub", code, static_cast<int>(down)), "the key"); });
}

}  // namespace klplatform
