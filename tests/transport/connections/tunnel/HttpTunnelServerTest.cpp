// The tunnel server's fixed answers as curl, wget and python's http.client
// read them, the self-test page and the port-80 listener at its cap.
#include <gtest/gtest.h>

#include <regex>

#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "settings/store/PropertyFlags.h"
#include "tests/support/ProcessRunner.h"
#include "tests/transport/connections/tunnel/RawHttpClient.h"
#include "tests/transport/connections/tunnel/TunnelTestSupport.h"
#include "transport/connections/tunnel/CSelftest.h"

namespace klasiolib
{
namespace
{
using kltest::SessionRecorder;
using kltest::WaitForTransport;

const std::string kNoCache = "Pragma: no-cache\r\nCache-control: no-cache, no-store\r\n";

struct TunnelServer
{
    TunnelServer()
    {
        server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexHttp,
                                                   recorder.Factories());
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server->GetPort()) + path;
    }

    kltest::TransportEnvironment environment;
    SessionRecorder recorder;
    std::shared_ptr<CAcceptServer> server;
};

enum class Tool
{
    Curl,
    Wget,
    Python
};

// The answer as the tool received it: curl and wget write head and body as
// they came; python's http.client parses, and its status line, fields (in
// order, as spelt) and body are written back in the wire's form.
std::string Fetch(Tool tool, const std::string& url, const std::string& method, bool http10,
                  bool keepAlive)
{
    switch (tool)
    {
        case Tool::Curl:
        {
            std::vector<std::string> argv = {"curl", "-s",   "-i",
                                             "-X",   method, http10 ? "--http1.0" : "--http1.1"};
            if (keepAlive)
            {
                argv.insert(argv.end(), {"-H", "Connection: keep-alive"});
            }
            argv.push_back(url);
            return kltest::RunProcess(argv).output;
        }
        case Tool::Wget:
            return kltest::RunProcess({"wget", "-q", "-O", "-", "--save-headers",
                                       "--content-on-error", "--tries=1", url})
                .output;
        case Tool::Python:
        {
            const std::string script = R"(
import http.client, sys, urllib.parse
url = urllib.parse.urlsplit(sys.argv[1])
connection = http.client.HTTPConnection(url.hostname, url.port)
if sys.argv[3] == '1':
    connection._http_vsn, connection._http_vsn_str = 10, 'HTTP/1.0'
connection.request(sys.argv[2], url.path + ('?' + url.query if url.query else ''))
response = connection.getresponse()
out = b'HTTP/%s %d %s\r\n' % (b'1.1' if response.version == 11 else b'1.0', response.status,
                             response.reason.encode())
for name, value in response.getheaders():
    out += name.encode() + b': ' + value.encode() + b'\r\n'
sys.stdout.write((out + b'\r\n' + response.read()).hex())
)";
            const auto hex = kltest::RunPython(script, {url, method, http10 ? "1" : "0"});
            std::string bytes;
            for (std::size_t i = 0; hex && i + 1 < hex->size(); i += 2)
            {
                bytes.push_back(static_cast<char>(std::stoi(hex->substr(i, 2), nullptr, 16)));
            }
            return bytes;
        }
    }
    return std::string();
}

