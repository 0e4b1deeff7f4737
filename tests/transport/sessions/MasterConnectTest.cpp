// Master requests against the loopback master server: the request's
// parameters, its encryption and signature, and every way it ends.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/master/MasterCommand.h"
#include "core/master/MasterResponse.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CEncryption.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"
#include "transport/sessions/MasterAnswer.h"

namespace klasiolib
{
namespace masterconnecttest
{
using namespace std::chrono_literals;
using kltest::MasterServerFixture;
using kltest::WaitForTransport;

// Set as the client's own ID by MasterSetup and expected back as "id=345678912" in the text of the
// request.
constexpr std::uint32_t kOwnID = 345678912;

// Collects the replies, which come in on a transport thread while the test waits, hence the lock
// in the handler and in Count. The tests read responses directly only after Count has shown the
// reply they wait for. The handler points at this object, so it has to outlive the requests it was
// given to.
struct Replies
{
    std::mutex mutex;
    std::vector<klhelper::MasterResponse> responses;

    CProcessCommandHandlerMasterConnect::ReplyHandler Handler()
    {
        return [this](const klhelper::MasterResponse& response)
        {
            std::lock_guard<std::mutex> lock(mutex);
            responses.push_back(response);
        };
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return responses.size();
    }
};

klhelper::MasterCommand Request()
{
    klhelper::MasterCommand command;
    command.AddParam(L"Function", L"Login", false);
    command.AddParam(L"Secret", L"do-not-log-this", false);
    // The zero byte and 0x40, the '@' that parts code and text in an answer, are there to show
    // that the binary data is carried by length and not cut at a special byte.
    const std::uint8_t body[] = {0, 1, 2, 0x40, 3};
    command.SetBinaryData(body, sizeof(body));
    return command;
}

// The master key is shared by the whole process, not kept per request. The constructor installs
// the one matching this server and the destructor takes it away, so that the next test does not
// start with a key left over from this one.
struct MasterSetup
{
    MasterSetup()
    {
        kltest::SetClientID(environment, kOwnID);
        kltest::EnsureOwnKeys();
        CProcessCommandHandlerMasterConnect::SetMasterKey(server.MakeMasterKey());
    }
    ~MasterSetup() { CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr); }

    // Port 0 stands for the setup's own server; another value sends the request elsewhere, as the
    // test of a failed connect does with a closed port.
    void Send(bool encrypt, std::uint16_t port = 0)
    {
        CProcessCommandHandlerMasterConnect::CreateMasterConnect(
            replies.Handler(), Request(), IConnection::PortIndexTcp, "127.0.0.1",
            port == 0 ? server.GetPort() : port, std::nullopt, encrypt);
    }

    kltest::TransportEnvironment environment;
    MasterServerFixture server;
    Replies replies;
};

TEST(MasterConnectTest, AnEncryptedSignedRequestGetsTheMastersAnswer)
{
    MasterSetup setup;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // Here too 0x40 and a zero byte are part of the body, this time on the way back from the
    // master.
    const std::vector<std::uint8_t> body = {9, 8, 7, 0x40, 0};
    setup.server.SetAnswer(0, "12345_text", body);
    setup.Send(true);
    ASSERT_TRUE(WaitForTransport([&] { return setup.replies.Count() == 1; }));
    const klhelper::MasterResponse& response = setup.replies.responses[0];
    EXPECT_EQ(0, response.GetCode());
    EXPECT_EQ(L"12345_text", response.GetText());
    EXPECT_EQ(body, std::vector<std::uint8_t>(response.GetData(),
                                              response.GetData() + response.GetDataLength()));

    const auto requests = setup.server.GetRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(klhelper::CMD_MASTERCOMMAND_ENCRYPTED, requests[0].type);
    EXPECT_TRUE(requests[0].signatureValid);
    const std::string& text = requests[0].text;
    // Request adds only Function and Secret; the other parameters are put in while the request is
    // being sent. Names arrive in lower case and values unchanged, so "Function" with "Login" is
    // found as "function=Login".
    for (const char* parameter : {"function=Login", "id=345678912", "ic=", "mid=", "midv=0",
                                  "v=", "secret=do-not-log-this"})
    {
        EXPECT_NE(std::string::npos, text.find(parameter)) << parameter;
    }
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 0x40, 3}), requests[0].binary);
    // Requests and answers are logged without their values.
    EXPECT_TRUE(log.Contains("Sending MasterCommand function&ic&id&mid&midv&secret&v"));
    EXPECT_FALSE(log.Contains("do-not-log-this"));
    EXPECT_FALSE(log.Contains("12345_text"));
    // The session ended after the answer.
    EXPECT_TRUE(
        WaitForTransport([] { return RemoteSessionManager::GetAllRemoteSessions().size() <= 1; }));
}

