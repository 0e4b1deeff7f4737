#include <gtest/gtest.h>

#include "tests/transport/TransportTestEnvironment.h"
#include "transport/connections/tunnel/CHttpConnectionOutgoing.h"

namespace klasiolib
{
namespace
{

// The factory's tunnel kinds: what each makes, with which carrier and port.
TEST(TunnelConnectionKindsTest, TheFactoryMakesTheTunnelConnections)
{
    kltest::TransportEnvironment environment;
    kltest::SessionRecorder recorder;
    struct Case
    {
        IConnection::PortIndex kind;
        bool outgoing;
        IConnection::ConnectionProtocol protocol;
        std::uint16_t port;
        bool withSession;
    };
    const Case cases[] = {
        {IConnection::PortIndexHttp, true, IConnection::Type_HttpOut, 80, true},
        {IConnection::PortIndexHttpFast, true, IConnection::Type_HttpOut, 80, true},
        {IConnection::PortIndexPort443, true, IConnection::Type_Tcp, 443, true},
        {IConnection::PortIndexHttp, false, IConnection::Type_Http, 80, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + (c.outgoing ? " outgoing" : " incoming"));
        const auto connection =
            c.outgoing ? IConnection::CreateConnection(
                             c.kind, static_cast<int>(SessionType::SessionType_MasterConnect),
                             recorder.Factories())
                       : IConnection::CreateConnection(c.kind, recorder.Factories());
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(c.protocol, connection->GetConnectionProtocol());
        EXPECT_EQ(c.port, connection->GetPortNumber());
        EXPECT_EQ(c.withSession, connection->GetRemoteSession() != nullptr);
        if (c.withSession)
        {
            EXPECT_EQ(c.protocol == IConnection::Type_Tcp ? Carrier::Type_Tcp : Carrier::Type_Http,
                      connection->GetCarrier()->GetType());
        }
        connection->Close(false);
    }
}

}  // namespace
}  // namespace klasiolib