TEST(HttpTunnelServerTest, FixedAnswersAreByteExactForCurlWgetAndPython)
{
    struct Case
    {
        const char* what;
        std::vector<Tool> tools;
        std::string method;
        std::string path;
        bool http10;
        std::string expected;
    };
    const std::string closing = "Connection: close\r\n";
    const std::string robotsBody = "User-agent: *\r\nDisallow: /\r\n\r\n";
    const std::string missing = "<html><body>SessionID not found</body></html>\r\n";
    const std::string policy =
        "<?xml version=\"1.0\"?><cross-domain-policy><site-control "
        "permitted-cross-domain-policies=\"all\"/><allow-http-request-headers-from domain=\"*\" "
        "headers=\"*\" /><allow-access-from domain=\"*.kolmarinth.com\" "
        "/></cross-domain-policy>\r\n";
    const std::vector<Tool> all = {Tool::Curl, Tool::Wget, Tool::Python};
    const std::vector<Tool> curlAndPython = {Tool::Curl, Tool::Python};
    const Case cases[] = {
        {"robots text", all, "GET", "/robots.txt", false,
         "HTTP/1.1 200 OK\r\n" + kNoCache + "Content-Type: text/plain\r\n" + closing +
             "Content-length: 30\r\n\r\n" + robotsBody},
        {"robots text to HTTP/1.0", curlAndPython, "GET", "/robots.txt", true,
         "HTTP/1.0 200 OK\r\n" + kNoCache + "Content-Type: text/plain\r\n" + closing +
             "Content-length: 30\r\n\r\n" + robotsBody},
        {"favicon", all, "GET", "/x/favicon.ico", false,
         "HTTP/1.1 404 Not Found\r\n" + kNoCache + closing + "Content-length: 0\r\n\r\n"},
        {"unknown path", all, "GET", "/index.html", false,
         "HTTP/1.1 404 Not Found\r\n" + kNoCache + closing + "Content-length: 0\r\n\r\n"},
        {"tunnel path without parameters", all, "GET", "/din.aspx", false,
         "HTTP/1.1 404 Not Found\r\n" + kNoCache + closing + "Content-length: 0\r\n\r\n"},
        {"unknown method", curlAndPython, "PUT", "/robots.txt", false,
         "HTTP/1.1 501 Not Implemented\r\n" + kNoCache + closing + "Content-length: 0\r\n\r\n"},
        {"POST without body", curlAndPython, "POST", "/dout.aspx?s=1&p=1", false,
         "HTTP/1.1 400 Bad Request\r\n" + kNoCache + closing + "Content-length: 0\r\n\r\n"},
        {"unknown session", all, "GET", "/din.aspx?s=12345678&p=10000001", false,
         "HTTP/1.1 400 Bad Request\r\n" + kNoCache + "Content-Type: text/html\r\n" + closing +
             "Content-length: 47\r\n\r\n" + missing},
        {"cross-domain policy", all, "GET", "/crossdomain.xml", false,
         "HTTP/1.1 200 OK\r\n" + kNoCache + "Content-Type: text/xml\r\n" + closing +
             "Content-length: " + std::to_string(policy.size()) + "\r\n\r\n" + policy},
    };
    TunnelServer server;
    for (const Case& c : cases)
    {
        for (Tool tool : c.tools)
        {
            SCOPED_TRACE(std::string(c.what) + " by tool " +
                         std::to_string(static_cast<int>(tool)));
            EXPECT_EQ(c.expected, Fetch(tool, server.Url(c.path), c.method, c.http10, false));
        }
    }
}

TEST(HttpTunnelServerTest, ANewSessionIsAnsweredWithItsNumberAndTheConnectionRules)
{
    struct Case
    {
        const char* what;
        Tool tool;
        bool http10;
        bool keepAlive;
        std::string connectionField;
    };
    const Case cases[] = {
        {"HTTP/1.1 stays open", Tool::Curl, false, false, ""},
        {"HTTP/1.0 closes", Tool::Curl, true, false, "Connection: close\r\n"},
        {"HTTP/1.0 asking for keep-alive", Tool::Curl, true, true, "Connection: Keep-alive\r\n"},
        {"python", Tool::Python, false, false, ""},
        {"wget", Tool::Wget, false, false, ""},
    };
    TunnelServer server;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string answer =
            Fetch(c.tool, server.Url("/din.aspx?s=00000000&p=10000001&client=QuorLix&rnd=7"), "GET",
                  c.http10, c.keepAlive);
        const std::string head = std::string("HTTP/1.") + (c.http10 ? "0" : "1") + " 200 OK\r\n" +
                                 kNoCache + "Content-Type: application/octet-stream\r\n" +
                                 c.connectionField + "Content-length: 10\r\n\r\n\x17\x24";
        ASSERT_EQ(head.size() + 8, answer.size()) << answer;
        EXPECT_EQ(head, answer.substr(0, head.size()));
        const std::string number = answer.substr(head.size());
        EXPECT_TRUE(std::regex_match(number, std::regex("[1-9][0-9]{7}"))) << number;
        EXPECT_NE(nullptr, RemoteSessionManager::FindRemoteSession(
                               static_cast<std::uint32_t>(std::stoul(number))));
    }
}

// What a /selftest request answers, read on a raw connection so that the
// transport clock can be moved while the provider is silent.
std::string SelftestPage(TunnelServer& server, std::chrono::milliseconds advance)
{
    kltest::RawHttpClient client(server.server->GetPort());
    EXPECT_TRUE(client.Send("GET /selftest HTTP/1.1\r\nHost: x\r\n\r\n"));
    if (advance.count() != 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kltest::AdvanceTransportClock(advance);
    }
    const std::string answer = client.ReadAnswer();
    EXPECT_TRUE(client.ClosedByPeer());
    return answer;
}

