#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/io/TcpSocketHolder.h"
#include "core/text/Base64.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/http/ProxyServers.h"
#include "tests/support/http/ScriptedHttpServer.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/http/HttpClient.h"

namespace
{

using klasiolib::HttpRequestStatus;
using kltest::RequestRecord;

constexpr const char* kProxyUser = "alice";
constexpr const char* kProxyPassword = "s3cret-Pa55";

// A TCP listener on 127.0.0.1 that a tunnel leads to; the test accepts and
// talks on the accepted connection with plain blocking calls.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_fd, 8) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        CloseAccepted();
        if (m_fd >= 0)
        {
            close(m_fd);
        }
    }
    std::uint16_t Port() const { return m_port; }

    bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        pollfd descriptor{m_fd, POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(limit.count())) != 1)
        {
            return false;
        }
        m_accepted = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return m_accepted >= 0;
    }
    bool Send(const std::string& bytes)
    {
        return write(m_accepted, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Up to `size` bytes, or what arrived before the peer closed; empty on
    // EOF or time-out.
    std::string Receive(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::string received;
        while (received.size() < size)
        {
            pollfd descriptor{m_accepted, POLLIN, 0};
            if (poll(&descriptor, 1, static_cast<int>(limit.count())) != 1)
            {
                break;
            }
            char buffer[256];
            const ssize_t count = read(m_accepted, buffer, sizeof(buffer));
            if (count <= 0)
            {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(count));
        }
        return received;
    }
    bool PeerClosed(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        pollfd descriptor{m_accepted, POLLIN, 0};
        char byte = 0;
        return poll(&descriptor, 1, static_cast<int>(limit.count())) == 1 &&
               read(m_accepted, &byte, 1) == 0;
    }
    void CloseAccepted()
    {
        if (m_accepted >= 0)
        {
            close(m_accepted);
            m_accepted = -1;
        }
    }

private:
    int m_fd = -1;
    int m_accepted = -1;
    std::uint16_t m_port = 0;
};

struct ConnectOutcome
{
    std::shared_ptr<RequestRecord> record;
    std::unique_ptr<klhelper::TcpSocketHolder> socket;
    HttpRequestStatus status = HttpRequestStatus::Inactive;
    std::int32_t code = 0;
    std::vector<std::string> challenge;
};

ConnectOutcome ConnectThrough(const klasiolib::HttpClient& client, std::uint16_t port)
{
    ConnectOutcome outcome;
    klasiolib::HttpRequest request = client.CreateRequest();
    outcome.record = std::make_shared<RequestRecord>();
    outcome.record->request = &request;
    request.Connect("127.0.0.1", port, kltest::RecordingCallbacks(outcome.record));
    if (!outcome.record->WaitForFinished())
    {
        ADD_FAILURE() << "the connect-only request did not finish";
        return outcome;
    }
    outcome.status = request.GetStatus();
    outcome.code = request.GetResponseCode();
    outcome.challenge = request.GetResponseHeader(klasiolib::kProxyAuthenticateHeader);
    outcome.socket = request.ExtractConnectSocket();
    EXPECT_EQ(request.ExtractConnectSocket(), nullptr) << "the socket is handed out once";
    return outcome;
}

// Bytes go both ways through the handed-over socket, and closing it closes
// the only descriptor of the connection.
void ExpectUsableTunnel(ConnectOutcome& outcome, LoopbackListener& listener)
{
    ASSERT_NE(outcome.socket, nullptr);
    ASSERT_TRUE(outcome.socket->socket.is_open());
    ASSERT_TRUE(listener.Accept());
    boost::asio::write(outcome.socket->socket, boost::asio::buffer(std::string("ping")));
    EXPECT_EQ(listener.Receive(4), "ping");
    ASSERT_TRUE(listener.Send("pong"));
    char answer[4] = {};
    boost::asio::read(outcome.socket->socket, boost::asio::buffer(answer));
    EXPECT_EQ(std::string(answer, 4), "pong");
    outcome.socket.reset();
    EXPECT_TRUE(listener.PeerClosed()) << "libcurl kept the connection open";
}

// Basic authentication as alice, and one destination port refused.
kltest::ProxyRules TestProxyRules(std::uint16_t deniedPort)
{
    kltest::ProxyRules rules;
    rules.user = kProxyUser;
    rules.password = kProxyPassword;
    rules.deniedPort = deniedPort;
    return rules;
}

klasiolib::HttpClientParameters ProxyParameters(std::uint16_t proxyPort, bool withCredentials)
{
    klasiolib::HttpClientParameters parameters = kltest::LoopbackClientParameters();
    parameters.proxy = withCredentials
                           ? klhelper::ProxyOptions(L"127.0.0.1", proxyPort, std::wstring(L"alice"),
                                                    std::wstring(L"s3cret-Pa55"))
                           : klhelper::ProxyOptions(L"127.0.0.1", proxyPort);
    return parameters;
}

TEST(HttpConnectTest, WithoutProxyTheConnectedSocketIsHandedOver)
{
    LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    klasiolib::HttpClient client = kltest::LoopbackClient();
    ConnectOutcome outcome = ConnectThrough(client, listener.Port());
    EXPECT_EQ(outcome.status, HttpRequestStatus::Finished);
    EXPECT_EQ(outcome.code, 0) << "no proxy, no CONNECT answer";
    ExpectUsableTunnel(outcome, listener);
}

TEST(HttpConnectTest, NothingListeningFailsWithoutSocket)
{
    std::uint16_t port = 0;
    {
        LoopbackListener closed;
        port = closed.Port();
    }
    klasiolib::HttpClient client = kltest::LoopbackClient();
    ConnectOutcome outcome = ConnectThrough(client, port);
    EXPECT_EQ(outcome.status, HttpRequestStatus::Failed);
    EXPECT_FALSE(outcome.record->LastFinished().errorText.empty());
    EXPECT_EQ(outcome.socket, nullptr);
}

// Connections in SYN_SENT towards 127.0.0.1:port, from /proc/net/tcp (remote
// address 0100007F:port, state 02), leaving out those from the given local
// ports (the test's own queue fillers, whose attempts the kernel may still
// answer or retry while the test runs).
int ConnectingTo(std::uint16_t port, const std::set<std::uint16_t>& leftOut)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char remote[32];
    std::snprintf(remote, sizeof(remote), "0100007F:%04X", port);
    int count = 0;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        const std::size_t colon = local.find(':');
        const auto localPort = static_cast<std::uint16_t>(
            colon == std::string::npos ? 0 : std::stoul(local.substr(colon + 1), nullptr, 16));
        count += peer == remote && state == "02" && leftOut.count(localPort) == 0 ? 1 : 0;
    }
    return count;
}

