#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/files/FileDescriptor.h"
#include "platform/net/SocketOwner.h"

namespace klplatform
{
namespace
{

// A slow kernel answer must not hold the caller (the IPC server's accept)
// for long.
constexpr timeval kAnswerTimeout{1, 0};

// Every TCP state but TIME_WAIT: a socket in that state is a remnant that the
// kernel reports as owned by user 0.
constexpr std::uint32_t kOwnedStates = ~(1u << TCP_TIME_WAIT);

enum class Lookup
{
    Found,
    NotFound,
    Unavailable  // no answer from netlink: ask the TCP table
};

Lookup AskNetlink(const Ipv4Endpoint& socketEnd, const Ipv4Endpoint& peerEnd, SocketOwner& owner)
{
    const FileDescriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket.IsValid())
    {
        return Lookup::Unavailable;
    }
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerTimeout, sizeof kAnswerTimeout);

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
    message.request.idiag_states = kOwnedStates;
    message.request.id.idiag_sport = htons(socketEnd.port);
    message.request.id.idiag_dport = htons(peerEnd.port);
    message.request.id.idiag_src[0] = htonl(socketEnd.address);
    message.request.id.idiag_dst[0] = htonl(peerEnd.address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Get(), &message, sizeof message, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
    {
        return Lookup::Unavailable;
    }
    alignas(nlmsghdr) std::uint8_t buffer[8192];
    const ssize_t received = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (received <= 0)
    {
        return Lookup::Unavailable;
    }
    std::size_t left = static_cast<std::size_t>(received);
    for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left))
    {
        if (header->nlmsg_type == NLMSG_ERROR)
        {
            // An exact look-up of a socket that does not exist ends in ENOENT.
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            return header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT
                       ? Lookup::NotFound
                       : Lookup::Unavailable;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        {
            return Lookup::Unavailable;
        }
        const auto* answer = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        if (answer->idiag_state != TCP_TIME_WAIT &&
            ntohs(answer->id.idiag_sport) == socketEnd.port &&
            ntohs(answer->id.idiag_dport) == peerEnd.port &&
            ntohl(answer->id.idiag_src[0]) == socketEnd.address &&
            ntohl(answer->id.idiag_dst[0]) == peerEnd.address)
        {
            owner.uid = answer->idiag_uid;
            owner.inode = answer->idiag_inode;
            return Lookup::Found;
        }
    }
    return Lookup::NotFound;
}

class KernelSocketOwners final : public SocketOwners
{
public:
    std::optional<SocketOwner> FindTcpOwner(const Ipv4Endpoint& socketEnd,
                                            const Ipv4Endpoint& peerEnd) const override
    {
        SocketOwner owner;
        switch (AskNetlink(socketEnd, peerEnd, owner))
        {
            case Lookup::Found:
                return owner;
            case Lookup::NotFound:
                return std::nullopt;
            case Lookup::Unavailable:
                break;
        }
        std::ifstream file("/proc/net/tcp");
        if (!file)
        {
            return std::nullopt;
        }
        std::ostringstream text;
        text << file.rdbuf();
        return FindTcpOwnerInTable(text.str(), socketEnd, peerEnd);
    }

    bool ProcessHoldsSocket(int pid, std::uint64_t inode) const override
    {
        if (pid <= 0)
        {
            return false;
        }
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
        if (!directory)
        {
            return false;
        }
        const std::string wanted = "socket:[" + std::to_string(inode) + "]";
        bool found = false;
        while (const dirent* entry = ::readdir(directory.get()))
        {
            char target[64];
            const std::string link = folder + "/" + entry->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
            if (length > 0 && static_cast<std::size_t>(length) == wanted.size() &&
                wanted.compare(0, wanted.size(), target, static_cast<std::size_t>(length)) == 0)
            {
                found = true;
                break;
            }
        }
        return found;
    }
};

// "0100007F:1F90" (the address as the kernel prints its network-order word,
// the port in host order).
bool ParseTableEndpoint(const std::string& field, Ipv4Endpoint& endpoint)
{
    unsigned address = 0;
    unsigned port = 0;
    char end = 0;
    if (field.size() != 13 || std::sscanf(field.c_str(), "%8x:%4x%c", &address, &port, &end) != 2)
    {
        return false;
    }
    endpoint.address = ntohl(static_cast<std::uint32_t>(address));
    endpoint.port = static_cast<std::uint16_t>(port);
    return true;
}

}  // namespace

std::unique_ptr<SocketOwners> SocketOwners::Create()
{
    return std::make_unique<KernelSocketOwners>();
}

std::optional<SocketOwner> FindTcpOwnerInTable(const std::string& table,
                                               const Ipv4Endpoint& socketEnd,
                                               const Ipv4Endpoint& peerEnd)
{
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line))
    {
        // sl local remote st tx:rx tr:when retransmits uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        std::uint64_t uid = 0;
        std::uint64_t timeout = 0;
        std::uint64_t inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
        {
            continue;
        }
        Ipv4Endpoint own;
        Ipv4Endpoint other;
        if (!ParseTableEndpoint(local, own) || !ParseTableEndpoint(remote, other) ||
            state == "06" || uid > 0xffffffffu)
        {
            continue;  // TIME_WAIT (06) sockets have no owner
        }
        if (own.address == socketEnd.address && own.port == socketEnd.port &&
            other.address == peerEnd.address && other.port == peerEnd.port)
        {
            return SocketOwner{static_cast<std::uint32_t>(uid), inode};
        }
    }
    return std::nullopt;
}

}  // namespace klplatform
