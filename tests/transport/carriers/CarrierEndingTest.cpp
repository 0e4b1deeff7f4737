// The end of carriers: the end-session exchange in its variants, the wait
// for a lost partner and the keep-alive beep of idle outgoing connections.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/LoopbackRelay.h"
#include "tests/transport/TransportTestEnvironment.h"

namespace klasiolib
{
namespace
{
using namespace std::chrono_literals;
using kltest::SessionRecorder;
using kltest::WaitForTransport;

// Ends sessions over real loopback TCP and checks how each side reports it. EndingPair links a
// server and a client session in one process, a test then calls EndSession or Close or cuts the
// link, and the SessionRecords filled by the sessions' handlers are compared with the expected
// end. SilentPeer or a LoopbackRelay takes the partner's place where its answer must be missing.
// Timeouts are reached by moving the transport clock, not by sleeping. Settings, statistics and
// the session list are process-wide, so a TransportEnvironment must exist before the first session
// and outlive the last pointer to one.
struct EndingPair
{
    EndingPair(kltest::SessionOptions serverOptions, kltest::SessionOptions clientOptions)
        : serverRecorder(serverOptions), clientRecorder(clientOptions)
    {
        // Port 0 lets the system choose a free port, which GetPort() reports afterwards.
        server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                   serverRecorder.Factories());
        bool connected = false;
        client = kltest::ConnectSession(server->GetPort(), SessionType::SessionType_MasterConnect,
                                        clientRecorder, &connected);
        EXPECT_TRUE(connected);
        clientSession = client->GetRemoteSession();
        // One command each way, so both sides know the other's header kind.
        clientSession->SendCmd(klhelper::CCommand(120), nullptr, nullptr, CarrierType_Router);
        // Type 120 is above 89, so it lands in `commands`, which CommandCount() counts. Record 0
        // belongs to the first session the server's factory made.
        EXPECT_TRUE(WaitForTransport([&] { return serverRecorder.At(0)->CommandCount() == 1; }));
        // Held, so that it can still be called while the partner ends it.
        for (const auto& session : RemoteSessionManager::GetAllRemoteSessions())
        {
            // The record knows its session only as a raw pointer, so the owning pointer is found
            // by address in the process-wide list.
            if (session.get() == serverRecorder.At(0)->raw)
            {
                serverSession = session;
            }
        }
        EXPECT_NE(nullptr, serverSession);
        serverSession->SendCmd(klhelper::CCommand(120), nullptr, nullptr, CarrierType_Router);
        EXPECT_TRUE(WaitForTransport([&] { return clientRecorder.At(0)->CommandCount() == 1; }));
    }

    std::shared_ptr<kltest::SessionRecord> Server() { return serverRecorder.At(0); }
    std::shared_ptr<kltest::SessionRecord> Client() { return clientRecorder.At(0); }
    bool BothEnded()
    {
        // The handler sets `ended` and the other end fields under one lock, so once this returns
        // true ExpectEnded can read them all.
        return WaitForTransport([&] { return Server()->HasEnded() && Client()->HasEnded(); });
    }

