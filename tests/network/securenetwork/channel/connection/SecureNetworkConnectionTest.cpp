// The secure connection itself: its pending callbacks, its send queue and
// what resets it (the error command, refused commands, the reset of queued
// sends).
#include <gtest/gtest.h>

#include "core/wire/BCommandValues.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "transport/router/CRCmdAck.h"

namespace
{

namespace cmd = klhelper::SecureNetworkCommands;
using klencrypt::SecureNetworkConnection;
using klhelper::BCommand;
using Message = kltest::InMemoryRouter::Message;

constexpr std::uint32_t kLocalID = 3001;
constexpr std::uint32_t kPeerID = 3002;

struct ConnectionOutcome
{
    int calls = 0;
    boost::system::error_code error;

    klencrypt::ISecureNetwork::Completion Handler()
    {
        return [this](const boost::system::error_code& e, const BCommand&)
        {
            ++calls;
            error = e;
        };
    }
};

// A router path that lets a test act while a send is on its way (the
// connection's mutex released, its queue being drained).
class InterceptingPath : public klnetwork::IKeepAliveRouterPath
{
public:
    explicit InterceptingPath(std::shared_ptr<klnetwork::IKeepAliveRouterPath> path)
        : m_path(std::move(path))
    {
    }
    bool SendRouterCommand(std::uint32_t destination, std::uint32_t sender, const BCommand& command,
                           AckHandler&& handler, std::chrono::seconds timeout) override
    {
        if (onSend)
        {
            auto action = std::move(onSend);
            onSend = nullptr;
            action(command);
        }
        return m_path->SendRouterCommand(destination, sender, command, std::move(handler), timeout);
    }
    std::function<void(const BCommand&)> onSend;

private:
    std::shared_ptr<klnetwork::IKeepAliveRouterPath> m_path;
};

class SecureNetworkConnectionTest : public ::testing::Test
{
protected:
    SecureNetworkConnectionTest()
        : m_local(m_world.AddMachine(kLocalID)), m_peer(m_world.AddMachine(kPeerID))
    {
        m_answers = m_peer.Network()->RegisterCommandReceiver(
            99, [](const klencrypt::SecureNetworkData& data)
            { data.acknowledgement->Complete(BCommand(2, 99, nullptr).Serialize(), 1); });
    }

    std::shared_ptr<SecureNetworkConnection> Connection()
    {
        return m_local.GetConnectionMap()->GetConnectionForSend(kPeerID, m_local.Network());
    }

    void SendPayload(ConnectionOutcome& outcome)
    {
        m_local.Network()->SendSecurePayload(
            kPeerID, cmd::PayloadBCommand, BCommand(1, 99, nullptr).Serialize(), outcome.Handler());
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_local;
    kltest::SimulatedMachine& m_peer;
    boost::signals2::scoped_connection m_answers;
};

TEST_F(SecureNetworkConnectionTest, PendingCallbacksRunOnceWhenTheHandshakeHasEnded)
{
    const auto connection = Connection();
    int duringHandshake = 0;
    int stateSeen = -1;
    connection->AddPendingCallback(
        [&]
        {
            ++duringHandshake;
            stateSeen = connection->GetState();
        });
    connection->AddPendingCallback(nullptr);
    EXPECT_EQ(0, duringHandshake);
    m_world.Pump();
    EXPECT_EQ(1, duringHandshake);
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, stateSeen);

    int afterwards = 0;
    connection->AddPendingCallback([&afterwards] { ++afterwards; });
    EXPECT_EQ(1, afterwards) << "run at once in the caller's thread";
    connection->Reset();
    EXPECT_EQ(1, duringHandshake);

    // A handshake that fails runs them with the closed state.
    m_world.GetRouter().SetTamper([](Message& message)
                                  { return message.command.GetCommandType() != cmd::ClientHello; });
    const auto failing = Connection();
    stateSeen = -1;
    failing->AddPendingCallback([&] { stateSeen = failing->GetState(); });
    m_world.Advance(std::chrono::seconds(12));
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, stateSeen);
}

TEST_F(SecureNetworkConnectionTest, AResetCompletesTheQueuedSendsItDrops)
{
    m_world.Connect(m_local, kPeerID);
    const auto connection = Connection();
    ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());

    auto path = std::make_shared<InterceptingPath>(m_local.GetNeighbours().routerPath);
    auto neighbours = m_local.GetNeighbours();
    neighbours.routerPath = path;
    m_local.SetNeighbours(neighbours);

    ConnectionOutcome first;
    ConnectionOutcome queued;
    // While the first packet leaves, a second one is queued behind it and the
    // connection is reset before the drain reaches it.
    path->onSend = [&](const BCommand&)
    {
        EXPECT_TRUE(connection->SendPacket(kPeerID, cmd::PayloadBCommand,
                                           BCommand(1, 99, nullptr).Serialize(), m_local.Network(),
                                           queued.Handler()));
        connection->Reset();
        EXPECT_EQ(1, queued.calls) << "completed by the reset";
    };
    SendPayload(first);
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::ConnectionReset),
              queued.error);
    m_world.Pump();
    EXPECT_EQ(1, queued.calls);
    EXPECT_EQ(1, first.calls);
}

