#include "platform/desktop/wayland/SessionClosedWatch.h"

#include <chrono>

namespace klplatform
{
namespace
{
constexpr char kStoppedAtTheDesktop[] = "the person at this desktop stopped sharing it";
constexpr char kBusClosed[] = "the desktop's session bus closed";
}  // namespace

void SessionClosedWatch::Watch(BusConnection& bus, const std::string& sender,
                               const std::string& path, const std::string& interface)
{
    m_match = bus.MatchSignal(sender, path, interface, "Closed",
                              [this](sd_bus_message*) { m_ended = kStoppedAtTheDesktop; });
}

const std::string& SessionClosedWatch::Take(BusConnection& bus)
{
    if (m_ended.empty())
    {
        bus.ProcessUntil([] { return false; }, std::chrono::milliseconds(0));
        if (m_ended.empty() && !bus.IsOpen())
        {
            m_ended = kBusClosed;
        }
    }
    return m_ended;
}

}  // namespace klplatform
