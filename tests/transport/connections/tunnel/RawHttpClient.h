#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace kltest
{

// One plain TCP connection to a loopback port with blocking calls and time
// limits, for writing requests byte by byte as a client would and reading
// the answers exactly as they arrive.
class RawHttpClient
{
public:
    // `from` is the local address to connect from (any 127/8 address).
    explicit RawHttpClient(std::uint16_t port, const char* from = "127.0.0.1")
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_fd >= 0 &&
                      bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
                      connect(m_fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0;
    }
    ~RawHttpClient()
    {
        if (m_fd >= 0)
        {
            close(m_fd);
        }
    }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool Connected() const { return m_connected; }

    bool Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t count =
                ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
            {
                return false;
            }
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    // Exactly `size` bytes, or what came before the peer closed or the limit.
    std::string Read(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::string received;
        while (received.size() < size)
        {
            const std::string more = ReadSome(size - received.size(), limit);
            if (more.empty())
            {
                break;
            }
            received += more;
        }
        return received;
    }

    // The head up to and with the empty line.
    std::string ReadHead(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::string head;
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)
        {
            const std::string byte = ReadSome(1, limit);
            if (byte.empty())
            {
                return head;
            }
            head += byte;
        }
        return head;
    }

    // A head and the body its Content-length announces (at most `bodyLimit`
    // bytes of it).
    std::string ReadAnswer(std::size_t bodyLimit = 1 << 20)
    {
        const std::string head = ReadHead();
        return head + Read(std::min(AnnouncedLength(head), bodyLimit));
    }

    static std::size_t AnnouncedLength(const std::string& head)
    {
        const std::string name = "Content-length: ";
        const std::size_t position = head.find(name);
        return position == std::string::npos
                   ? 0
                   : static_cast<std::size_t>(std::stoul(head.substr(position + name.size())));
    }

    // Whether nothing arrives within the limit (and the peer did not close).
    bool Silent(std::chrono::milliseconds limit = std::chrono::milliseconds(200))
    {
        pollfd descriptor{m_fd, POLLIN, 0};
        return poll(&descriptor, 1, static_cast<int>(limit.count())) == 0;
    }

    // Whether the peer closes without sending anything more.
    bool ClosedByPeer(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        pollfd descriptor{m_fd, POLLIN, 0};
        char byte = 0;
        return poll(&descriptor, 1, static_cast<int>(limit.count())) == 1 &&
               ::recv(m_fd, &byte, 1, 0) == 0;
    }

private:
    std::string ReadSome(std::size_t most, std::chrono::milliseconds limit)
    {
        pollfd descriptor{m_fd, POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(limit.count())) != 1)
        {
            return std::string();
        }
        char buffer[4096];
        const ssize_t count = ::recv(m_fd, buffer, std::min(most, sizeof(buffer)), 0);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }

    int m_fd = -1;
    bool m_connected = false;
};

}  // namespace kltest
