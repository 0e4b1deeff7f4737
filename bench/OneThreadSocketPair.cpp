#include "bench/OneThreadSocketPair.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace klbench
{
namespace
{
bool MakeNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool WatchFor(int epoll, int socket, std::uint32_t events, int operation)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = socket;
    return epoll_ctl(epoll, operation, socket, &event) == 0;
}
}  // namespace

OneThreadSocketPair::OneThreadSocketPair()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
    {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    {
        m_writer = socket(AF_INET, SOCK_STREAM, 0);
        if (m_writer >= 0 &&
            connect(m_writer, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        {
            m_reader = accept(listener, nullptr, nullptr);
        }
    }
    close(listener);
    m_epoll = epoll_create1(0);
    if (!IsOpen() || !MakeNonBlocking(m_writer) || !MakeNonBlocking(m_reader) ||
        !WatchFor(m_epoll, m_reader, EPOLLIN, EPOLL_CTL_ADD) ||
        !WatchFor(m_epoll, m_writer, 0, EPOLL_CTL_ADD))
    {
        close(m_epoll);
        m_epoll = -1;
    }
}

OneThreadSocketPair::~OneThreadSocketPair()
{
    for (const int descriptor : {m_epoll, m_writer, m_reader})
    {
        if (descriptor >= 0)
        {
            close(descriptor);
        }
    }
}

bool OneThreadSocketPair::Move(const std::vector<std::uint8_t>& bytes,
                               std::vector<std::uint8_t>& received)
{
    std::size_t written = 0;
    std::size_t read = 0;
    bool waitingToWrite = false;
    while (read < bytes.size())
    {
        bool progress = false;
        if (written < bytes.size())
        {
            const ssize_t count =
                send(m_writer, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (count > 0)
            {
                written += static_cast<std::size_t>(count);
                progress = true;
            }
            else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            {
                return false;
            }
        }
        const ssize_t count = recv(m_reader, received.data() + read % received.size(),
                                   received.size() - read % received.size(), 0);
        if (count > 0)
        {
            read += static_cast<std::size_t>(count);
            progress = true;
        }
        else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        {
            return false;
        }
        if (progress)
        {
            continue;
        }
        // Neither end can move: sleep in epoll until one can, watching the
        // writer only while it has bytes left.
        const bool wantWrite = written < bytes.size();
        if (wantWrite != waitingToWrite &&
            !WatchFor(m_epoll, m_writer, wantWrite ? std::uint32_t{EPOLLOUT} : 0U, EPOLL_CTL_MOD))
        {
            return false;
        }
        waitingToWrite = wantWrite;
        epoll_event events[2];
        if (epoll_wait(m_epoll, events, 2, 1000) < 0 && errno != EINTR)
        {
            return false;
        }
    }
    return true;
}

}  // namespace klbench
