#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace klplatform
{

// One end of an IPv4 TCP connection; the address in host byte order.
struct Ipv4Endpoint
{
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// What the kernel records of a socket: the user that owns it and its inode
// (the number that /proc/<pid>/fd links name as "socket:[inode]").
struct SocketOwner
{
    std::uint32_t uid = 0;
    std::uint64_t inode = 0;
};

// Who owns the sockets of this machine, as the kernel knows it. A process can
// claim anything about itself on a connection; the owner of its socket is
// what it cannot forge.
//
// Threads: any; calls do not share state.
class SocketOwners
{
public:
    virtual ~SocketOwners() = default;

    // The owner of the TCP socket whose own end is `socketEnd` and whose
    // peer is `peerEnd` (for the peer of an accepted connection: its remote
    // end, then the accepted socket's local end). Sockets in TIME_WAIT are
    // never matched: the kernel records no owner for them. Empty when the
    // kernel knows no such socket or cannot be asked. One blocking request to
    // the kernel of at most a second; it needs one file descriptor while it
    // runs.
    virtual std::optional<SocketOwner> FindTcpOwner(const Ipv4Endpoint& socketEnd,
                                                    const Ipv4Endpoint& peerEnd) const = 0;
    // Whether the process `pid` holds the socket with that inode open. False
    // when its descriptor table cannot be read (another user's process when
    // this one is not root, or no such process).
    virtual bool ProcessHoldsSocket(int pid, std::uint64_t inode) const = 0;

    // The kernel's socket diagnostics (netlink), with the TCP table of
    // /proc/net/tcp where netlink cannot be used.
    static std::unique_ptr<SocketOwners> Create();
};

// The owner of a socket in the text of a /proc/net/tcp table; empty when no
// line matches. Lines that do not parse are skipped.
std::optional<SocketOwner> FindTcpOwnerInTable(const std::string& table,
                                               const Ipv4Endpoint& socketEnd,
                                               const Ipv4Endpoint& peerEnd);

}  // namespace klplatform
