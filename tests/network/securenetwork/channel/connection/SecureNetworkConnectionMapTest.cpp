// The connection map of a machine on the in-memory router: lookups for sends
// and for received connection commands, the re-indexing by reachable IDs,
// and the idle close.
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"

#include <gtest/gtest.h>

#include "core/wire/BCommandValues.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "transport/router/CRCmdAck.h"

namespace
{

namespace cmd = klhelper::SecureNetworkCommands;
using klencrypt::SecureNetworkConnection;
using klhelper::BCommand;
using Message = kltest::InMemoryRouter::Message;

constexpr std::uint32_t kMachineA = 4001;
constexpr std::uint32_t kMachineB = 4002;
constexpr std::uint32_t kSessionOfB = 4102;  // another OS session of machine B

class SecureNetworkConnectionMapTest : public ::testing::Test
{
protected:
    SecureNetworkConnectionMapTest()
        : m_a(m_world.AddMachine(kMachineA)), m_b(m_world.AddMachine(kMachineB, {kSessionOfB}))
    {
    }

    std::shared_ptr<SecureNetworkConnection> ForSend(kltest::SimulatedMachine& machine,
                                                     std::uint32_t id)
    {
        return machine.GetConnectionMap()->GetConnectionForSend(id, machine.Network());
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_a;
    kltest::SimulatedMachine& m_b;
};

TEST_F(SecureNetworkConnectionMapTest, AConnectionIsFoundUnderEveryIdItsPeerReported)
{
    const auto connection = ForSend(m_a, kMachineB);
    m_world.Pump();
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
    EXPECT_EQ(std::vector<std::uint32_t>({kMachineB, kSessionOfB}), connection->GetReachableIDs());
    EXPECT_EQ(connection, ForSend(m_a, kSessionOfB));
    EXPECT_EQ(connection, ForSend(m_a, kMachineB));
    EXPECT_EQ(2u, m_a.GetConnectionMap()->GetEntryCount());

    connection->Reset();
    EXPECT_EQ(0u, m_a.GetConnectionMap()->GetEntryCount()) << "both entries lose it";
    EXPECT_EQ(0u, m_a.GetConnectionMap()->GetActivityCount());
    EXPECT_NE(connection, ForSend(m_a, kMachineB));
}

TEST_F(SecureNetworkConnectionMapTest, ASecondClientHelloReplacesTheIncomingConnection)
{
    ForSend(m_a, kMachineB);
    m_world.Pump();
    const auto first = ForSend(m_b, kMachineA);
    ASSERT_TRUE(first->IsIncoming());
    const std::uint32_t firstID = first->GetConnectionID();

    ForSend(m_a, kMachineB)->Reset();
    ForSend(m_a, kMachineB);
    m_world.Pump();
    const auto second = ForSend(m_b, kMachineA);
    EXPECT_NE(first, second);
    EXPECT_EQ(firstID + 1, second->GetConnectionID()) << "connection numbers count up by one";
    EXPECT_FALSE(m_b.GetConnectionMap()->FindConnection(kMachineA, firstID));
    EXPECT_EQ(second, m_b.GetConnectionMap()->FindConnection(kMachineA, second->GetConnectionID()));
}

TEST_F(SecureNetworkConnectionMapTest, ACommandForAConnectionBeingSetUpIsAnsweredAsUnknown)
{
    // A's client hello is held back: its outgoing connection has not
    // reported reachable IDs.
    m_world.GetRouter().SetTamper(
        [](Message& message) {
            return !(message.command.GetCommandType() == cmd::ClientHello &&
                     message.from == kMachineA);
        });
    const auto outgoing = ForSend(m_a, kMachineB);
    m_world.Pump();
    ASSERT_EQ(SecureNetworkConnection::STATE_CLIENT_HELLO_SENT, outgoing->GetState());

    BCommand packet(cmd::SecurePacket, cmd::kCommandClass, nullptr);
    klhelper::AddParamUInt32(packet, cmd::securepacket::kParamSender, kMachineB);
    klhelper::AddParamUInt32(packet, cmd::securepacket::kParamConnection,
                             outgoing->GetConnectionID());
    boost::system::error_code error;
    BCommand answer;
    m_world.GetRouter().Send(
        kMachineA, kMachineB, packet,
        [&](const boost::system::error_code& e, const BCommand& a)
        {
            error = e;
            answer = a;
        },
        std::chrono::seconds(12));
    m_world.Pump();
    EXPECT_FALSE(error);
    EXPECT_EQ(cmd::SecureNetworkError, answer.GetCommandType());
    EXPECT_EQ(7u, answer.GetParamUInt(cmd::error::kParamCode).second) << "Connection not found";
    EXPECT_TRUE(m_log.Contains("Sending Resetpacket for unknown connection: SenderID: 4002"));
}

TEST_F(SecureNetworkConnectionMapTest, SendsPreferTheConnectionBeingSetUpThenTheIncomingOne)
{
    // A's own connection to B is held up while B connects to A.
    m_world.GetRouter().SetTamper(
        [](Message& message) {
            return !(message.command.GetCommandType() == cmd::ClientHello &&
                     message.from == kMachineA);
        });
    const auto outgoing = ForSend(m_a, kMachineB);
    ForSend(m_b, kMachineA);
    m_world.Pump();
    m_world.GetRouter().SetTamper(nullptr);
    EXPECT_EQ(outgoing, ForSend(m_a, kMachineB)) << "the connection being set up wins";

    outgoing->Reset();
    const auto now = ForSend(m_a, kMachineB);
    EXPECT_NE(outgoing, now);
    EXPECT_TRUE(now->IsIncoming()) << "then the incoming one, before making a new one";
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, now->GetState());
}

TEST_F(SecureNetworkConnectionMapTest, SendsPreferTheIncomingConnectionToTheReachableOne)
{
    const auto reachable = ForSend(m_a, kMachineB);
    m_world.Pump();
    ForSend(m_b, kMachineA)->Reset();  // B's incoming one: B now connects on its own
    ForSend(m_b, kMachineA);
    m_world.Pump();
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, reachable->GetState());
    for (const std::uint32_t id : {kMachineB, kSessionOfB})
    {
        SCOPED_TRACE(id);
        const auto chosen = ForSend(m_a, id);
        EXPECT_NE(reachable, chosen);
        EXPECT_TRUE(chosen->IsIncoming());
    }
}

