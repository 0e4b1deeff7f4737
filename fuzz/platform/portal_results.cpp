// A desktop portal's Response signal as it arrives on the bus: the bytes
// after the first are the signal's body (signature "ua{sv}", little-endian
// as the sender marshals it), which a real bus connection reads from its
// socket; the first byte chooses the reader (the results of CreateSession
// or of Start). What a reader gives must be a usable session or streams.
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/desktop/wayland/PortalResults.h"

namespace portal_results_fuzz
{

void Pad(std::vector<std::uint8_t>& bytes, std::size_t alignment)
{
    while (bytes.size() % alignment != 0)
    {
        bytes.push_back(0);
    }
}

void PutUInt32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A header field whose value is a string, an object path (both with a
// 32-bit length) or a signature (with an 8-bit one).
void PutField(std::vector<std::uint8_t>& bytes, std::uint8_t code, char type,
              const std::string& value)
{
    Pad(bytes, 8);
    bytes.push_back(code);
    bytes.push_back(1);
    bytes.push_back(static_cast<std::uint8_t>(type));
    bytes.push_back(0);
    if (type == 'g')
    {
        bytes.push_back(static_cast<std::uint8_t>(value.size()));
    }
    else
    {
        Pad(bytes, 4);
        PutUInt32(bytes, static_cast<std::uint32_t>(value.size()));
    }
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
}

// The whole message: a Response signal of a request object carrying `body`.
std::vector<std::uint8_t> ResponseSignal(const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> fields;
    PutField(fields, 1, 'o', "/org/freedesktop/portal/desktop/request/1_1/kl1");
    PutField(fields, 2, 's', "org.freedesktop.portal.Request");
    PutField(fields, 3, 's', "Response");
    PutField(fields, 8, 'g', "ua{sv}");
    std::vector<std::uint8_t> message = {'l', 4, 1, 1};
    PutUInt32(message, static_cast<std::uint32_t>(body.size()));
    PutUInt32(message, 1);
    PutUInt32(message, static_cast<std::uint32_t>(fields.size()));
    message.insert(message.end(), fields.begin(), fields.end());
    Pad(message, 8);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// A client connection and the server end it talks to, over a socket pair,
// both past their greeting; the test writes raw messages on the server's
// socket.
struct Link
{
    sd_bus* client = nullptr;
    sd_bus* server = nullptr;
    int fds[2] = {-1, -1};

    Link()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        {
            throw std::runtime_error("no socket pair");
        }
        sd_id128_t id{};
        id.bytes[0] = 1;
        if (sd_bus_new(&client) < 0 || sd_bus_new(&server) < 0 ||
            sd_bus_set_fd(client, fds[0], fds[0]) < 0 || sd_bus_set_fd(server, fds[1], fds[1]) < 0)
        {
            throw std::runtime_error("no bus");
        }
        sd_bus_set_anonymous(client, 1);
        sd_bus_set_anonymous(server, 1);
        sd_bus_set_server(server, 1, id);
        sd_bus_negotiate_fds(client, 0);
        sd_bus_negotiate_fds(server, 0);
        if (sd_bus_start(server) < 0 || sd_bus_start(client) < 0)
        {
            throw std::runtime_error("no start");
        }
        for (int round = 0;
             round < 100 && (sd_bus_is_ready(client) <= 0 || sd_bus_is_ready(server) <= 0); ++round)
        {
            sd_bus_process(server, nullptr);
            sd_bus_process(client, nullptr);
        }
        if (sd_bus_is_ready(client) <= 0)
        {
            throw std::runtime_error("no greeting");
        }
    }

    ~Link()
    {
        // Each bus closes its own socket.
        sd_bus_close_unref(client);
        sd_bus_close_unref(server);
    }
};

void Read(std::uint8_t reader, sd_bus_message* message)
{
    using klfuzz::Require;
    try
    {
        klplatform::ReadPortalAnswer(message);
        if ((reader & 1) == 0)
        {
            const std::string handle = klplatform::ReadSessionHandle(message);
            Require(sd_bus_object_path_is_valid(handle.c_str()) > 0);
            return;
        }
        const klplatform::PortalStartResults results = klplatform::ReadStartResults(message);
        Require(!results.streams.empty());
        for (const klplatform::CastStream& stream : results.streams)
        {
            Require(!stream.area.IsEmpty());
        }
    }
    catch (const std::runtime_error&)
    {
        // Refused: malformed.
    }
}

}  // namespace portal_results_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size < 1 || size > 1 << 16)
    {
        return 0;
    }
    portal_results_fuzz::Link link;
    const std::vector<std::uint8_t> message =
        portal_results_fuzz::ResponseSignal(std::vector<std::uint8_t>(data + 1, data + size));
    std::size_t written = 0;
    while (written < message.size())
    {
        const ssize_t result =
            write(link.fds[1], message.data() + written, message.size() - written);
        if (result <= 0)
        {
            return 0;
        }
        written += static_cast<std::size_t>(result);
    }
    // The client reads what it can of it; a message the bus itself refuses
    // ends the connection before any reader sees it.
    for (int round = 0; round < 8; ++round)
    {
        sd_bus_message* received = nullptr;
        if (sd_bus_process(link.client, &received) < 0)
        {
            return 0;
        }
        if (received != nullptr)
        {
            if (sd_bus_message_is_signal(received, "org.freedesktop.portal.Request", "Response") >
                0)
            {
                portal_results_fuzz::Read(data[0], received);
            }
            sd_bus_message_unref(received);
            return 0;
        }
    }
    return 0;
}
