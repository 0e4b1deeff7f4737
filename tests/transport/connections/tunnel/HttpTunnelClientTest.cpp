// The outgoing tunnel against a scripted server (python's http.server), for
// the answers a real tunnel server does not give: every handshake variant,
// malformed session headers and error statuses.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/store/PropertyFlags.h"
#include "tests/support/BitRotationReference.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "tests/support/http/ScriptedHttpServer.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/transport/connections/tunnel/TunnelTestSupport.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/base/AsioLibError.h"

namespace klasiolib
{
namespace
{
using kltest::SessionRecorder;
using kltest::WaitForTransport;

constexpr int kOwnID = 123456789;

struct ScriptedRequest
{
    std::string method;
    std::string path;
    std::string body;
};

std::vector<ScriptedRequest> ReadRequests(const kltest::ScriptedHttpServer& server)
{
    std::vector<ScriptedRequest> requests;
    for (const std::string& line : server.Requests())
    {
        const Json::Value record = kltest::ParseJson(line);
        requests.push_back({record["method"].asString(), record["path"].asString(),
                            kltest::TextFromHex(record["body"].asString())});
    }
    return requests;
}

struct ScriptedTunnel
{
    // `din` and `dout` are the JSON answer lists of the two paths.
    ScriptedTunnel(const std::string& din, const std::string& dout, bool fast)
    {
        environment.Settings().SetProperty(L"ClientID", kOwnID, true, klhelper::ChangedByLogic);
        std::string failure;
        started =
            server.Start("{\"/din.aspx\": " + din + ", \"/dout.aspx\": " + dout + "}", failure);
        EXPECT_TRUE(started) << failure;
        if (started)
        {
            tunnel = kltest::ConnectTunnel(kltest::LoopbackHost(server.Port()), fast, recorder);
        }
    }

