#include "platform/desktop/wayland/PortalResults.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/desktop/wayland/BusConnection.h"

namespace klplatform
{
namespace
{

// Larger than any monitor; keeps the sums of a stream's place and size
// within an int32_t.
constexpr std::int32_t kLargestSide = 1 << 16;
constexpr std::int32_t kFarthestPlace = 1 << 20;

struct RawStream
{
    std::uint32_t node = 0;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

RawStream ReadStream(sd_bus_message* message)
{
    RawStream stream;
    CheckBus(sd_bus_message_read(message, "u", &stream.node), "a stream without its node");
    ReadDictionary(
        message, {{"position",
                   {"(ii)",
                    [&](sd_bus_message* value)
                    {
                        std::int32_t x = 0;
                        std::int32_t y = 0;
                        CheckBus(sd_bus_message_read(value, "(ii)", &x, &y), "a stream's position");
                        stream.position.emplace(x, y);
                    }}},
                  {"size",
                   {"(ii)", [&](sd_bus_message* value)
                    {
                        CheckBus(sd_bus_message_read(value, "(ii)", &stream.width, &stream.height),
                                 "a stream's size");
                    }}}});
    if (stream.width <= 0 || stream.height <= 0 || stream.width > kLargestSide ||
        stream.height > kLargestSide)
    {
        throw std::runtime_error("the portal gave a stream without a usable size");
    }
    if (stream.position && (std::abs(stream.position->first) > kFarthestPlace ||
                            std::abs(stream.position->second) > kFarthestPlace))
    {
        throw std::runtime_error("the portal gave a stream beyond any desktop");
    }
    return stream;
}

std::vector<RawStream> ReadStreams(sd_bus_message* message)
{
    std::vector<RawStream> streams;
    CheckBus(sd_bus_message_enter_container(message, 'a', "(ua{sv})"), "malformed streams");
    while (CheckBus(sd_bus_message_enter_container(message, 'r', "ua{sv}"), "a malformed stream") >
           0)
    {
        streams.push_back(ReadStream(message));
        CheckBus(sd_bus_message_exit_container(message), "a malformed stream");
    }
    CheckBus(sd_bus_message_exit_container(message), "malformed streams");
    return streams;
}

}  // namespace

PortalAnswer ReadPortalAnswer(sd_bus_message* response)
{
    std::uint32_t code = 0;
    CheckBus(sd_bus_message_read(response, "u", &code), "a response without its answer");
    switch (code)
    {
        case 0:
            return PortalAnswer::Granted;
        case 1:
            return PortalAnswer::Cancelled;
        default:
            return PortalAnswer::Ended;
    }
}

std::string ReadSessionHandle(sd_bus_message* results)
{
    std::string handle;
    ReadDictionary(results, {{"session_handle",
                              {"s", [&](sd_bus_message* value)
                               {
                                   const char* text = nullptr;
                                   CheckBus(sd_bus_message_read(value, "s", &text),
                                            "the session's handle");
                                   handle = text;
                               }}}});
    if (handle.empty() || !sd_bus_object_path_is_valid(handle.c_str()))
    {
        throw std::runtime_error("the portal gave no session");
    }
    return handle;
}

PortalStartResults ReadStartResults(sd_bus_message* results)
{
    PortalStartResults start;
    std::vector<RawStream> streams;
    ReadDictionary(
        results,
        {{"streams", {"a(ua{sv})", [&](sd_bus_message* value) { streams = ReadStreams(value); }}},
         {"restore_token",
          {"s",
           [&](sd_bus_message* value)
           {
               const char* token = nullptr;
               CheckBus(sd_bus_message_read(value, "s", &token), "the restore token");
               start.restoreToken = token;
           }}},
         {"devices", {"u", [&](sd_bus_message* value) {
                          CheckBus(sd_bus_message_read(value, "u", &start.devices), "the devices");
                      }}}});
    if (streams.empty())
    {
        throw std::runtime_error("the portal gave no monitor");
    }
    std::int32_t nextLeft = 0;
    for (const RawStream& raw : streams)
    {
        CastStream stream;
        stream.node = raw.node;
        const auto [x, y] = raw.position.value_or(std::make_pair(nextLeft, 0));
        stream.area = ScreenArea{x, y, x + raw.width, y + raw.height};
        nextLeft = std::max(nextLeft, stream.area.right);
        start.streams.push_back(stream);
    }
    return start;
}

}  // namespace klplatform
