#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/files/FileDescriptor.h"
#include "platform/machine/DefaultRouteWatch.h"

namespace klplatform
{

void ReadRouteDump(const std::uint8_t* buffer, std::size_t length, std::uint32_t sequence,
                   bool& defaultRoute, bool& done)
{
    std::size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr))
    {
        nlmsghdr header;
        std::memcpy(&header, buffer + offset, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > length - offset)
        {
            return;
        }
        if (header.nlmsg_seq == sequence)
        {
            if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR)
            {
                done = true;
                return;
            }
            if (header.nlmsg_type == RTM_NEWROUTE &&
                header.nlmsg_len >= NLMSG_LENGTH(sizeof(rtmsg)))
            {
                rtmsg route;
                std::memcpy(&route, buffer + offset + NLMSG_HDRLEN, sizeof route);
                if (route.rtm_family == AF_INET && route.rtm_dst_len == 0 &&
                    route.rtm_table == RT_TABLE_MAIN && route.rtm_type == RTN_UNICAST)
                {
                    defaultRoute = true;
                }
            }
        }
        offset += NLMSG_ALIGN(header.nlmsg_len);
        if (offset > length)
        {
            return;
        }
    }
}

namespace
{

constexpr std::size_t kReceiveBufferSize = 32768;

FileDescriptor OpenNetlink(std::uint32_t groups, int& error)
{
    FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket.IsValid())
    {
        error = errno;
        return socket;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = groups;
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        error = errno;
        socket.Reset();
    }
    return socket;
}

class DefaultRouteWatchLinux : public DefaultRouteWatch
{
public:
    DefaultRouteWatchLinux(FileDescriptor changes, FileDescriptor wake)
        : m_changes(std::move(changes)), m_wake(std::move(wake))
    {
    }

    bool HasDefaultRoute() override
    {
        int error = 0;
        FileDescriptor socket = OpenNetlink(0, error);
        if (!socket.IsValid())
        {
            return false;
        }
        struct
        {
            nlmsghdr header;
            rtmsg route;
        } request{};
        const std::uint32_t sequence = ++m_sequence;
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        request.header.nlmsg_type = RTM_GETROUTE;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = sequence;
        request.route.rtm_family = AF_INET;
        if (::send(socket.Get(), &request, request.header.nlmsg_len, 0) < 0)
        {
            return false;
        }
        std::vector<std::uint8_t> buffer(kReceiveBufferSize);
        bool defaultRoute = false;
        bool done = false;
        while (!done)
        {
            const ssize_t received = ::recv(socket.Get(), buffer.data(), buffer.size(), 0);
            if (received <= 0)
            {
                if (received < 0 && errno == EINTR)
                {
                    continue;
                }
                return false;
            }
            ReadRouteDump(buffer.data(), static_cast<std::size_t>(received), sequence, defaultRoute,
                          done);
        }
        return defaultRoute;
    }

    WaitResult Wait(int& error) override
    {
        for (;;)
        {
            if (m_interrupted.load())
            {
                return WaitResult::Interrupted;
            }
            pollfd watched[2] = {{m_changes.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                error = errno;
                return WaitResult::Failed;
            }
            if (m_interrupted.load())
            {
                return WaitResult::Interrupted;
            }
            if ((watched[1].revents & POLLIN) != 0)
            {
                std::uint64_t count = 0;
                (void)::read(m_wake.Get(), &count, sizeof count);
                return WaitResult::Woken;
            }
            if ((watched[0].revents & (POLLERR | POLLHUP)) != 0)
            {
                error = EIO;
                return WaitResult::Failed;
            }
            if ((watched[0].revents & POLLIN) != 0)
            {
                // The messages themselves are not needed: the caller asks for
                // the table's state afresh. A lost message (ENOBUFS) is a change
                // too.
                std::vector<std::uint8_t> buffer(kReceiveBufferSize);
                const ssize_t received =
                    ::recv(m_changes.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (received < 0 && errno != ENOBUFS && errno != EAGAIN && errno != EINTR)
                {
                    error = errno;
                    return WaitResult::Failed;
                }
                return WaitResult::RouteChanged;
            }
        }
    }

    void Wake() override { Signal(); }

    void Interrupt() override
    {
        m_interrupted = true;
        Signal();
    }

private:
    void Signal()
    {
        const std::uint64_t one = 1;
        (void)::write(m_wake.Get(), &one, sizeof one);
    }

    FileDescriptor m_changes;
    FileDescriptor m_wake;
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::uint32_t> m_sequence{0};
};

}  // namespace

std::unique_ptr<DefaultRouteWatch> DefaultRouteWatch::Create(int& error)
{
    error = 0;
    FileDescriptor changes = OpenNetlink(RTMGRP_IPV4_ROUTE, error);
    if (!changes.IsValid())
    {
        return nullptr;
    }
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsValid())
    {
        error = errno;
        return nullptr;
    }
    return std::make_unique<DefaultRouteWatchLinux>(std::move(changes), std::move(wake));
}

}  // namespace klplatform