    bool FastActive() const
    {
        const auto* connection = dynamic_cast<IFastModeConnection*>(tunnel.connection.get());
        return connection != nullptr && connection->IsHttpFastActive();
    }

    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    kltest::ScriptedHttpServer server;
    bool started = false;
    kltest::TunnelConnect tunnel;
};

std::string Query(const std::string& session, bool fast, std::uint32_t packet)
{
    return "?s=" + session + (fast ? "&m=fast" : "") + "&id=" + std::to_string(kOwnID) +
           "&client=QuorLix&p=" + std::to_string(packet);
}

// The session header's magic, as JSON text.
const std::string kMagic = "\\u0017$";

TEST(HttpTunnelClientTest, TheFastHandshakeDecidesTheMode)
{
    struct Case
    {
        const char* what;
        std::string din;  // the first GET's answer
        bool fastActive;
        const char* postBody;  // of the handshake POST
    };
    const std::string header = kMagic + "fast12345678";
    const Case cases[] = {
        {"echo 123 byte by byte",
         "{\"chunks\": [\"" + header + "\", \"1\", \"2\", \"3\"], \"chunkDelayMs\": 60}", true,
         "123"},
        {"echo 000 in one chunk",
         "{\"chunks\": [\"" + header + "\", \"000\"], \"chunkDelayMs\": 60}", false, "123"},
        {"echo 120", "{\"chunks\": [\"" + header + "\", \"120\"], \"chunkDelayMs\": 60}", false,
         "123"},
        {"000 byte by byte",
         "{\"chunks\": [\"" + header + "\", \"0\", \"0\", \"0\"], \"chunkDelayMs\": 60}", false,
         "123"},
        {"header and echo in one chunk (17 bytes)", "{\"body\": \"" + header + "123\"}", false,
         "000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptedTunnel scripted("[" + c.din + ", {\"body\": \"\", \"delayMs\": 20}]",
                                "[{\"body\": \"\"}]", true);
        ASSERT_TRUE(scripted.started);
        ASSERT_TRUE(scripted.tunnel.Connected()) << scripted.tunnel.result;
        EXPECT_EQ(c.fastActive, scripted.FastActive());
        // The long poll that follows the handshake GET shows the mode.
        ASSERT_TRUE(WaitForTransport([&] { return ReadRequests(scripted.server).size() >= 3; }));
        const auto requests = ReadRequests(scripted.server);
        EXPECT_EQ("/din.aspx" + Query("00000000", true, 10000001), requests[0].path);
        const auto post = std::find_if(requests.begin(), requests.end(),
                                       [](const ScriptedRequest& r) { return r.method == "POST"; });
        ASSERT_NE(post, requests.end());
        EXPECT_EQ("/dout.aspx" + Query("12345678", true, 10000001), post->path);
        EXPECT_EQ(c.postBody, post->body);
        const auto poll = std::find_if(requests.begin() + 1, requests.end(),
                                       [](const ScriptedRequest& r) { return r.method == "GET"; });
        ASSERT_NE(poll, requests.end());
        EXPECT_EQ("/din.aspx" + Query("12345678", c.fastActive, 10000002), poll->path);
    }
}

TEST(HttpTunnelClientTest, NormalModeConnectsOnlyOnAWholeSessionHeader)
{
    struct Case
    {
        const char* what;
        std::string din;
        bool connected;
    };
    const Case cases[] = {
        {"ten bytes", "{\"body\": \"" + kMagic + "12345678\"}", true},
        {"nine bytes", "{\"body\": \"" + kMagic + "1234567\"}", false},
        {"eleven bytes", "{\"body\": \"" + kMagic + "123456789\"}", false},
        {"split over two chunks",
         "{\"chunks\": [\"" + kMagic + "1234\", \"5678\"], \"chunkDelayMs\": 60}", false},
        {"wrong magic", "{\"body\": \"\\u0018$12345678\"}", false},
        {"not a number", "{\"body\": \"" + kMagic + "1234x678\"}", false},
        {"session number 0", "{\"body\": \"" + kMagic + "00000000\"}", false},
        {"a server error", "{\"status\": 502, \"body\": \"bad gateway\"}", false},
        {"a refusal without body", "{\"status\": 403}", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptedTunnel scripted("[" + c.din + "]", "[{\"body\": \"\"}]", false);
        ASSERT_TRUE(scripted.started);
        EXPECT_EQ(c.connected, scripted.tunnel.Connected()) << scripted.tunnel.result;
        ASSERT_NE(0, scripted.tunnel.result) << "the attempt never ended";
        EXPECT_FALSE(scripted.FastActive());
    }
}

TEST(HttpTunnelClientTest, AnErrorAnswerIsLoggedWithAtMostOneKibibyteOfItsBody)
{
    kltest::LogFileCapture log{100};
    ScriptedTunnel scripted("[{\"status\": 502, \"body\": \"" + std::string(3000, 'x') + "\"}]",
                            "[{\"body\": \"\"}]", false);
    ASSERT_TRUE(scripted.started);
    EXPECT_FALSE(scripted.tunnel.Connected());
    ASSERT_TRUE(log.WaitForLine("Response code 502 indicates error"));
    // A hex dump shows 16 bytes a line.
    EXPECT_LE(log.CountContaining("78 78 78 78"), 1024u / 16u + 1u);
}

TEST(HttpTunnelClientTest, NormalModeRequestsCarryTheSessionAndTheNextPacketNumbers)
{
    ScriptedTunnel scripted("[{\"body\": \"" + kMagic + "12345678\"}, {\"body\": \"\"}]",
                            "[{\"body\": \"\"}]", false);
    ASSERT_TRUE(scripted.tunnel.Connected());
    kltest::HandlerCounter handlers;
    const auto session = scripted.tunnel.connection->GetRemoteSession();
    session->SendCmd(kltest::NumberedPayloadCommand(120, 1, 40), handlers.Make("sent"), nullptr,
                     CarrierType_Router);
    ASSERT_TRUE(handlers.WaitFor("sent"));
    EXPECT_FALSE(handlers.Error("sent"));
    // The next poll goes out on its own beside the post: the server may see
    // it after the post's answer arrived, so the look waits for both.
    bool sawPoll = false;
    bool sawPost = false;
    std::vector<ScriptedRequest> requests;
    WaitForTransport(
        [&]
        {
            requests = ReadRequests(scripted.server);
            for (const auto& request : requests)
            {
                sawPoll |= request.path == "/din.aspx" + Query("12345678", false, 10000002);
                sawPost |= request.path == "/dout.aspx" + Query("12345678", false, 10000001);
            }
            return sawPoll && sawPost;
        });
    ASSERT_LE(2u, requests.size());
    EXPECT_EQ("/din.aspx" + Query("00000000", false, 10000001), requests[0].path);
    EXPECT_TRUE(sawPoll);
    EXPECT_TRUE(sawPost);
}

// A fast-mode POST streams the command as the carrier frames it: the long
// header, then the payload rotated right by one bit; the server reads just
// the one frame.
TEST(HttpTunnelClientTest, AFastPostCarriesTheFrameWithItsPayloadRotated)
{
    constexpr std::size_t kPayloadBytes = 1000;
    constexpr std::size_t kFrameBytes = klhelper::CCommand::kLongHeaderSize + kPayloadBytes;
    const std::string header = kMagic + "fast12345678";
    ScriptedTunnel scripted(
        "[{\"chunks\": [\"" + header +
            "\", \"1\", \"2\", \"3\"], \"chunkDelayMs\": 60}, "
            "{\"body\": \"\", \"delayMs\": 20}]",
        "[{\"body\": \"\"}, {\"bodyBytes\": " + std::to_string(kFrameBytes) + "}]", true);
    ASSERT_TRUE(scripted.tunnel.Connected());
    ASSERT_TRUE(scripted.FastActive());
    klhelper::CCommand command = kltest::NumberedPayloadCommand(120, 7, kPayloadBytes);
    const std::string payload(reinterpret_cast<const char*>(command.GetData()),
                              command.GetLength());
    scripted.tunnel.connection->GetRemoteSession()->SendCmd(std::move(command), nullptr, nullptr,
                                                            CarrierType_Router);
    std::string body;
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            for (const auto& request : ReadRequests(scripted.server))
            {
                if (request.method == "POST" && request.body.size() > 3)
                {
                    body = request.body;
                    return true;
                }
            }
            return false;
        }));
    ASSERT_EQ(kFrameBytes, body.size());
    // Magic 0x3011, type 120, length 1000, the carrier's first command
    // number, nothing received to acknowledge, flags numbered, acknowledging
    // and the whole command (0x01 | 0x02 | 0x08 | 0x10), header length 24.
    EXPECT_EQ(kltest::ToSpacedHex(reinterpret_cast<const std::uint8_t*>(body.data()),
                                  klhelper::CCommand::kLongHeaderSize),
              "11 30 78 00 e8 03 00 00 01 00 00 00 00 00 00 00 1b 00 00 00 18 00 00 00");
    const kltest::Bytes sent(payload.begin(), payload.end());
    EXPECT_EQ(kltest::ToHex(body.substr(klhelper::CCommand::kLongHeaderSize)),
              kltest::ToHex(kltest::RotateRightBitByBit(sent)));
}

}  // namespace
}  // namespace klasiolib