TEST(HttpTunnelServerTest, TheSelftestPageShowsItsRowsAndVerdicts)
{
    struct Case
    {
        const char* what;
        bool provider;
        bool answers;
        bool networkOK;
        std::chrono::milliseconds advance;
        const char* verdict;
        const char* network;
    };
    const Case cases[] = {
        {"no provider", false, false, true, std::chrono::milliseconds(0), "SELFTEST PASSED",
         "NETWORK STATUS OK"},
        {"provider judges the network bad", true, true, false, std::chrono::milliseconds(0),
         "SELFTEST PASSED", "NETWORK STATUS CRITICAL"},
        {"provider silent", true, false, true, std::chrono::milliseconds(4100),
         "SELFTEST TIMED OUT", "NETWORK STATUS CRITICAL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TunnelServer server;
        server.environment.Settings().SetProperty(L"ClientID", 987654321, true,
                                                  klhelper::ChangedByLogic);
        server.environment.Settings().SetProperty(L"Version", std::wstring(L"15.2.1"), true,
                                                  klhelper::ChangedByLogic);
        std::vector<CSelftest::ProviderCompletion> kept;
        std::mutex keptMutex;
        if (c.provider)
        {
            CSelftest::SetTestProvider(
                [&](CSelftest::ProviderCompletion done)
                {
                    if (c.answers)
                    {
                        done("<tr><td>Extra</td><td><b>1</b></td></tr>", "<p>checked</p>",
                             c.networkOK);
                        return;
                    }
                    std::lock_guard<std::mutex> lock(keptMutex);
                    kept.push_back(std::move(done));
                });
        }
        const std::string page = SelftestPage(server, c.advance);
        CSelftest::SetTestProvider(nullptr);
        const std::string head =
            "HTTP/1.1 200 OK\r\n" + kNoCache + "Content-Type: text/html\r\nConnection: close\r\n";
        EXPECT_EQ(0u, page.find(head)) << page;
        const std::string rows =
            "<HTML><HEAD><TITLE>Kolmarinth Selftest</TITLE></HEAD><BODY><H2>Kolmarinth "
            "Selftest</H2><table><tr><td>ID</td><td><b>987654321</b></td></tr><tr><td>Machine "
            "</td><td><b>" +
            klhelper::WStringToUtf8(klhelper::GetHostName()) +
            "</b></td></tr><tr><td>Version</td><td><b>15.2.1</b></td></tr>";
        EXPECT_NE(std::string::npos, page.find(rows)) << page;
        EXPECT_NE(std::string::npos,
                  page.find(std::string("<P>-> <b>") + c.verdict + "</b></P><P>-> <b>" + c.network +
                            "</b></P></BODY></HTML>"))
            << page;
        EXPECT_EQ(c.provider && c.answers, page.find("<p>checked</p><P>") != std::string::npos);
    }
}

// At the cap of open port-80 connections, an address whose HTTP session
// runs is still admitted (and its session served), any other is not.
TEST(HttpTunnelServerTest, AtTheCapOnlyAnAddressWithARunningSessionIsAdmitted)
{
    TunnelServer server;
    kltest::RawHttpClient first(server.server->GetPort());
    ASSERT_TRUE(first.Send("GET /din.aspx?s=00000000&p=10000001 HTTP/1.1\r\n\r\n"));
    const std::string created = first.ReadAnswer();
    ASSERT_EQ(std::string::npos, created.find("Connection: close"));
    const std::string number = created.substr(created.size() - 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.environment.Settings().SetProperty(
        L"MaxConnectionsHttp",
        static_cast<int>(
            server.environment.Statistics().GetValue(CAsioStatistics::ConnectionPort80)),
        true, klhelper::ChangedByLogic);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kltest::RawHttpClient stranger(server.server->GetPort(), "127.0.0.2");
    EXPECT_TRUE(stranger.ClosedByPeer());
    kltest::RawHttpClient known(server.server->GetPort());
    ASSERT_TRUE(known.Send("GET /din.aspx?s=" + number + "&p=10000000 HTTP/1.1\r\n\r\n"));
    // An old packet number: answered at once with a keep-alive beep.
    const std::string answer = known.ReadAnswer();
    const std::string beep("\x17\x24\x1b\x00\x00", 5);
    ASSERT_LE(beep.size(), answer.size());
    EXPECT_EQ(beep, answer.substr(answer.size() - beep.size())) << answer;
    EXPECT_EQ(0u, answer.find("HTTP/1.1 200 OK\r\n"));
}

}  // namespace
}  // namespace klasiolib