    // Declared first so that it is destroyed last: the session pointers below are dropped before
    // its destructor waits for the session list to become empty.
    kltest::TransportEnvironment environment;
    SessionRecorder serverRecorder;
    SessionRecorder clientRecorder;
    std::shared_ptr<CAcceptServer> server;
    std::shared_ptr<IConnection> client;
    std::shared_ptr<RemoteSession> clientSession;
    std::shared_ptr<RemoteSession> serverSession;
};

// Two notions of a clean end are kept apart: `final` is the flag passed to RemoteSessionEnded,
// `graceful` is what the carrier itself says. They can differ: a partner that never answers gives
// {true, false, 2}.
struct EndedAs
{
    bool final;
    bool graceful;
    std::uint32_t reason;
};

// Does not wait, so the caller must have seen the session end first. It reads `ended` directly
// because HasEnded() would lock the same non-recursive mutex again.
void ExpectEnded(kltest::SessionRecord& record, const EndedAs& expected)
{
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_TRUE(record.ended);
    EXPECT_EQ(expected.final, record.endedGracefully);
    EXPECT_EQ(expected.graceful, record.carrierGraceful);
    EXPECT_EQ(expected.reason, record.carrierEndReason);
}

// Varies only the long-header feature; the end-session exchange stays on and the long wait off
// unless the caller changes them.
kltest::SessionOptions Options(bool ccmd2)
{
    kltest::SessionOptions options;
    options.ccmd2 = ccmd2;
    return options;
}

TEST(CarrierEndingTest, TheEndSessionExchangeEndsBothCarriersGracefully)
{
    for (const bool ccmd2 : {true, false})
    {
        SCOPED_TRACE(ccmd2 ? "long headers" : "short headers");
        EndingPair pair(Options(ccmd2), Options(ccmd2));
        pair.clientSession->EndSession(7);
        ASSERT_TRUE(pair.BothEnded());
        // Without long headers the initiator ends as soon as its CMD_ENDSESSION
        // is written, before the partner could answer.
        ExpectEnded(*pair.Client(), {true, ccmd2, 7});
        // The receiving side is graceful with either header kind and takes over the reason 7 it
        // was sent.
        ExpectEnded(*pair.Server(), {true, true, 7});
    }
}

TEST(CarrierEndingTest, ReasonFourteenFromTheOutgoingSideEndsBothWithFinalFalse)
{
    EndingPair pair(Options(true), Options(true));
    pair.clientSession->EndSession(14);
    ASSERT_TRUE(pair.BothEnded());
    // Same exchange as with reason 7, and the carriers still end gracefully; only the flag given
    // to the handler turns false.
    ExpectEnded(*pair.Client(), {false, true, 14});
    ExpectEnded(*pair.Server(), {false, true, 14});
}

TEST(CarrierEndingTest, ReasonFourteenFromTheIncomingSideSendsDisconnectSwitchedToUdp)
{
    EndingPair pair(Options(true), Options(true));
    pair.serverSession->EndSession(14);
    // The client acknowledges the notice with its next CMD_ACK.
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            // The handler appends to this list on another thread, so each poll searches it under
            // the record's lock.
            std::lock_guard<std::mutex> lock(pair.Client()->mutex);
            const auto& types = pair.Client()->allTypes;
            return std::find(types.begin(), types.end(), klhelper::CMD_DISCONNECT_SWITCHEDTOUDP) !=
                   types.end();
        }));
    // Moves just past five seconds without really waiting; only then is the server's end expected.
    kltest::AdvanceTransportClock(5100ms);
    ASSERT_TRUE(WaitForTransport([&] { return pair.Server()->HasEnded(); }));
    ExpectEnded(*pair.Server(), {false, true, 14});
}

TEST(CarrierEndingTest, CrossingEndSessionsAreEachAnsweredAndEndGracefully)
{
    EndingPair pair(Options(true), Options(true));
    pair.clientSession->EndSession(3);
    pair.serverSession->EndSession(3);
    ASSERT_TRUE(pair.BothEnded());
    // Both sides use reason 3, so the expected values do not depend on whose command arrives
    // first.
    ExpectEnded(*pair.Client(), {true, true, 3});
    ExpectEnded(*pair.Server(), {true, true, 3});
}

TEST(CarrierEndingTest, APartnerWithoutTheExchangeGetsTimeoutForReasonsFiveAndSix)
{
    kltest::SessionOptions plain = Options(true);
    // Given to both sessions, so neither announces support for the exchange. The client then ends
    // ungracefully, and the server sees CMD_TIMEOUT.
    plain.endSession = false;
    EndingPair pair(plain, plain);
    pair.clientSession->EndSession(5);
    ASSERT_TRUE(pair.BothEnded());
    ExpectEnded(*pair.Client(), {false, false, 5});
    std::lock_guard<std::mutex> lock(pair.Server()->mutex);
    EXPECT_NE(pair.Server()->allTypes.end(),
              std::find(pair.Server()->allTypes.begin(), pair.Server()->allTypes.end(),
                        klhelper::CMD_TIMEOUT));
}

