// The other process of the loopback IPC tests. Modes:
//   raw-exchange <port> <count>: connects with a plain socket, writes
//     <count> numbered command frames in odd-sized chunks (so that frames
//     are split at arbitrary offsets and several arrive per read), then reads
//     <count> frames back in odd-sized reads, checks that they are the same
//     commands in the same order, and closes.
//   connector-echo <port>: connects with CTcpProcessConnector and sends back
//     every command it receives, until the link is closed.
//   accept-after-emfile: runs an accept server, lets a client connect while
//     the descriptor table is full, frees it and checks that the client is
//     accepted all the same, and a second one after it. (A process of its
//     own, since running out of descriptors disturbs everything else in it.)
// Exit status 0 means every check passed; other values name the failure.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

#include <thread>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CAcceptServer.h"
#include "core/io/CIOService.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcFrame.h"

namespace
{

enum ExitCode
{
    ExitOk = 0,
    ExitUsage = 2,
    ExitConnect = 3,
    ExitSend = 4,
    ExitReceive = 5,
    ExitWrongCommand = 6,
    ExitNoClose = 7,
    ExitAcceptedWhileFull = 8,
    ExitNotAcceptedAfterwards = 9
};

// The same numbered commands as the tests build (type 1, parameter 1 the
// index, parameter 2 a filler of varying length).
klhelper::BCommand NumberedCommand(std::uint32_t index)
{
    klhelper::BCommand command(1);
    std::uint8_t bytes[4];
    klhelper::WriteLE32(bytes, index);
    command.AddParam(1, bytes, 4);
    const std::string filler((index * 37) % 300 + 1, static_cast<char>('a' + index % 26));
    command.AddParam(2, filler);
    return command;
}

// Chunk sizes that do not line up with frame boundaries.
std::size_t OddChunk(std::size_t step)
{
    static const std::size_t sizes[] = {1, 3, 7, 2, 13, 5, 4093, 1, 97, 8, 65537, 11, 600, 9};
    return sizes[step % (sizeof sizes / sizeof sizes[0])];
}

int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::uint8_t* bytes, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0)
        {
            return false;
        }
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

int RawExchange(std::uint16_t port, std::uint32_t count)
{
    const int fd = Connect(port);
    if (fd < 0)
    {
        return ExitConnect;
    }
    std::vector<std::uint8_t> stream;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        const auto frame = klhelper::IpcFrame::Build(NumberedCommand(index));
        stream.insert(stream.end(), frame->begin(), frame->end());
    }
    for (std::size_t offset = 0, step = 0; offset < stream.size(); ++step)
    {
        const std::size_t chunk = std::min(OddChunk(step), stream.size() - offset);
        if (!SendAll(fd, stream.data() + offset, chunk))
        {
            return ExitSend;
        }
        offset += chunk;
    }

    std::vector<std::uint8_t> received;
    std::size_t parsed = 0;
    std::uint32_t next = 0;
    std::uint8_t buffer[70000];
    for (std::size_t step = 0; next < count; ++step)
    {
        const ssize_t got = ::recv(fd, buffer, OddChunk(step * 5 + 1), 0);
        if (got <= 0)
        {
            return ExitReceive;
        }
        received.insert(received.end(), buffer, buffer + got);
        for (;;)
        {
            const std::size_t available = received.size() - parsed;
            if (available < klhelper::IpcFrame::kHeaderSize)
            {
                break;
            }
            const auto header = klhelper::IpcFrame::ReadHeader(received.data() + parsed);
            if (header.headerSize != 8 || header.version != 1)
            {
                return ExitWrongCommand;
            }
            if (available < 8 + static_cast<std::size_t>(header.payloadLength))
            {
                break;
            }
            klhelper::BCommand command;
            const std::int32_t used = command.Parse(
                received.data() + parsed + 8, static_cast<std::int32_t>(header.payloadLength));
            const klhelper::BCommand expected = NumberedCommand(next);
            if (used != static_cast<std::int32_t>(header.payloadLength) ||
                command.GetParamUInt(1).second != next ||
                command.GetParamStringA(2).second != expected.GetParamStringA(2).second)
            {
                return ExitWrongCommand;
            }
            parsed += 8 + header.payloadLength;
            ++next;
        }
    }
    ::close(fd);
    return ExitOk;
}

int ConnectorEcho(std::uint16_t port)
{
    auto closed = std::make_shared<std::promise<void>>();
    auto connector = klhelper::CTcpProcessConnector::Create(
        [closed](std::weak_ptr<klhelper::CProcessConnector> weak,
                 klhelper::CProcessConnector::EventFuncError reason)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            if (reason == klhelper::CProcessConnector::DataAvailable)
            {
                while (const auto command = self->ReadBCommand())
                {
                    self->SendBCommand(*command);
                }
                return;
            }
            if (reason == klhelper::CProcessConnector::ConnectionClosed)
            {
                self->CloseConnection(klhelper::CProcessConnector::DataAvailable);
                closed->set_value();
            }
        });
    int result = ExitConnect;
    if (connector->StartClient(port, false))
    {
        result =
            closed->get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready
                ? ExitOk
                : ExitNoClose;
    }
    connector.reset();
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return result;
}

bool WaitForConnectors(const klhelper::CAcceptServer& server, std::size_t count)
{
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        if (server.GetConnectors()->size() >= count)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int AcceptAfterRunningOutOfDescriptors()
{
    klhelper::CLogging::Instance().SetLogLevel(klhelper::LogLevelDebug);
    klhelper::CLogging::Instance().SetLoggingEnabled(true);
    int result = ExitOk;
    {
        auto server = klhelper::CAcceptServer::Create(
            0,
            [](std::weak_ptr<klhelper::CProcessConnector>,
               klhelper::CProcessConnector::EventFuncError) {},
            klhelper::CAcceptServer::Connector::kLoopbackAddress, nullptr,
            std::chrono::milliseconds(20));
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &limit);

        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        std::vector<int> fillers;
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
        {
            fillers.push_back(fd);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->GetPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            result = ExitConnect;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several failed accepts
        const std::size_t acceptedWhileFull = server->GetConnectors()->size();
        for (const int fd : fillers)
        {
            ::close(fd);
        }
        if (result == ExitOk && acceptedWhileFull != 0)
        {
            result = ExitAcceptedWhileFull;
        }
        if (result == ExitOk && !WaitForConnectors(*server, 1))
        {
            result = ExitNotAcceptedAfterwards;
        }
        const int second = Connect(server->GetPort());
        if (result == ExitOk && !WaitForConnectors(*server, 2))
        {
            result = ExitNotAcceptedAfterwards;
        }
        ::close(second);
        ::close(client);
        server->Stop();
    }
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "accept-after-emfile")
    {
        return AcceptAfterRunningOutOfDescriptors();
    }
    if (argc < 3)
    {
        return ExitUsage;
    }
    const std::string mode = argv[1];
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    if (mode == "raw-exchange" && argc == 4)
    {
        return RawExchange(port, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    }
    if (mode == "connector-echo")
    {
        return ConnectorEcho(port);
    }
    return ExitUsage;
}