// A machine set to the test servers ("UseTestMasterKeys") speaks with a
// master that holds the test servers' pair: the built-in public halves are
// those of the pair the loopback master signs with.
TEST(MasterConnectTest, TheBuiltInTestKeysBelongToTheTestServersPair)
{
    // Gives the client its ID, its keys and a place for the replies. The setup's own server gets
    // no request in this test; both go to the port of testServers.
    MasterSetup setup;
    MasterServerFixture testServers(0, MasterServerFixture::Keys::TestDeployment);
    auto builtIn = std::make_shared<klhelper::CEncryption>();
    // True selects the public halves for the test servers, false those for production. The key set
    // next replaces the one MasterSetup installed, and the setup's destructor removes whichever is
    // set last.
    ASSERT_TRUE(builtIn->SetBuiltInPartnerKeys(true));
    CProcessCommandHandlerMasterConnect::SetMasterKey(builtIn);
    testServers.SetAnswer(0, "signed_by_the_test_servers", {});
    CProcessCommandHandlerMasterConnect::CreateMasterConnect(
        setup.replies.Handler(), Request(), IConnection::PortIndexTcp, "127.0.0.1",
        testServers.GetPort(), std::nullopt, true);
    ASSERT_TRUE(WaitForTransport([&] { return setup.replies.Count() == 1; }));
    EXPECT_EQ(0, setup.replies.responses[0].GetCode());
    EXPECT_EQ(L"signed_by_the_test_servers", setup.replies.responses[0].GetText());
    const auto requests = testServers.GetRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_TRUE(requests[0].signatureValid);
    EXPECT_NE(std::string::npos, requests[0].text.find("function=Login"));

    // The production pair is not the test servers': its answer is refused.
    auto production = std::make_shared<klhelper::CEncryption>();
    ASSERT_TRUE(production->SetBuiltInPartnerKeys(false));
    CProcessCommandHandlerMasterConnect::SetMasterKey(production);
    CProcessCommandHandlerMasterConnect::CreateMasterConnect(
        setup.replies.Handler(), Request(), IConnection::PortIndexTcp, "127.0.0.1",
        testServers.GetPort(), std::nullopt, true);
    ASSERT_TRUE(WaitForTransport([&] { return setup.replies.Count() == 2; }));
    // The server signs as before and only the client's key has changed. The caller still gets a
    // reply, with the code for failed encryption and not the master's 0.
    EXPECT_EQ(kMasterCodeEncryptionFailed, setup.replies.responses[1].GetCode());
}

// On a machine with nothing but loopback (no address of its own to look a
// name up for), a numeric address is still connected to.
TEST(MasterConnectNamespaceTest, ALoopbackOnlyMachineReachesANumericAddress)
{
    // The test program starts itself again inside a new network namespace. ChildRan is returned
    // where the child has done the checks, RunHere in the child itself. The test has a suite name
    // of its own so that the filter picks this one test for the child.
    switch (kltest::RunInPrivateNetworkNamespace("KL_MASTER_CONNECT_NAMESPACE", {"-rn"},
                                                 "MasterConnectNamespaceTest.*"))
    {
        case kltest::NamespaceStep::Unavailable:
            GTEST_SKIP() << "private network namespaces (unshare -rn) are not permitted here";
        case kltest::NamespaceStep::ChildRan:
            return;
        case kltest::NamespaceStep::RunHere:
            break;
    }
    // In a new network namespace even the loopback interface is down. It has to be up before
    // MasterSetup, whose server is reached at 127.0.0.1.
    ASSERT_TRUE(kltest::RunIp({"link", "set", "lo", "up"}));
    MasterSetup setup;
    setup.server.SetMode(MasterServerFixture::Mode::Plain);
    setup.server.SetAnswer(0, "reached", {});
    setup.Send(false);
    ASSERT_TRUE(WaitForTransport([&] { return setup.replies.Count() == 1; }));
    EXPECT_EQ(0, setup.replies.responses[0].GetCode());
    EXPECT_EQ(L"reached", setup.replies.responses[0].GetText());
}