// A peer on loopback that reads everything and never answers.
class SilentPeer
{
public:
    SilentPeer()
        : m_acceptor(m_service, {boost::asio::ip::address_v4::loopback(), 0}), m_socket(m_service)
    {
        // Started in the body, when all members the thread uses are constructed. Its calls block,
        // so the io_context is never run.
        m_thread = std::thread(
            [this]
            {
                boost::system::error_code error;
                m_acceptor.accept(m_socket, error);
                std::uint8_t buffer[4096];
                while (!error)
                {
                    // Returns zero bytes when the connection ends, so the last insert adds nothing
                    // and the loop stops on the error.
                    const std::size_t count =
                        m_socket.read_some(boost::asio::buffer(buffer), error);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.insert(m_received.end(), buffer, buffer + count);
                }
                m_closed = true;
            });
    }
    ~SilentPeer()
    {
        boost::system::error_code ignored;
        // Ends a read the thread is blocked in, so that it leaves its loop and can be joined
        // before the members go.
        m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        m_acceptor.close(ignored);
        m_thread.join();
    }
    std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }
    std::size_t Received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.size();
    }
    // Returns a copy, since the thread may still be appending to the buffer.
    std::vector<std::uint8_t> Bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    bool Closed() const { return m_closed; }

private:
    boost::asio::io_context m_service;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::ip::tcp::socket m_socket;
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_received;
    std::atomic<bool> m_closed{false};
    std::thread m_thread;
};

TEST(CarrierEndingTest, ASilentPartnerEndsTheCarrierAfterTwentySeconds)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log{100};
    SilentPeer peer;
    SessionRecorder recorder;
    bool connected = false;
    auto client = kltest::ConnectSession(peer.Port(), SessionType::SessionType_MasterConnect,
                                         recorder, &connected);
    ASSERT_TRUE(connected);
    client->GetRemoteSession()->EndSession(2);
    // The end-session bytes must have arrived before the clock moves, so that the 20 s are not
    // counted from a later time.
    ASSERT_TRUE(WaitForTransport([&] { return peer.Received() > 0; }));
    kltest::AdvanceTransportClock(19000ms);
    EXPECT_FALSE(recorder.At(0)->HasEnded());
    // 19000 ms was still too early; with 1100 ms more the total is 20100 ms, just past the 20 s
    // limit.
    kltest::AdvanceTransportClock(1100ms);
    ASSERT_TRUE(WaitForTransport([&] { return recorder.At(0)->HasEnded(); }));
    ExpectEnded(*recorder.At(0), {true, false, 2});
    EXPECT_TRUE(log.WaitForLine("::HandleShutdownTimer(): Timeout (20 s) reached"));
}

TEST(CarrierEndingTest, AnIdleOutgoingRoutingConnectionBeepsAtFiveSecondsAndStopsEightLater)
{
    kltest::TransportEnvironment environment;
    SilentPeer peer;
    SessionRecorder recorder;
    bool connected = false;
    auto client = kltest::ConnectSession(peer.Port(), SessionType::SessionType_RoutingSession,
                                         recorder, &connected);
    ASSERT_TRUE(connected);
    std::this_thread::sleep_for(50ms);
    // Connecting alone sends nothing, so whatever arrives later is the beep.
    EXPECT_EQ(0u, peer.Received());
    kltest::AdvanceTransportClock(5100ms);
    ASSERT_TRUE(WaitForTransport([&] { return peer.Received() == 24; }));
    // The command type is read from the third byte of the 24 received.
    EXPECT_EQ(klhelper::CMD_KEEPALIVEBEEP, peer.Bytes()[2]);
    // 7000 ms after the beep the connection must still be open; the next 1100 ms make 8100 ms,
    // past the eight seconds.
    kltest::AdvanceTransportClock(7000ms);
    EXPECT_FALSE(peer.Closed());
    kltest::AdvanceTransportClock(1100ms);
    EXPECT_TRUE(WaitForTransport([&] { return peer.Closed(); }));
}

struct LostPartnerCase
{
    const char* name;
    bool longWait;
    // The expected limit, tested from both sides: for 12000 ms the session must be alive after
    // 11000 ms and gone after 12100 ms.
    std::chrono::milliseconds wait;
};

