// The registry of remote sessions: lookups by session ID and client ID, and
// ending every session when the network side goes offline.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"

namespace klasiolib
{
namespace sessionmanagertest
{
using namespace std::chrono_literals;
using kltest::WaitForTransport;

// The registry is the process's: sessions of an earlier test may still be
// ending on their strands when the next test starts.
::testing::AssertionResult EarlierSessionsGone()
{
    if (kltest::WaitUntil([] { return RemoteSessionManager::GetAllRemoteSessions().empty(); }))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << RemoteSessionManager::GetAllRemoteSessions().size() << " earlier sessions stay";
}

std::shared_ptr<RemoteSession> NewSession(SessionType type)
{
    return IConnection::CreateConnection(IConnection::PortIndexTcp, static_cast<int>(type),
                                         RemoteSessionFactories())
        ->GetRemoteSession();
}

TEST(RemoteSessionManagerTest, LookupsFindTheSessionThatHadTheKeyLongest)
{
    kltest::TransportEnvironment environment;
    const auto early = NewSession(SessionType::SessionType_RoutingSession);
    const auto late = NewSession(SessionType::SessionType_RoutingSession);
    // Sessions without an ID are not found by the ID 0.
    EXPECT_EQ(nullptr, RemoteSessionManager::FindRemoteSession(0));
    // The later session gets the ID first; the earlier one, next to it in
    // the index, second.
    late->SetSessionID(12345678, 1);
    early->SetSessionID(12345678, 2);
    EXPECT_EQ(late, RemoteSessionManager::FindRemoteSession(12345678));
    // Re-indexed under the same ID, it keeps its place.
    early->SetSessionID(12345678, 2);
    EXPECT_EQ(late, RemoteSessionManager::FindRemoteSession(12345678));
    late->SetSessionID(87654321, 1);
    EXPECT_EQ(early, RemoteSessionManager::FindRemoteSession(12345678));

    const auto incomingA =
        IConnection::CreateConnection(IConnection::PortIndexTcp, IncomingSessionFactories())
            ->GetRemoteSession();
    const auto incomingB =
        IConnection::CreateConnection(IConnection::PortIndexTcp, IncomingSessionFactories())
            ->GetRemoteSession();
    for (const auto& session : {incomingA, incomingB})
    {
        session->setSessionType(SessionType::SessionType_KeepAliveConnection);
    }
    incomingB->setClientID(555);
    incomingA->setClientID(555);
    early->setClientID(555);
    const SessionType keepAlive = SessionType::SessionType_KeepAliveConnection;
    EXPECT_EQ(incomingB,
              RemoteSessionManager::FindIncomingSessionOfClient(555, keepAlive, nullptr));
    EXPECT_EQ(incomingA,
              RemoteSessionManager::FindIncomingSessionOfClient(555, keepAlive, incomingB.get()));
    EXPECT_EQ(nullptr, RemoteSessionManager::FindIncomingSessionOfClient(
                           555, SessionType::SessionType_Ping, nullptr));
    EXPECT_EQ(4u, RemoteSessionManager::GetEntryCount());
}

// A peer that identifies itself to a session of the transport and then
// answers nothing, so that the session's end waits for it.
class SilentPeer
{
public:
    explicit SilentPeer(std::uint16_t port) : m_Socket(m_Service)
    {
        m_Socket.connect({boost::asio::ip::address_v4::loopback(), port});
        IdentifyRecord record;
        record.clientID = 4711;
        record.word3 = kIdentifyMajorVersion;
        record.version = kIdentifyVersion;
        record.featureFlags = kIdentifyFeatureFlags;
        std::vector<std::uint8_t> frame;
        MakeIdentifyCommand(record).WriteTo(frame);
        boost::asio::write(m_Socket, boost::asio::buffer(frame));
    }

private:
    boost::asio::io_context m_Service;
    boost::asio::ip::tcp::socket m_Socket;
};

TEST(RemoteSessionManagerTest, GoingOfflineLeavesTheMainKeepAliveSessionAlone)
{
    ASSERT_TRUE(EarlierSessionsGone());
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto keepAlive = NewSession(SessionType::SessionType_MainKeepAliveConnection);
    const auto start = std::chrono::steady_clock::now();
    RemoteSessionManager::ClearAllRemoteSessions();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(log.Contains("ClearAllRemoteSessions(): RemoteSession Count: 1"));
    EXPECT_TRUE(log.Contains("ClearAllRemoteSessions: ignoring 1 outgoing keep-alive sessions"));
    EXPECT_TRUE(log.Contains("ClearAllRemoteSessions: no sessions to wait for"));
    EXPECT_EQ(std::vector<std::shared_ptr<RemoteSession>>{keepAlive},
              RemoteSessionManager::GetAllRemoteSessions());
    RemoteSessionManager::EndClearAllRemoteSessions();
}

TEST(RemoteSessionManagerTest, GoingOfflineWaitsOnlyUntilTheSessionsAreGone)
{
    ASSERT_TRUE(EarlierSessionsGone());
    kltest::SwitchingPair pair;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto keepAlive = NewSession(SessionType::SessionType_MainKeepAliveConnection);
    pair.clientSession.reset();
    pair.serverSession.reset();
    const auto start = std::chrono::steady_clock::now();
    RemoteSessionManager::ClearAllRemoteSessions();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1900ms);
    EXPECT_TRUE(log.Contains("RemoteSessionManager::ClearAllRemoteSessions(): Waited "));
    EXPECT_EQ(std::vector<std::shared_ptr<RemoteSession>>{keepAlive},
              RemoteSessionManager::GetAllRemoteSessions());
    RemoteSessionManager::EndClearAllRemoteSessions();
}

TEST(RemoteSessionManagerTest, ASessionThatDoesNotEndIsEndedHardAfterTwoSeconds)
{
    ASSERT_TRUE(EarlierSessionsGone());
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto keepAlive = NewSession(SessionType::SessionType_MainKeepAliveConnection);
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    IncomingSessionFactories());
    SilentPeer peer(server->GetPort());
    ASSERT_TRUE(WaitForTransport(
        []
        {
            return RemoteSessionManager::FindIncomingSessionOfClient(
                       4711, SessionType::SessionType_Unknown, nullptr) != nullptr;
        }));
    const auto start = std::chrono::steady_clock::now();
    RemoteSessionManager::ClearAllRemoteSessions();
    const auto waited = std::chrono::steady_clock::now() - start;
    server.reset();
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 3s);
    EXPECT_TRUE(log.Contains("ClearAllRemoteSessions(): timeout after "));
    EXPECT_TRUE(
        log.Contains("ClearAllRemoteSessions(): Timeout, 1 RemoteSessions left after 2 "
                     "seconds"));
    // Ended hard: gone without waiting for the peer's 20 s.
    EXPECT_TRUE(WaitForTransport([] { return RemoteSessionManager::GetEntryCount() == 1; }, 2s));
    EXPECT_EQ(keepAlive, RemoteSessionManager::GetAllRemoteSessions().at(0));
    RemoteSessionManager::EndClearAllRemoteSessions();
}

}  // namespace sessionmanagertest
}  // namespace klasiolib