// libcurl 7.88 closes a socket whose transfer ends while it still connects
// without calling the close-socket callback; the client must notice and
// close its own socket too, or the connection attempt lives on.
TEST(HttpConnectTest, CancelWhileConnectingLeavesNoSocketBehind)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    // Fill the accept queue; later connection attempts stay unanswered.
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i)
    {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
    std::set<std::uint16_t> fillerPorts;
    for (const int filler : fillers)
    {
        sockaddr_in local{};
        socklen_t localLength = sizeof(local);
        ASSERT_EQ(getsockname(filler, reinterpret_cast<sockaddr*>(&local), &localLength), 0);
        fillerPorts.insert(ntohs(local.sin_port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = ConnectingTo(port, fillerPorts);

    klasiolib::HttpClient client = kltest::LoopbackClient(kltest::LoopbackClientParameters(0));
    std::vector<klasiolib::HttpRequest> requests;
    std::vector<std::shared_ptr<RequestRecord>> records;
    for (int i = 0; i < 4; ++i)
    {
        requests.push_back(client.CreateRequest());
        records.push_back(std::make_shared<RequestRecord>());
        requests.back().Get("http://127.0.0.1:" + std::to_string(port) + "/",
                            kltest::RecordingCallbacks(records.back()));
    }
    ASSERT_TRUE(kltest::WaitUntil([&] { return ConnectingTo(port, fillerPorts) == before + 4; }))
        << ConnectingTo(port, fillerPorts) << " connecting, " << before << " before";
    for (auto& request : requests)
    {
        request.Cancel();
    }
    for (auto& record : records)
    {
        ASSERT_TRUE(record->WaitForFinished());
    }
    EXPECT_TRUE(kltest::WaitUntil([&] { return ConnectingTo(port, fillerPorts) == before; },
                                  std::chrono::seconds(2)))
        << ConnectingTo(port, fillerPorts) - before << " connection attempts left";
    // The client goes on working after that.
    LoopbackListener working;
    ConnectOutcome outcome = ConnectThrough(client, working.Port());
    ExpectUsableTunnel(outcome, working);
    for (const int filler : fillers)
    {
        close(filler);
    }
    close(listener);
}

// The same flow through both proxies: the challenge of a 407 reaches the
// caller, credentials then give a tunnel.
class HttpConnectProxyTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        const kltest::ProxyRules rules = TestProxyRules(m_denied.Port());
        std::string failure;
        if (GetParam() == "squid")
        {
            ASSERT_TRUE(m_squid.Start(rules, failure)) << failure;
            m_proxyPort = m_squid.Port();
        }
        else
        {
            ASSERT_TRUE(m_tinyproxy.Start(rules, failure)) << failure;
            m_proxyPort = m_tinyproxy.Port();
        }
    }
    void TearDown() override { kltest::DrainIoService(); }

    LoopbackListener m_target;
    LoopbackListener m_denied;
    kltest::SquidProxy m_squid;
    kltest::TinyProxy m_tinyproxy;
    std::uint16_t m_proxyPort = 0;
};

TEST_P(HttpConnectProxyTest, ChallengeThenCredentialsGiveAConnectedSocket)
{
    klasiolib::HttpClient client = kltest::LoopbackClient(ProxyParameters(m_proxyPort, false));
    ConnectOutcome refused = ConnectThrough(client, m_target.Port());
    EXPECT_EQ(refused.code, 407);
    EXPECT_EQ(refused.socket, nullptr);
    ASSERT_FALSE(refused.challenge.empty());
    EXPECT_NE(refused.challenge.front().find("Basic"), std::string::npos)
        << refused.challenge.front();

    // What a tunnel does with the challenge: its callback gets the values,
    // and new credentials apply to requests started afterwards.
    client.SetProxy(ProxyParameters(m_proxyPort, true).proxy);
    ConnectOutcome accepted = ConnectThrough(client, m_target.Port());
    EXPECT_EQ(accepted.status, HttpRequestStatus::Finished);
    EXPECT_EQ(accepted.code, 200);
    ExpectUsableTunnel(accepted, m_target);
}

INSTANTIATE_TEST_SUITE_P(Proxies, HttpConnectProxyTest, ::testing::Values("squid", "tinyproxy"));

class HttpConnectSquidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const kltest::ProxyRules rules = TestProxyRules(m_denied.Port());
        std::string failure;
        ASSERT_TRUE(m_squid.Start(rules, failure)) << failure;
    }
    void TearDown() override { kltest::DrainIoService(); }

    LoopbackListener m_denied;
    kltest::SquidProxy m_squid;
};

