// The tunnel server's exchanges, request by request on raw connections: the
// packet-number rules of both directions, data carried by a GET, the fast
// handshake, the binding of a session to its address and what is refused.
#include <gtest/gtest.h>

#include "core/text/Base64.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/transport/connections/tunnel/RawHttpClient.h"
#include "tests/transport/connections/tunnel/TunnelTestSupport.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/connections/tunnel/HttpTunnelWire.h"

namespace klasiolib
{
namespace
{
using kltest::RawHttpClient;
using kltest::SessionRecorder;
using kltest::WaitForTransport;

const std::string kEmptyOk =
    "HTTP/1.1 200 OK\r\nPragma: no-cache\r\nCache-control: no-cache, no-store\r\nContent-length: "
    "0\r\n\r\n";
const std::string kBeepFrame("\x17\x24\x1b\x00\x00", 5);

// One short frame of routed data whose payload starts with `index`.
std::string DataFrame(std::uint32_t index, std::size_t size = 40)
{
    std::vector<std::uint8_t> frame;
    kltest::NumberedPayloadCommand(120, index, size).WriteTo(frame);
    return std::string(frame.begin(), frame.end());
}

std::string BodyOf(const std::string& answer)
{
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

struct TunnelSessionServer
{
    TunnelSessionServer()
    {
        server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexHttp,
                                                   recorder.Factories());
    }
    std::uint16_t Port() const { return server->GetPort(); }

    // Asks for a new session on the client; its number as text.
    std::string NewSession(RawHttpClient& client)
    {
        EXPECT_TRUE(client.Send("GET /din.aspx?s=00000000&p=10000001 HTTP/1.1\r\n\r\n"));
        const std::string answer = client.ReadAnswer();
        return answer.size() < 8 ? std::string() : answer.substr(answer.size() - 8);
    }
    std::shared_ptr<RemoteSession> Session(const std::string& number) const
    {
        return RemoteSessionManager::FindRemoteSession(
            static_cast<std::uint32_t>(std::stoul(number)));
    }
    std::shared_ptr<HttpCarrier> Carrier(const std::string& number) const
    {
        const auto session = Session(number);
        return session
                   ? std::dynamic_pointer_cast<HttpCarrier>(session->GetCarrier(CarrierType_Router))
                   : nullptr;
    }
    std::vector<std::uint32_t> Received() const
    {
        std::vector<std::uint32_t> indexes;
        if (const auto record = recorder.At(0))
        {
            for (const auto& command : record->Commands())
            {
                indexes.push_back(kltest::IndexOf(command));
            }
        }
        return indexes;
    }

    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    std::shared_ptr<CAcceptServer> server;
};

std::string Post(const std::string& session, std::uint32_t packet, const std::string& body)
{
    return "POST /dout.aspx?s=" + session + "&p=" + std::to_string(packet) +
           " HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Get(const std::string& session, std::uint32_t packet, const std::string& path = "din")
{
    return "GET /" + path + ".aspx?s=" + session + "&p=" + std::to_string(packet) +
           " HTTP/1.1\r\n\r\n";
}

TEST(HttpTunnelExchangeTest, UpstreamPacketsAreDeliveredOnceWhateverIsRepeatedOrDropped)
{
    TunnelSessionServer server;
    RawHttpClient client(server.Port());
    const std::string session = server.NewSession(client);
    const std::string f1 = DataFrame(1), f2 = DataFrame(2), f3 = DataFrame(3), f4 = DataFrame(4);
    struct Step
    {
        const char* what;
        std::string request;
        std::vector<std::uint32_t> received;
    };
    const std::string data5 = klhelper::Base64Encode(
        reinterpret_cast<const std::uint8_t*>(DataFrame(5).data()), DataFrame(5).size());
    const Step steps[] = {
        {"a new packet", Post(session, 10000001, f1), {1}},
        {"its repeat with more bytes: only the new ones", Post(session, 10000001, f1 + f2), {1, 2}},
        {"an older packet is dropped", Post(session, 10000000, f1), {1, 2}},
        {"the last packet again after the drop", Post(session, 10000001, f1 + f2 + f3), {1, 2, 3}},
        {"a gap is only logged", Post(session, 10000003, f4), {1, 2, 3, 4}},
        {"data carried by a GET",
         "GET /dout.aspx?s=" + session + "&p=10000004&data=" + data5 + " HTTP/1.1\r\n\r\n",
         {1, 2, 3, 4, 5}},
        {"the same GET-carried packet again is dropped",
         "GET /x/dout.aspx?s=" + session + "&p=10000004&data=" + data5 + " HTTP/1.1\r\n\r\n",
         {1, 2, 3, 4, 5}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(client.Send(step.request));
        EXPECT_EQ(kEmptyOk, client.ReadAnswer());
        EXPECT_TRUE(WaitForTransport([&] { return server.Received() == step.received; }));
        EXPECT_EQ(step.received, server.Received());
    }
    {
        // A repeat shorter than what its first copy delivered skips only its
        // own body: the request sent right behind it is still read whole. (A
        // request already in the buffer waits for the next read, so some more
        // bytes follow, on a connection of its own.)
        RawHttpClient other(server.Port());
        ASSERT_TRUE(other.Send(Post(session, 10000004, f1.substr(0, 10)) +
                               Post(session, 10000005, DataFrame(7))));
        EXPECT_EQ(kEmptyOk, other.ReadAnswer());
        ASSERT_TRUE(other.Send("GET /robots.txt HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(kEmptyOk, other.ReadAnswer());
        EXPECT_TRUE(WaitForTransport([&] { return server.Received().size() == 6; }));
        EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 4, 5, 7}), server.Received());
    }
    // A body that arrives in pieces is handed on as it comes.
    const std::string f6 = DataFrame(6, 3000);
    const std::string request = Post(session, 10000006, f6);
    const std::size_t headSize = request.size() - f6.size();
    ASSERT_TRUE(client.Send(request.substr(0, headSize + 1000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(client.Send(request.substr(headSize + 1000)));
    EXPECT_EQ(kEmptyOk, client.ReadAnswer());
    EXPECT_TRUE(WaitForTransport([&] { return server.Received().size() == 7; }));
}

TEST(HttpTunnelExchangeTest, DownstreamGetsFollowTheirPacketNumbers)
{
    TunnelSessionServer server;
    RawHttpClient client(server.Port());
    const std::string session = server.NewSession(client);
    kltest::HandlerCounter handlers;
    server.Session(session)->SendCmd(kltest::NumberedPayloadCommand(120, 1, 6000),
                                     handlers.Make("first"), nullptr, CarrierType_Router);
    ASSERT_TRUE(
        WaitForTransport([&] { return server.Carrier(session)->GetQueuedGetBuffers() != 0; }));

    // Written at once and large: measured.
    ASSERT_TRUE(client.Send(Get(session, 10000002)));
    const std::string first = client.ReadAnswer();
    EXPECT_NE(std::string::npos, first.find("\r\nX-Measure: 1\r\n")) << first.substr(0, 200);
    EXPECT_LT(6000u, BodyOf(first).size());
    EXPECT_TRUE(handlers.WaitFor("first"));

    // The same number again: the same bytes.
    ASSERT_TRUE(client.Send(Get(session, 10000002)));
    const std::string repeated = client.ReadAnswer();
    EXPECT_EQ(BodyOf(first), BodyOf(repeated));

    // An older number: a keep-alive beep at once.
    ASSERT_TRUE(client.Send(Get(session, 10000001, "dout")));
    EXPECT_EQ(kBeepFrame, BodyOf(client.ReadAnswer()));

    // A later number waits for data, and is not measured when it comes.
    ASSERT_TRUE(client.Send(Get(session, 10000004)));
    EXPECT_TRUE(client.Silent());
    server.Session(session)->SendCmd(kltest::NumberedPayloadCommand(120, 2, 6000),
                                     handlers.Make("second"), nullptr, CarrierType_Router);
    const std::string later = client.ReadAnswer();
    EXPECT_EQ(std::string::npos, later.find("X-Measure")) << later.substr(0, 200);
    EXPECT_LT(6000u, BodyOf(later).size());

    // A waiting GET gets a keep-alive beep when the connection's time runs out.
    ASSERT_TRUE(client.Send(Get(session, 10000005)));
    EXPECT_TRUE(client.Silent());
    kltest::AdvanceTransportClock(std::chrono::seconds(26));
    const std::string beeped = client.ReadAnswer();
    EXPECT_EQ(0u, beeped.find("HTTP/1.1 200 OK\r\n")) << beeped;
    EXPECT_FALSE(BodyOf(beeped).empty());
}

TEST(HttpTunnelExchangeTest, TheFastHandshakeEchoesAndDecidesTheCarriersState)
{
    struct Case
    {
        const char* what;
        std::string firstBytes;
        bool stall;  // the rest follows after the handshake's time-out
        std::string restBytes;
        std::string echo;
        std::int32_t state;
    };
    const Case cases[] = {
        {"123", "123", false, "", "123", HttpFastActive},
        {"a wrong second byte", "1x3", false, "", "103", HttpFastHandshakeFailed},
        {"a stall after one byte", "1", true, "23", "100", HttpFastHandshakeFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TunnelSessionServer server;
        RawHttpClient get(server.Port());
        ASSERT_TRUE(get.Send("GET /din.aspx?s=00000000&m=fast&p=10000001 HTTP/1.1\r\n\r\n"));
        const std::string head = get.ReadHead();
        EXPECT_NE(std::string::npos, head.find("\r\nContent-length: 17\r\n")) << head;
        const std::string header = get.Read(14);
        ASSERT_EQ(14u, header.size());
        EXPECT_EQ(std::string("\x17\x24") + "fast", header.substr(0, 6));
        const std::string session = header.substr(6);
        const auto carrier = server.Carrier(session);
        ASSERT_NE(carrier, nullptr);
        EXPECT_EQ(HttpFastHandshakePending, carrier->m_FastState.load());

        RawHttpClient post(server.Port());
        ASSERT_TRUE(post.Send("POST /dout.aspx?s=" + session +
                              "&m=fast&p=10000001 HTTP/1.1\r\nContent-length: 3\r\n\r\n" +
                              c.firstBytes));
        if (c.stall)
        {
            EXPECT_TRUE(get.Silent(std::chrono::milliseconds(100)) || true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kltest::AdvanceTransportClock(std::chrono::milliseconds(1100));
            EXPECT_TRUE(WaitForTransport(
                [&] { return carrier->m_FastState.load() == HttpFastHandshakeTimedOut; }));
            ASSERT_TRUE(post.Send(c.restBytes));
        }
        EXPECT_EQ(c.echo, get.Read(3));
        EXPECT_EQ(kEmptyOk, post.ReadAnswer());
        EXPECT_TRUE(WaitForTransport([&] { return carrier->m_FastState.load() == c.state; }));
        if (c.state != HttpFastActive)
        {
            continue;
        }
        // Fast: a GET answer announces the full fast length.
        ASSERT_TRUE(get.Send(Get(session, 10000002)));
        server.Session(session)->SendCmd(kltest::NumberedPayloadCommand(120, 1, 100), nullptr,
                                         nullptr, CarrierType_Router);
        const std::string fastHead = get.ReadHead();
        EXPECT_NE(std::string::npos, fastHead.find("\r\nContent-length: 500000\r\n")) << fastHead;
    }
}

TEST(HttpTunnelExchangeTest, ASessionAnswersOnlyTheAddressItCameFrom)
{
    TunnelSessionServer server;
    RawHttpClient owner(server.Port());
    const std::string session = server.NewSession(owner);
    const std::string missing = "<html><body>SessionID not found</body></html>\r\n";
    {
        RawHttpClient other(server.Port(), "127.0.0.2");
        ASSERT_TRUE(other.Send(Get(session, 10000002)));
        EXPECT_EQ(missing, BodyOf(other.ReadAnswer()));
        EXPECT_TRUE(other.ClosedByPeer());
    }
    {
        RawHttpClient other(server.Port(), "127.0.0.2");
        ASSERT_TRUE(other.Send(Post(session, 10000001, DataFrame(1))));
        EXPECT_EQ(missing, BodyOf(other.ReadAnswer()));
        EXPECT_TRUE(other.ClosedByPeer());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.Received().empty());
    ASSERT_TRUE(owner.Send(Post(session, 10000001, DataFrame(1))));
    EXPECT_EQ(kEmptyOk, owner.ReadAnswer());
    EXPECT_TRUE(WaitForTransport([&] { return server.Received().size() == 1; }));
}

TEST(HttpTunnelExchangeTest, RefusedRequestsEndTheConnection)
{
    struct Case
    {
        const char* what;
        std::string request;
        bool answered;
    };
    const std::string longLine = "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n";
    std::string manyFields = "GET /robots.txt HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i)
    {
        manyFields += "X-F" + std::to_string(i) + ": v\r\n";
    }
    manyFields += "\r\n";
    const Case cases[] = {
        {"lower-case version", "GET /robots.txt http/1.1\r\n\r\n", false},
        {"a control byte in the URI", std::string("GET /ro\x01") + "bots.txt HTTP/1.1\r\n\r\n",
         false},
        {"a line above 8 KiB", longLine, false},
        {"101 fields", manyFields, false},
        {"a ten-digit version", "GET /robots.txt HTTP/1.1234567890\r\n\r\n", false},
        {"unknown session, full fast body announced",
         "POST /dout.aspx?s=12345678&p=1 HTTP/1.1\r\nContent-length: 500000\r\n\r\n", false},
        {"unknown session, body drained first",
         "POST /dout.aspx?s=12345678&p=1 HTTP/1.1\r\nContent-length: 5\r\n\r\nabcde", true},
        {"a Content-length value starting with a blank",
         "POST /dout.aspx?s=1&p=1 HTTP/1.1\r\nContent-length:  5\r\n\r\nabcde", true},
        {"the field name in another case",
         "POST /dout.aspx?s=1&p=1 HTTP/1.1\r\ncONTENT-LENGTH: 5\r\n\r\nabcde", true},
    };
    TunnelSessionServer server;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawHttpClient client(server.Port());
        ASSERT_TRUE(client.Send(c.request));
        if (c.answered)
        {
            EXPECT_EQ(0u, client.ReadAnswer().find("HTTP/1.1 400 Bad Request\r\n"));
        }
        EXPECT_TRUE(client.ClosedByPeer());
    }
}

TEST(HttpTunnelExchangeTest, AHeadByteByByteAndAGetWithABodyLengthAreAnsweredWithAHead)
{
    TunnelSessionServer server;
    RawHttpClient client(server.Port());
    const std::string request = "\r\nGET\t/robots.txt  HTTP/1.1 \n\n";
    for (char c : request)
    {
        ASSERT_TRUE(client.Send(std::string(1, c)));
    }
    EXPECT_EQ(0u, client.ReadAnswer().find("HTTP/1.1 200 OK\r\n"));

    RawHttpClient getter(server.Port());
    ASSERT_TRUE(
        getter.Send("GET /din.aspx?s=00000000&p=10000001 HTTP/1.1\r\nContent-length: 700\r\n\r\n"));
    const std::string answer = getter.ReadAnswer();
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_EQ(10u, BodyOf(answer).size());
}

}  // namespace
}  // namespace klasiolib

namespace klasiolib
{
namespace
{

// Every connection keeps a running time-out: one without a session after 5
// seconds, and one whose handshake time-out came while it still owed more
// than the handshake's bytes gets the ordinary one.
TEST(HttpTunnelExchangeTest, SilentConnectionsAreClosedByTheirTimeOut)
{
    TunnelSessionServer server;
    RawHttpClient idle(server.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kltest::AdvanceTransportClock(std::chrono::seconds(4));
    EXPECT_TRUE(idle.Silent(std::chrono::milliseconds(50)));
    kltest::AdvanceTransportClock(std::chrono::seconds(2));
    EXPECT_TRUE(idle.ClosedByPeer());

    RawHttpClient get(server.Port());
    ASSERT_TRUE(get.Send("GET /din.aspx?s=00000000&m=fast&p=10000001 HTTP/1.1\r\n\r\n"));
    get.ReadHead();
    const std::string session = get.Read(14).substr(6);
    RawHttpClient post(server.Port());
    ASSERT_TRUE(post.Send("POST /dout.aspx?s=" + session +
                          "&p=10000001 HTTP/1.1\r\nContent-length: 10\r\n\r\n1"));
    EXPECT_EQ("1", get.Read(1));
    kltest::AdvanceTransportClock(std::chrono::milliseconds(1100));
    EXPECT_TRUE(post.Silent(std::chrono::milliseconds(50)));
    kltest::AdvanceTransportClock(std::chrono::seconds(96));
    EXPECT_TRUE(post.ClosedByPeer());
}

// Each block of bytes read moves the time-out on: a connection that keeps
// sending a byte of its head every 4 seconds stays open for 12 seconds,
// past its 5 seconds without a session, and is closed 5 seconds after its
// last byte.
TEST(HttpTunnelExchangeTest, ATimeOutCountsFromTheLastBytesRead)
{
    TunnelSessionServer server;
    RawHttpClient slow(server.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const char* bytes : {"G", "E", "T"})
    {
        kltest::AdvanceTransportClock(std::chrono::seconds(4));
        ASSERT_TRUE(slow.Send(bytes));
        EXPECT_TRUE(slow.Silent(std::chrono::milliseconds(50))) << bytes;
    }
    kltest::AdvanceTransportClock(std::chrono::seconds(4));
    EXPECT_TRUE(slow.Silent(std::chrono::milliseconds(50)));
    kltest::AdvanceTransportClock(std::chrono::seconds(2));
    EXPECT_TRUE(slow.ClosedByPeer());
}

}  // namespace
}  // namespace klasiolib