TEST(MasterConnectTest, EveryOtherEndGivesItsCode)
{
    struct Case
    {
        const char* name;
        MasterServerFixture::Mode mode;
        bool encrypt;
        bool keyInstalled;
        int code;
        // How many requests reached the server. It is 0 without a master key: an encrypted request
        // that cannot be encrypted is not sent, neither in plain nor otherwise.
        std::size_t requests;
    };
    // Where encryption was asked for, a plain answer or a broken signature ends with the same code
    // as a missing key. The plain answer itself is fine when the request was plain too, as the
    // first case shows.
    const Case cases[] = {
        {"a plain request and answer", MasterServerFixture::Mode::Plain, false, true, 0, 1},
        {"a plain answer to an encrypted request", MasterServerFixture::Mode::Plain, true, true,
         kMasterCodeEncryptionFailed, 1},
        {"a broken signature", MasterServerFixture::Mode::BadlySigned, true, true,
         kMasterCodeEncryptionFailed, 1},
        {"an answer without code", MasterServerFixture::Mode::WithoutCode, false, true,
         kMasterCodeMalformed, 1},
        {"no master key", MasterServerFixture::Mode::EncryptedSigned, true, false,
         kMasterCodeEncryptionFailed, 0},
        {"silence", MasterServerFixture::Mode::Silent, true, true, kMasterCodeTimeout, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MasterSetup setup;
        setup.server.SetMode(c.mode);
        setup.server.SetAnswer(0, "answer", {});
        if (!c.keyInstalled)
        {
            // This must come after the setup was made, since its constructor installs a key.
            CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr);
        }
        setup.Send(c.encrypt);
        if (c.mode == MasterServerFixture::Mode::Silent)
        {
            // The clock is moved only once the request has arrived, so that the time limit is
            // already running. After 4 s there must be no reply, and after 4 + 1.1 = 5.1 s there
            // must be one: the limit lies in between.
            ASSERT_TRUE(WaitForTransport([&] { return setup.server.GetRequests().size() == 1; }));
            kltest::AdvanceTransportClock(4s);
            EXPECT_EQ(0u, setup.replies.Count());
            kltest::AdvanceTransportClock(1100ms);
        }
        ASSERT_TRUE(WaitForTransport([&] { return setup.replies.Count() == 1; }));
        // Real time is given for a reply too many, for instance one from the session's end after
        // the answer. Each request has to call its handler exactly once.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(1u, setup.replies.Count());
        EXPECT_EQ(c.code, setup.replies.responses[0].GetCode());
        EXPECT_EQ(c.requests, setup.server.GetRequests().size());
    }
}

TEST(MasterConnectTest, AFailedConnectGivesTen)
{
    MasterSetup setup;
    std::uint16_t closedPort = 0;
    {
        // The system picks a free port for the acceptor, and the end of this block closes it
        // again. The number then belongs to a port where nobody listens, so the connect is refused
        // rather than left to time out.
        boost::asio::io_context service;
        boost::asio::ip::tcp::acceptor acceptor(service,
                                                {boost::asio::ip::address_v4::loopback(), 0});
        closedPort = acceptor.local_endpoint().port();
    }
    setup.Send(false, closedPort);
    ASSERT_TRUE(WaitForTransport([&] { return setup.replies.Count() == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(1u, setup.replies.Count());
    EXPECT_EQ(kMasterCodeConnectFailed, setup.replies.responses[0].GetCode());
}

TEST(MasterConnectTest, AnswersReadAsCodeTextAndBody)
{
    struct Case
    {
        const char* answer;
        int code;
        const wchar_t* text;
        const char* body;
    };
    // The text ends at the last "&Binary=", so "a&Binary=b&Binary=c" gives the text "a&Binary=b"
    // and the body "c". Code 100 stands for an answer whose code cannot be read: no '@', no digits
    // before it, a letter among them, or a number too large for an int. The text then stays empty,
    // even where something follows the '@' as in "1a@x".
    const Case cases[] = {{"0@", 0, L"", ""},
                          {"0@a&Binary=b&Binary=c", 0, L"a&Binary=b", "c"},
                          {"17@failed_text", 17, L"failed_text", ""},
                          {"-3@x", -3, L"x", ""},
                          {"12", 100, L"", ""},
                          {"1a@x", 100, L"", ""},
                          {"@x", 100, L"", ""},
                          {"99999999999@x", 100, L"", ""},
                          {"", 100, L"", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        const std::string answer = c.answer;
        const klhelper::MasterResponse response =
            ParseMasterAnswer(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
        EXPECT_EQ(c.code, response.GetCode());
        EXPECT_EQ(c.text, response.GetText());
        EXPECT_EQ(std::string(c.body),
                  std::string(response.GetData(), response.GetData() + response.GetDataLength()));
    }
}

}  // namespace masterconnecttest
}  // namespace klasiolib