TEST_F(HttpConnectSquidTest, DeniedDestinationFailsWithTheStatusLogged)
{
    kltest::LogFileCapture log(300);
    klasiolib::HttpClient client = kltest::LoopbackClient(ProxyParameters(m_squid.Port(), true));
    ConnectOutcome outcome = ConnectThrough(client, m_denied.Port());
    EXPECT_EQ(outcome.code, 403);
    EXPECT_EQ(outcome.socket, nullptr);
    EXPECT_NE(outcome.status, HttpRequestStatus::Running);
    EXPECT_TRUE(log.WaitForLine("403")) << log.Text();
}

TEST_F(HttpConnectSquidTest, VerboseLogShowsCredentialHeadersWithoutTheirValues)
{
    LoopbackListener target;
    kltest::LogFileCapture log(70);
    klasiolib::HttpClientParameters parameters = ProxyParameters(m_squid.Port(), true);
    parameters.verbose = true;
    klasiolib::HttpClient client = kltest::LoopbackClient(parameters);
    ConnectOutcome outcome = ConnectThrough(client, target.Port());
    ASSERT_NE(outcome.socket, nullptr);
    const std::string credentials = std::string(kProxyUser) + ":" + kProxyPassword;
    const std::string encoded = klhelper::Base64Encode(
        reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size());
    ASSERT_TRUE(log.WaitForLine("curl debug header out: CONNECT 127.0.0.1:"));
    EXPECT_GE(log.CountContaining("Proxy-Authorization: (not logged)"), 1u) << log.Text();
    EXPECT_FALSE(log.Contains(encoded)) << "the proxy password reached the log";
    EXPECT_FALSE(log.Contains(kProxyPassword));
    EXPECT_TRUE(log.Contains("curl debug header in: HTTP/1.1 200"));
}

TEST_F(HttpConnectSquidTest, GetIsForwardedThroughTheProxy)
{
    kltest::ScriptedHttpServer server;
    std::string failure;
    ASSERT_TRUE(server.Start(R"({"/via-proxy": [{"body": "forwarded"}]})", failure)) << failure;
    klasiolib::HttpClient client = kltest::LoopbackClient(ProxyParameters(m_squid.Port(), true));
    klasiolib::HttpRequest request = client.CreateRequest();
    auto record = std::make_shared<RequestRecord>();
    record->request = &request;
    request.Get(server.Url("/via-proxy"), kltest::RecordingCallbacks(record));
    ASSERT_TRUE(record->WaitForFinished());
    EXPECT_EQ(record->LastFinished().responseCode, 200);
    EXPECT_EQ(record->Body(), "forwarded");
    EXPECT_NE(m_squid.AccessLog().find("/via-proxy"), std::string::npos);
}

}  // namespace