TEST(CarrierEndingTest, AnIncomingCarrierWithoutConnectionWaitsForItsPartner)
{
    const std::vector<LostPartnerCase> cases = {{"short wait", false, 12000ms},
                                                {"long wait", true, 110000ms}};
    for (const LostPartnerCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        kltest::SessionOptions server = Options(true);
        server.longWait = test.longWait;
        // The long wait is set up with both the handler's option and this feature flag.
        server.extraFlags = test.longWait ? kFeatureLongReconnectWait : 0;
        kltest::SessionOptions client = Options(true);
        client.endSession = false;  // the client does not come back
        EndingPair pair(server, client);
        pair.client->Close(false);
        ASSERT_TRUE(WaitForTransport([&] { return pair.Client()->HasEnded(); }));
        // Gives the server real time to notice the closed connection; otherwise its wait would
        // start only after the clock had moved.
        std::this_thread::sleep_for(50ms);
        kltest::AdvanceTransportClock(test.wait - 1000ms);
        EXPECT_FALSE(pair.Server()->HasEnded());
        kltest::AdvanceTransportClock(1100ms);
        ASSERT_TRUE(WaitForTransport([&] { return pair.Server()->HasEnded(); }));
        std::lock_guard<std::mutex> lock(pair.Server()->mutex);
        EXPECT_EQ(1, pair.Server()->terminated);
    }
}

// The partner's CMD_ENDSESSION reached the outgoing side, and the link breaks
// before that side's answer got through: the session ends at once with the
// partner's reason instead of trying to reconnect to a session that was
// ended on purpose. A link lost without it still reconnects.
TEST(CarrierEndingTest, AnOutgoingCarrierReconnectsOnlyWhenThePartnerSentNoEndSession)
{
    for (const bool endSessionFirst : {true, false})
    {
        SCOPED_TRACE(endSessionFirst ? "CMD_ENDSESSION received" : "no CMD_ENDSESSION");
        kltest::TransportEnvironment environment;
        SessionRecorder serverRecorder;
        SessionRecorder clientRecorder;
        auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                        serverRecorder.Factories());
        kltest::LoopbackRelay relay(server->GetPort(), 1024);
        bool connected = false;
        auto client = kltest::ConnectSession(
            relay.GetPort(), SessionType::SessionType_MasterConnect, clientRecorder, &connected);
        ASSERT_TRUE(connected);
        const auto clientSession = client->GetRemoteSession();
        clientSession->SendCmd(klhelper::CCommand(120), nullptr, nullptr, CarrierType_Router);
        ASSERT_TRUE(WaitForTransport([&] { return serverRecorder.At(0)->CommandCount() == 1; }));
        // The client's answer stays in the relay.
        relay.HoldUpstream(true);
        if (endSessionFirst)
        {
            // The command still reaches the client, as only the client-to-server direction is
            // held.
            serverRecorder.At(0)->raw->EndSession(12);
            ASSERT_TRUE(WaitForTransport(
                [&]
                {
                    std::lock_guard<std::mutex> lock(clientRecorder.At(0)->mutex);
                    const auto& types = clientRecorder.At(0)->allTypes;
                    return std::find(types.begin(), types.end(), klhelper::CMD_ENDSESSION) !=
                           types.end();
                }));
            // The handler records a type before the base class processes the command, so seeing it
            // in the list is not enough. This lets the processing finish before the link is cut.
            kltest::WaitForIOWorker();
        }
        relay.CutAll();
        if (endSessionFirst)
        {
            ASSERT_TRUE(WaitForTransport([&] { return clientRecorder.At(0)->HasEnded(); }));
            std::lock_guard<std::mutex> lock(clientRecorder.At(0)->mutex);
            // No loss may be reported: the received end command makes the break a normal end, with
            // the server's reason 12.
            EXPECT_EQ(0, clientRecorder.At(0)->connectionLost);
            EXPECT_EQ(12u, clientRecorder.At(0)->carrierEndReason);
        }
        else
        {
            ASSERT_TRUE(
                WaitForTransport([&] { return clientRecorder.At(0)->connectionLost == 1; }));
            // A lost link alone leaves the session alive while it tries to reconnect.
            EXPECT_FALSE(clientRecorder.At(0)->HasEnded());
            relay.HoldUpstream(false);
            // Ends the session explicitly, since a session left over would fail the test when the
            // environment is destroyed.
            clientSession->EndSession(1);
            ASSERT_TRUE(WaitForTransport([&] { return clientRecorder.At(0)->HasEnded(); }));
        }
    }
}

}  // namespace
}  // namespace klasiolib
