#include "transport/connections/CAcceptServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/errors/CException.h"
#include "settings/store/PropertyFlags.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"
#include "transport/udp/connection/NativeUdpSocket.h"

namespace klasiolib
{
namespace
{
using namespace std::chrono_literals;
using kltest::SessionRecorder;
using kltest::WaitForTransport;

// Plain client sockets against an accept server.
class RawConnector
{
public:
    // Whether the TCP connect succeeded; the socket is closed again at once.
    bool ConnectAndClose(std::uint16_t port)
    {
        boost::asio::ip::tcp::socket socket(m_service);
        boost::system::error_code error;
        socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
        return !error;
    }

private:
    boost::asio::io_context m_service;
};

void SetInt(kltest::TransportEnvironment& environment, const wchar_t* key, int value)
{
    environment.Settings().SetProperty(key, value, true, klhelper::ChangedByLogic);
}

std::uint64_t IncomingConnects(kltest::TransportEnvironment& environment)
{
    return environment.Statistics().GetTotal(CAsioStatistics::IncomingConnects);
}

TEST(TransportAcceptServerTest, RefusedAddressesAndPortsThrowTheirTexts)
{
    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    const auto expectThrow = [&](const std::string& address, std::uint16_t port, const char* text)
    {
        try
        {
            CAcceptServer::CreateAcceptServer(address, port, recorder.Factories());
            ADD_FAILURE() << "created";
        }
        catch (const klhelper::CException& exception)
        {
            EXPECT_EQ(0u, std::string(exception.what()).rfind(text, 0)) << exception.what();
        }
    };
    expectThrow("", 5938, "ListenIP not specified");
    expectThrow("127.0.0.1", 5936, "SSL deactivated");
    expectThrow("not-an-address.invalid", 0, "Accept server could not be started: ");
}

// A server that could not listen (its port is taken) is gone with its error:
// nothing holds what it was given.
TEST(TransportAcceptServerTest, AServerThatCannotListenIsNotKept)
{
    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    auto first = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                   recorder.Factories());
    const auto given = std::make_shared<int>(0);
    IncomingSessionFactories factories = recorder.Factories();
    factories.carrierProducers = [given](RemoteSession&) { return nullptr; };
    try
    {
        CAcceptServer::CreateAcceptServer("127.0.0.1", first->GetPort(), IConnection::PortIndexTcp,
                                          factories);
        ADD_FAILURE() << "a second server listens on the same port";
    }
    catch (const klhelper::CException& exception)
    {
        EXPECT_NE(std::string::npos, std::string(exception.what()).find("bind"))
            << exception.what();
    }
    factories = {};
    EXPECT_EQ(1, given.use_count()) << "the server that could not listen is still held";
    CAcceptServer::StopAcceptServer(first);
}

// A program started later inherits none of them: the listener, an outgoing
// connection's socket, the accepted one and a UDP socket are each opened
// close-on-exec.
TEST(TransportAcceptServerTest, ListenerConnectionsAndUdpSocketsAreCloseOnExec)
{
    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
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
    ASSERT_TRUE(WaitForTransport([&] { return connected == 1; }));
    ASSERT_TRUE(WaitForTransport([&] { return IncomingConnects(environment) == 1; }));
    const std::unique_ptr<IUdpSocket> udp = NativeUdpSocket::Create();
    EXPECT_GE(kltest::OpenDescriptors().size(), before.size() + 4)
        << "not the listener, two ends and the UDP socket";
    EXPECT_EQ(std::vector<int>{}, kltest::InheritableSince(before));
    connection->Close(false);
    CAcceptServer::StopAcceptServer(server);
}

TEST(TransportAcceptServerTest, TheThousandthConnectOfAnAddressIsRefusedAndEveryThousandthLogged)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log{100};
    SessionRecorder recorder;
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    recorder.Factories());
    RawConnector connector;
    for (int i = 1; i <= 2000; ++i)
    {
        ASSERT_TRUE(connector.ConnectAndClose(server->GetPort()));
        if (i % 200 == 0)
        {
            // Keep the backlog short.
            ASSERT_TRUE(WaitForTransport(
                [&] { return IncomingConnects(environment) == std::uint64_t(i); }));
        }
    }
    ASSERT_TRUE(WaitForTransport([&] { return IncomingConnects(environment) == 2000; }));
    const std::string text = "Reject connection to 127.0.0.1 because the ip made ";
    EXPECT_TRUE(log.WaitForLine(text + "1000 connects in last 300 seconds"));
    EXPECT_TRUE(log.WaitForLine(text + "2000 connects in last 300 seconds"));
    EXPECT_EQ(2u, log.CountContaining(text));
    // The window ends: the records go and the address starts again.
    kltest::AdvanceTransportClock(300000ms);
    server->RemoveExpiredConnectRecords();
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(connector.ConnectAndClose(server->GetPort()));
    ASSERT_TRUE(WaitForTransport([&] { return IncomingConnects(environment) == 2001; }));
    EXPECT_EQ(2u, log.CountContaining(text));
}

