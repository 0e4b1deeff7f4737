// Pings against the loopback server: one result for each way a ping ends.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/bytes/ValueSerialization.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/sessions/CProcessCommandHandlerPing.h"

namespace klasiolib
{
namespace pingtest
{
using namespace std::chrono_literals;
using kltest::WaitForTransport;

struct Results
{
    std::mutex mutex;
    std::vector<bool> values;
    CProcessCommandHandlerPing::ResultCallback Callback()
    {
        return [this](bool result)
        {
            std::lock_guard<std::mutex> lock(mutex);
            values.push_back(result);
        };
    }
    std::vector<bool> Values()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values;
    }
};

std::vector<std::uint8_t> Value(std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(4);
    klhelper::WriteLE32(bytes.data(), value);
    return bytes;
}

TEST(PingTest, EachWayAPingEndsGivesOneResult)
{
    struct Case
    {
        const char* name;
        bool sendPing;
        std::uint32_t expected;
        std::optional<std::vector<std::uint8_t>> answer;
        bool endSession;
        bool result;
    };
    const Case cases[] = {
        {"connected, no ping wanted", false, 0, std::nullopt, false, true},
        {"any answer but 0 when 0 is expected", true, 0, Value(5), false, true},
        {"the expected answer", true, 5, Value(5), false, true},
        {"another answer", true, 6, Value(5), false, false},
        {"the answer 0", true, 0, Value(0), false, false},
        {"an answer of 2 bytes", true, 0, std::vector<std::uint8_t>{5, 0}, false, false},
        {"no answer before the session ends", true, 0, std::nullopt, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::TransportEnvironment environment;
        kltest::MasterServerFixture server;
        server.SetPingAnswer(c.answer);
        Results results;
        CProcessCommandHandlerPing::Ping("127.0.0.1", IConnection::PortIndexTcp, server.GetPort(),
                                         std::nullopt, c.expected, c.sendPing, results.Callback());
        if (c.endSession)
        {
            ASSERT_TRUE(WaitForTransport([&] { return server.CountPings() == 1; }));
            server.EndSessions();
        }
        ASSERT_TRUE(WaitForTransport([&] { return results.Values().size() == 1; }));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(std::vector<bool>{c.result}, results.Values());
        EXPECT_EQ(c.sendPing ? 1u : 0u, server.CountPings());
    }
}

TEST(PingTest, AFailedConnectIsReportedOnce)
{
    kltest::TransportEnvironment environment;
    std::uint16_t closedPort = 0;
    {
        boost::asio::io_context service;
        boost::asio::ip::tcp::acceptor acceptor(service,
                                                {boost::asio::ip::address_v4::loopback(), 0});
        closedPort = acceptor.local_endpoint().port();
    }
    for (const bool sendPing : {false, true})
    {
        Results results;
        CProcessCommandHandlerPing::Ping("127.0.0.1", IConnection::PortIndexTcp, closedPort,
                                         std::nullopt, 0, sendPing, results.Callback());
        ASSERT_TRUE(WaitForTransport([&] { return results.Values().size() == 1; }));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(std::vector<bool>{false}, results.Values());
    }
    // A port without a connection kind of its own gets no session: false.
    Results unknown;
    CProcessCommandHandlerPing::Ping("127.0.0.1", 1234, std::nullopt, 0, true, unknown.Callback());
    ASSERT_TRUE(WaitForTransport([&] { return unknown.Values().size() == 1; }));
    EXPECT_FALSE(unknown.Values()[0]);
}

TEST(PingTest, ConnectTimeOutsAndAnswersByTheirForms)
{
    EXPECT_EQ(6u, CProcessCommandHandlerPing::ConnectTimeoutSeconds(IConnection::GetPortIndex(80)));
    EXPECT_EQ(5u,
              CProcessCommandHandlerPing::ConnectTimeoutSeconds(IConnection::GetPortIndex(443)));
    EXPECT_EQ(3u,
              CProcessCommandHandlerPing::ConnectTimeoutSeconds(IConnection::GetPortIndex(5938)));
    EXPECT_EQ(3u, CProcessCommandHandlerPing::ConnectTimeoutSeconds(IConnection::GetPortIndex(1)));
    struct Case
    {
        std::vector<std::uint8_t> payload;
        std::uint32_t value;
    };
    const Case cases[] = {{{}, 0}, {{1, 0}, 0}, {{1, 0, 0, 0}, 1}, {{1, 2, 3, 4, 5}, 0}};
    for (const Case& c : cases)
    {
        const klhelper::CCommand answer(17, c.payload.data(),
                                        static_cast<std::uint32_t>(c.payload.size()));
        EXPECT_EQ(c.value, CProcessCommandHandlerPing::ReadPingAnswer(answer));
    }
    const klhelper::CCommand ping = CProcessCommandHandlerPing::MakePingCommand(0x01020304);
    EXPECT_EQ(16, ping.GetCommandType());
    EXPECT_EQ(0x01020304u, klhelper::ReadLE32(ping.GetData()));
}

}  // namespace pingtest
}  // namespace klasiolib
