#include "platform/net/SocketOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/files/FileDescriptor.h"

namespace klplatform
{
namespace
{

Ipv4Endpoint EndOf(int fd, bool peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (peer)
    {
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    else
    {
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

// A loopback connection made here: the listener's accepted end and the
// client end, both this process's.
struct LoopbackPair
{
    LoopbackPair()
    {
        listener.Reset(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener.Get(), 1);
        socklen_t length = sizeof address;
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        client.Reset(::socket(AF_INET, SOCK_STREAM, 0));
        connected =
            ::connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        accepted.Reset(::accept(listener.Get(), nullptr, nullptr));
    }
    FileDescriptor listener;
    FileDescriptor client;
    FileDescriptor accepted;
    bool connected = false;
};

TEST(SocketOwnersTest, TheKernelNamesThisUserAsOwnerOfBothEnds)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.connected && pair.accepted.IsValid());
    const auto owners = SocketOwners::Create();
    // The client's socket, found from the accepting side's view of it.
    const auto owner =
        owners->FindTcpOwner(EndOf(pair.accepted.Get(), true), EndOf(pair.accepted.Get(), false));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->uid, ::geteuid());
    EXPECT_NE(owner->inode, 0u);
    EXPECT_TRUE(owners->ProcessHoldsSocket(static_cast<int>(::getpid()), owner->inode));
    EXPECT_FALSE(owners->ProcessHoldsSocket(static_cast<int>(::getpid()), owner->inode + 1000000));
    EXPECT_FALSE(owners->ProcessHoldsSocket(1 << 30, owner->inode));

    // The accepted end is a socket of its own, with another inode.
    const auto other =
        owners->FindTcpOwner(EndOf(pair.accepted.Get(), false), EndOf(pair.accepted.Get(), true));
    ASSERT_TRUE(other);
    EXPECT_NE(other->inode, owner->inode);

    // A port next to the client's belongs to no such connection.
    Ipv4Endpoint wrong = EndOf(pair.client.Get(), false);
    wrong.port = static_cast<std::uint16_t>(wrong.port + 1);
    EXPECT_FALSE(owners->FindTcpOwner(wrong, EndOf(pair.client.Get(), true)));
}

// The fallback reads the kernel's own table: it must find the same owner
// and inode there.
TEST(SocketOwnersTest, TheTcpTableGivesTheSameAnswer)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.connected);
    std::ifstream file("/proc/net/tcp");
    if (!file)
    {
        GTEST_SKIP() << "no /proc/net/tcp";
    }
    std::ostringstream table;
    table << file.rdbuf();
    const Ipv4Endpoint own = EndOf(pair.client.Get(), false);
    const Ipv4Endpoint peer = EndOf(pair.client.Get(), true);
    const auto fromTable = FindTcpOwnerInTable(table.str(), own, peer);
    const auto fromKernel = SocketOwners::Create()->FindTcpOwner(own, peer);
    ASSERT_TRUE(fromTable);
    ASSERT_TRUE(fromKernel);
    EXPECT_EQ(fromTable->uid, fromKernel->uid);
    EXPECT_EQ(fromTable->inode, fromKernel->inode);
}

TEST(SocketOwnersTest, TableLinesThatDoNotFitAreSkipped)
{
    const std::string header =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n";
    const Ipv4Endpoint own{0x7f000001, 0x1f90};
    const Ipv4Endpoint peer{0x7f000001, 0x0016};
    struct Case
    {
        const char* name;
        std::string line;
        bool found;
    };
    const Case cases[] = {
        {"established",
         "   0: 0100007F:1F90 0100007F:0016 01 00000000:00000000 00:00000000 "
         "00000000  1000        0 4242 1 0000000000000000 20 4 30 10 -1",
         true},
        {"time-wait remnant",
         "   0: 0100007F:1F90 0100007F:0016 06 00000000:00000000 "
         "00:00000000 00000000     0        0 0 1",
         false},
        {"other port",
         "   0: 0100007F:1F91 0100007F:0016 01 00000000:00000000 00:00000000 "
         "00000000  1000        0 4242 1",
         false},
        {"cut short", "   0: 0100007F:1F90 0100007F:0016 01", false},
        {"not hex",
         "   0: 0100007G:1F90 0100007F:0016 01 00000000:00000000 00:00000000 "
         "00000000  1000        0 4242 1",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto owner = FindTcpOwnerInTable(header + c.line + "\n", own, peer);
        ASSERT_EQ(owner.has_value(), c.found);
        if (owner)
        {
            EXPECT_EQ(owner->uid, 1000u);
            EXPECT_EQ(owner->inode, 4242u);
        }
    }
}

}  // namespace
}  // namespace klplatform