TEST_F(SecureNetworkConnectionMapTest, IdleConnectionsCloseAfterFiveMinutesAndNotBefore)
{
    const auto connection = ForSend(m_a, kMachineB);
    m_world.Pump();
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
    m_world.Advance(std::chrono::seconds(300));
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState())
        << "not during the clock's first five minutes, nor at exactly five idle";
    m_world.Advance(std::chrono::seconds(10));
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, connection->GetState());
    EXPECT_EQ(0u, m_a.GetConnectionMap()->GetEntryCount());
}

TEST_F(SecureNetworkConnectionMapTest, UseKeepsAConnectionOpen)
{
    const auto connection = ForSend(m_a, kMachineB);
    m_world.Pump();
    for (int minute = 0; minute < 8; ++minute)
    {
        m_world.Advance(std::chrono::seconds(60));
        ForSend(m_a, kMachineB);
    }
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
}

TEST_F(SecureNetworkConnectionMapTest, AUseJustBeforeACheckKeepsTheConnectionOpen)
{
    const auto connection = ForSend(m_a, kMachineB);
    m_world.Pump();
    m_world.Advance(std::chrono::milliseconds(300500));
    ForSend(m_a, kMachineB);
    m_a.GetConnectionMap()->CheckIdleConnections();
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
    EXPECT_EQ(1u, m_a.GetConnectionMap()->GetActivityCount());
}

// A connection forgotten while it is being set up comes back into the map
// once it is connected; used again within the second of its first use, it
// still counts as used and closes when idle.
TEST_F(SecureNetworkConnectionMapTest, AConnectionForgottenAndRegisteredAgainStillClosesWhenIdle)
{
    const auto connection = ForSend(m_a, kMachineB);
    m_a.GetConnectionMap()->ResetConnections();
    ASSERT_EQ(0u, m_a.GetConnectionMap()->GetActivityCount());
    m_world.Pump();
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
    ASSERT_EQ(connection, ForSend(m_a, kMachineB));
    EXPECT_EQ(1u, m_a.GetConnectionMap()->GetActivityCount());
    m_world.Advance(std::chrono::seconds(310));
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, connection->GetState());
    EXPECT_EQ(0u, m_a.GetConnectionMap()->GetEntryCount());
}

TEST_F(SecureNetworkConnectionMapTest, AfterShutdownNothingIsFoundAndNewConnectionsAreClosed)
{
    const auto map = m_a.GetConnectionMap();
    ForSend(m_a, kMachineB);
    m_world.Pump();
    const std::uint32_t id = ForSend(m_a, kMachineB)->GetConnectionID();
    map->Shutdown();
    EXPECT_FALSE(map->FindConnection(kMachineB, id));
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, ForSend(m_a, kMachineB)->GetState());
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, map->CreateIncomingConnection(9)->GetState());
}

}  // namespace