TEST_F(SecureNetworkConnectionTest, TheErrorCommandAsAReply)
{
    struct Case
    {
        const char* name;
        std::function<BCommand()> reply;
        int expectedState;
        boost::system::error_code expectedError;
    };
    const Case cases[] = {
        {"reset flag 0: passed on",
         []
         {
             BCommand error(cmd::SecureNetworkError, cmd::kCommandClass, nullptr);
             klhelper::AddParamUInt8(error, cmd::error::kParamReset, 0);
             klhelper::AddParamUInt32(error, cmd::error::kParamCode, 6);
             return error;
         },
         SecureNetworkConnection::STATE_CONNECTED,
         klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse)},
        {"reset flag 1 without a value: connection error",
         []
         {
             BCommand error(cmd::SecureNetworkError, cmd::kCommandClass, nullptr);
             klhelper::AddParamUInt8(error, cmd::error::kParamReset, 1);
             return error;
         },
         SecureNetworkConnection::STATE_CLOSED,
         klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::ConnectionError)},
        {"reset flag 1 with 7",
         []
         {
             BCommand error(cmd::SecureNetworkError, cmd::kCommandClass, nullptr);
             klhelper::AddParamUInt8(error, cmd::error::kParamReset, 1);
             klhelper::AddParamUInt32(error, cmd::error::kParamCode, 7);
             return error;
         },
         SecureNetworkConnection::STATE_CLOSED,
         klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::ConnectionNotFound)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_world.GetRouter().SetTamper(nullptr);
        m_world.Connect(m_local, kPeerID);
        const auto connection = Connection();
        ASSERT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
        m_world.GetRouter().SetTamper(
            [&c](Message& message)
            {
                if (message.kind == Message::Kind::Reply &&
                    message.command.GetCommandType() == cmd::SecurePacket)
                {
                    message.command = c.reply();
                }
                return true;
            });
        ConnectionOutcome outcome;
        SendPayload(outcome);
        m_world.Pump();
        EXPECT_EQ(c.expectedError, outcome.error);
        EXPECT_EQ(c.expectedState, connection->GetState());
        connection->Reset();
    }
}

TEST_F(SecureNetworkConnectionTest, AnUnexpectedCommandFailsTheConnectionAndTellsThePeer)
{
    m_world.Connect(m_local, kPeerID);
    const auto connection = Connection();
    m_world.GetRouter().ClearTraffic();
    connection->HandleBCommand(BCommand(cmd::ServerHello, cmd::kCommandClass, nullptr),
                               m_local.Network(), nullptr);
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, connection->GetState());
    EXPECT_TRUE(m_log.Contains("unexpected command: 3"));
    EXPECT_TRUE(m_log.Contains("SecureNetworkConnection::Fail(): Resetting connection"));
    m_world.Pump();
    ASSERT_FALSE(m_world.GetRouter().GetTraffic().empty());
    const Message& notice = m_world.GetRouter().GetTraffic().front();
    EXPECT_EQ(kPeerID, notice.to);
    EXPECT_EQ(cmd::SecureNetworkError, notice.command.GetCommandType());
    EXPECT_EQ(6u, notice.command.GetParamUInt(cmd::error::kParamCode).second);
    EXPECT_EQ(std::make_pair(1u, static_cast<std::uint8_t>(1)),
              notice.command.GetParamUChar(cmd::error::kParamReset));
}

TEST_F(SecureNetworkConnectionTest, TheErrorCommandReceivedOnAConnectionResetsIt)
{
    m_world.Connect(m_local, kPeerID);
    const auto connection = Connection();
    std::uint32_t result = 0;
    auto ack = klhelper::CRCmdAck::Create([&result](klhelper::CRCmdAck::TContent& content)
                                          { result = content.ackResult; });
    BCommand keep(cmd::SecureNetworkError, cmd::kCommandClass, nullptr);
    klhelper::AddParamUInt8(keep, cmd::error::kParamReset, 0);
    connection->HandleBCommand(keep, m_local.Network(), ack);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(SecureNetworkConnection::STATE_CONNECTED, connection->GetState());
    klhelper::AddParamUInt8(keep, cmd::error::kParamReset, 1);
    connection->HandleBCommand(keep, m_local.Network(), nullptr);
    EXPECT_EQ(SecureNetworkConnection::STATE_CLOSED, connection->GetState());
    EXPECT_TRUE(m_log.Contains("Handle_SecureNetworkError: resetting Connection"));
}

TEST_F(SecureNetworkConnectionTest, TheDescriptionNamesBothConnectionNumbers)
{
    m_world.Connect(m_local, kPeerID);
    const auto local = Connection();
    const auto peer = m_peer.GetConnectionMap()->GetConnectionForSend(kLocalID, m_peer.Network());
    EXPECT_EQ(L"[ remoteID: 3002 connection: " + std::to_wstring(local->GetConnectionID()) +
                  L" remoteConnection: " + std::to_wstring(peer->GetConnectionID()) + L" ]",
              local->ToString());
}

}  // namespace
