#include "network/ipc/LoopbackPeerIdentity.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "core/logging/Logging.h"

namespace klnetwork
{
namespace
{

class NetlinkSocket
{
public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int Get() const { return m_fd; }

private:
    const int m_fd;
};

}  // namespace

int LoopbackPeerUser(std::uint16_t localPort, std::uint16_t peerPort)
{
    NetlinkSocket socket;
    if (socket.Get() < 0)
    {
        klhelper::Log(L"LoopbackPeerUser(): no socket diagnostics", klhelper::LogLevelError);
        return -1;
    }
    // A slow kernel answer must not hold the IPC server's strand for long.
    timeval timeout{1, 0};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    std::memset(&message, 0, sizeof message);
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is the peer port, its destination ours.
    message.request.id.idiag_sport = htons(peerPort);
    message.request.id.idiag_dport = htons(localPort);
    message.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    message.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Get(), &message, sizeof message, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
    {
        return -1;
    }

    alignas(nlmsghdr) std::uint8_t buffer[8192];
    const ssize_t received = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (received <= 0)
    {
        return -1;
    }
    std::size_t left = static_cast<std::size_t>(received);
    for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left))
    {
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        {
            return -1;
        }
        const auto* answer = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        if (ntohs(answer->id.idiag_sport) == peerPort && ntohs(answer->id.idiag_dport) == localPort)
        {
            return static_cast<int>(answer->idiag_uid);
        }
    }
    return -1;
}

}  // namespace klnetwork