namespace klasiolib
{
namespace
{

std::shared_ptr<ICmdBuffer> TextBuffer(const std::string& text)
{
    auto buffer = std::make_shared<CmdBufferImpl>(text.size());
    std::memcpy(buffer->Prepare(text.size()), text.data(), text.size());
    buffer->Commit(text.size());
    return buffer;
}

// Every entry's handlers run once: those a normal-mode POST carried when it
// ends, those refused or left over with an error.
TEST(HttpTunnelClientTest, EverySendEntryCompletesExactlyOnce)
{
    ScriptedTunnel scripted(
        "[{\"body\": \"" + kMagic + "12345678\"}, {\"body\": \"\", \"delayMs\": 200}]",
        "[{\"body\": \"\", \"delayMs\": 300}, {\"body\": \"\"}, "
        "{\"status\": 500, \"body\": \"no\"}]",
        false);
    ASSERT_TRUE(scripted.tunnel.Connected());
    const auto connection = scripted.tunnel.connection;
    kltest::HandlerCounter handlers;
    connection->SendData(TextBuffer("AAAA"), {handlers.Make("A")});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // These wait for the running POST and leave together in the next one.
    connection->SendData(TextBuffer("BBBB"), {handlers.Make("B")});
    connection->SendData(TextBuffer("CC"), {handlers.Make("C")});
    connection->SendData(TextBuffer("D"), {handlers.Make("D")});
    ASSERT_TRUE(handlers.WaitForAll());
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D"}), handlers.Order());
    for (const char* name : {"A", "B", "C", "D"})
    {
        EXPECT_FALSE(handlers.Error(name)) << name;
    }
    std::vector<std::string> bodies;
    for (const auto& request : ReadRequests(scripted.server))
    {
        if (request.method == "POST")
        {
            bodies.push_back(request.body);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"AAAA", "BBBBCCD"}), bodies);

    // A POST that fails fails what it carried and closes the connection.
    connection->SendData(TextBuffer("EEEE"), {handlers.Make("E")});
    ASSERT_TRUE(handlers.WaitFor("E"));
    EXPECT_TRUE(handlers.Error("E"));
    EXPECT_TRUE(WaitForTransport([&] { return connection->GetCarrier() == nullptr; }));
    // After the close an entry is refused, once.
    connection->SendData(TextBuffer("F"), {handlers.Make("F")});
    ASSERT_TRUE(handlers.WaitFor("F"));
    EXPECT_EQ(error::make_error_code(error::connection_closing), handlers.Error("F"));

    // Before the connection is up an entry is refused, once.
    const auto idle = CHttpConnectionOutgoing::Create(false);
    idle->SendData(TextBuffer("G"), {handlers.Make("G")});
    ASSERT_TRUE(handlers.WaitFor("G"));
    EXPECT_EQ(error::make_error_code(error::connection_closing), handlers.Error("G"));
    handlers.Verify();
}

}  // namespace
}  // namespace klasiolib