TEST(TransportAcceptServerTest, ChangedLimitsApplyToTheNextSocketAndZeroSwitchesTheLimitOff)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log{100};
    SessionRecorder recorder;
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    recorder.Factories());
    RawConnector connector;
    const std::string text = "Reject connection to 127.0.0.1";
    SetInt(environment, L"DoSPreventionConnectLimit", 3);
    std::this_thread::sleep_for(20ms);
    for (int i = 1; i <= 6; ++i)
    {
        connector.ConnectAndClose(server->GetPort());
        ASSERT_TRUE(
            WaitForTransport([&] { return IncomingConnects(environment) == std::uint64_t(i); }));
    }
    EXPECT_TRUE(log.WaitForLine(text + " because the ip made 6 connects"));
    EXPECT_EQ(2u, log.CountContaining(text));
    SetInt(environment, L"DoSPreventionConnectLimit", 0);
    std::this_thread::sleep_for(20ms);
    for (int i = 7; i <= 12; ++i)
    {
        connector.ConnectAndClose(server->GetPort());
        ASSERT_TRUE(
            WaitForTransport([&] { return IncomingConnects(environment) == std::uint64_t(i); }));
    }
    EXPECT_EQ(2u, log.CountContaining(text));
}

TEST(TransportAcceptServerTest, AtTheCapANonHttpListenerClosesForOneSecond)
{
    kltest::TransportEnvironment environment;
    kltest::LogFileCapture log{100};
    SessionRecorder recorder;
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    recorder.Factories());
    RawConnector connector;
    std::this_thread::sleep_for(50ms);
    // The pending connection counts already; one more fits.
    SetInt(
        environment, L"MaxConnectionsTcp",
        static_cast<int>(environment.Statistics().GetValue(CAsioStatistics::ConnectionPort5938)) +
            1);
    std::this_thread::sleep_for(20ms);
    boost::asio::io_context service;
    boost::asio::ip::tcp::socket kept(service);
    kept.connect({boost::asio::ip::address_v4::loopback(), server->GetPort()});
    ASSERT_TRUE(WaitForTransport([&] { return IncomingConnects(environment) == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(connector.ConnectAndClose(server->GetPort()));
    ASSERT_TRUE(log.WaitForLine("Accept-socket closed for"));
    EXPECT_TRUE(log.Contains("Too many open connections, Tcp"));
    EXPECT_FALSE(connector.ConnectAndClose(server->GetPort()));
    kltest::AdvanceTransportClock(1100ms);
    EXPECT_TRUE(WaitForTransport([&] { return connector.ConnectAndClose(server->GetPort()); }));
}

TEST(TransportAcceptServerTest, AnAcceptedConnectionGetsAnIncomingSessionThatCountsItsPort)
{
    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    const std::uint64_t before =
        environment.Statistics().GetValue(CAsioStatistics::ConnectionPort443);
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexPort443,
                                                    recorder.Factories());
    boost::asio::io_context service;
    boost::asio::ip::tcp::socket socket(service);
    socket.connect({boost::asio::ip::address_v4::loopback(), server->GetPort()});
    ASSERT_TRUE(WaitForTransport([&] { return IncomingConnects(environment) == 1; }));
    EXPECT_EQ(SessionDirection::Dir_Incoming, recorder.At(0)->raw->GetDirection());
    // The accepted connection and the next pending one, which the server
    // makes when it accepts again (possibly after the session was counted).
    EXPECT_TRUE(WaitForTransport(
        [&] {
            return environment.Statistics().GetValue(CAsioStatistics::ConnectionPort443) ==
                   before + 2;
        }));
    EXPECT_EQ(before + 2, environment.Statistics().GetValue(CAsioStatistics::ConnectionPort443));
}

// A server lets go of its pending connection when it stops, and the session
// made with that connection ends at once: it never heard a partner, so none
// can come back to it. (The recorder's sessions announce the end exchange
// from their start, and such a session would otherwise wait twelve seconds
// for a reconnect: past the end of a test, or of a program that stops its
// servers last.) Stopped while the server listens, and in the moment after
// an accept, when it makes the next pending connection: the stop then comes
// from another thread and has returned before the connection exists.
TEST(TransportAcceptServerTest, AStoppedServersPendingSessionEndsAtOnce)
{
    struct Case
    {
        const char* name;
        bool afterAnAccept;
    };
    for (const Case& test : {Case{"while it listens", false}, Case{"after an accept", true}})
    {
        SCOPED_TRACE(test.name);
        kltest::TransportEnvironment environment;
        SessionRecorder recorder;
        std::shared_ptr<CAcceptServer> server;
        std::mutex serverMutex;
        IncomingSessionFactories factories = recorder.Factories();
        std::atomic<int> made{0};
        if (test.afterAnAccept)
        {
            const auto makeHandler = factories.commandHandler;
            factories.commandHandler = [&, makeHandler](RemoteSession& session)
            {
                if (++made == 2)
                {
                    std::thread stopper(
                        [&]
                        {
                            std::lock_guard<std::mutex> lock(serverMutex);
                            CAcceptServer::StopAcceptServer(server);
                        });
                    stopper.join();
                }
                return makeHandler(session);
            };
            std::lock_guard<std::mutex> lock(serverMutex);
            server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                       factories);
        }
        else
        {
            server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                       factories);
            ASSERT_TRUE(WaitForTransport([&] { return recorder.Count() == 1; }));
            CAcceptServer::StopAcceptServer(server);
        }
        boost::asio::io_context service;
        boost::asio::ip::tcp::socket client(service);
        if (test.afterAnAccept)
        {
            client.connect({boost::asio::ip::address_v4::loopback(), server->GetPort()});
            ASSERT_TRUE(WaitForTransport([&] { return recorder.Count() == 2; }));
        }
        const auto pending = recorder.At(recorder.Count() - 1);
        // Well within the reconnect wait.
        EXPECT_TRUE(WaitForTransport([&] { return pending->HasEnded(); }, 5s));
        if (test.afterAnAccept)
        {
            // The accepted one stays with its partner; the stop made no
            // pending connection after it.
            EXPECT_FALSE(recorder.At(0)->HasEnded());
            kltest::WaitForIOWorker();
            EXPECT_EQ(2u, recorder.Count());
        }
    }
}

// Once accepting has ended, the running server stops listening and leaves
// the registry, and no later server is made: a listener made by a late
// settings change during the program's shutdown would outlive the I/O
// service. Run in a child process, since the end holds for the process.
void EndAcceptingThenTryAgain()
{
    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    recorder.Factories());
    const std::uint16_t port = server->GetPort();
    const std::weak_ptr<CAcceptServer> weak = server;
    server.reset();
    CAcceptServer::EndAcceptingForGood();
    RawConnector connector;
    if (!WaitForTransport([&] { return !connector.ConnectAndClose(port); }))
    {
        std::_Exit(2);
    }
    // Stopped and let go of: nothing but its aborted accept held it.
    if (!WaitForTransport([&] { return weak.expired(); }))
    {
        std::_Exit(3);
    }
    try
    {
        CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                          recorder.Factories());
        std::_Exit(4);
    }
    catch (const klhelper::CException& exception)
    {
        if (std::string(exception.what()) !=
            "Accept server could not be started: the program is ending")
        {
            std::_Exit(5);
        }
    }
    std::_Exit(0);
}

TEST(TransportAcceptServerTest, OnceAcceptingEndedNoServerListensOrIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndAcceptingThenTryAgain(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace klasiolib
