// The options of a session's stream connections, read back from the kernel:
// both the connecting and the accepted end of a loopback connection carry
// them.
#include "transport/connections/InteractiveTcpOptions.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <set>
#include <vector>

#include "tests/support/OpenDescriptors.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/IConnection.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klasiolib
{
namespace
{

// The kernel's number of TCP_RTO_MIN_US (Linux 6.15).
constexpr int kTcpRtoMinUs = 45;

std::optional<int> TcpOption(int socket, int option)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(socket, IPPROTO_TCP, option, &value, &length) != 0)
    {
        return std::nullopt;
    }
    return value;
}

bool IsConnectedTcp(int descriptor)
{
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    {
        return false;
    }
    length = sizeof listening;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 &&
           listening == 0;
}

// Whether this kernel has a per-socket retransmission floor at all.
bool KernelHasRtoMin()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool has = probe >= 0 && TcpOption(probe, kTcpRtoMinUs).has_value();
    if (probe >= 0)
    {
        ::close(probe);
    }
    return has;
}

TEST(InteractiveTcpOptionsTest, BothEndsOfASessionConnectionCarryTheOptions)
{
    kltest::TransportEnvironment environment;
    kltest::SessionRecorder recorder;
    const std::set<int> before = kltest::OpenDescriptors();
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    recorder.Factories());
    auto connection = IConnection::CreateConnection(
        IConnection::PortIndexTcp, static_cast<int>(SessionType::SessionType_RoutingSession),
        recorder.Factories());
    std::atomic<int> connected{0};
    connection->Connect(
        "127.0.0.1", server->GetPort(), std::nullopt,
        [&](ConnectResult result) { connected = static_cast<int>(result); }, 5);
    ASSERT_TRUE(kltest::WaitForTransport([&] { return connected == 1; }));
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return environment.Statistics().GetTotal(CAsioStatistics::IncomingConnects) == 1; }));

    const bool rtoMin = KernelHasRtoMin();
    std::vector<int> ends;
    for (const int descriptor : kltest::OpenDescriptors())
    {
        if (before.count(descriptor) == 0 && IsConnectedTcp(descriptor))
        {
            ends.push_back(descriptor);
        }
    }
    ASSERT_EQ(ends.size(), 2u) << "the connecting and the accepted end";
    for (const int end : ends)
    {
        SCOPED_TRACE(end);
        EXPECT_EQ(TcpOption(end, TCP_NODELAY), 1);
        EXPECT_EQ(TcpOption(end, TCP_THIN_LINEAR_TIMEOUTS), 1);
        if (rtoMin)
        {
            // The kernel rounds up to its clock's ticks; its default is 200 ms.
            const std::optional<int> floor = TcpOption(end, kTcpRtoMinUs);
            ASSERT_TRUE(floor.has_value());
            EXPECT_GE(*floor, static_cast<int>(kMinRetransmissionTimeoutUs));
            EXPECT_LT(*floor, 200000);
        }
    }
    connection->Close(false);
    CAcceptServer::StopAcceptServer(server);
}

}  // namespace
}  // namespace klasiolib
