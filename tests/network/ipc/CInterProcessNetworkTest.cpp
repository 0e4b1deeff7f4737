#include "network/ipc/CInterProcessNetwork.h"

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include "crypto/deployment/DeploymentDefaults.h"
#include "network/ipc/LoopbackPeerIdentity.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/support/IOServiceShutdownAtExit.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace kltest
{
namespace
{

using klhelper::BCommand;

// The servers of these tests run on the process-wide I/O service.
::testing::Environment* const kServiceShutdown =
    ::testing::AddGlobalTestEnvironment(new IOServiceShutdownAtExit);

std::string HexOf(const std::uint8_t* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool ListenerShown(std::uint16_t port)
{
    if (!ToolAvailable("ss"))
    {
        return true;
    }
    const ProcessResult result = RunProcess({"ss", "-ltnH"});
    return result.output.find("127.0.0.1:" + std::to_string(port) + " ") != std::string::npos;
}

// A listener that holds a loopback port.
class PortBlocker
{
public:
    explicit PortBlocker(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(m_fd, 1) == 0;
    }
    ~PortBlocker() { ::close(m_fd); }
    bool ok = false;

private:
    int m_fd;
};

TEST_F(IpcServerTest, ListenerPortFollowsTheRootRuleAndSearchesOnWithoutWrapping)
{
    // Not root: the configured port plus 100, the next one when it is taken.
    // The port after the blocked one must be free too, or the search rightly
    // goes further (other tests take ephemeral ports at the same time).
    std::uint16_t base = 0;
    for (int attempt = 0; attempt < 50 && base == 0; ++attempt)
    {
        const std::uint16_t candidate = FreeLoopbackPort();
        if (candidate > 1100 && candidate < 65000 && PortBlocker(candidate + 1).ok)
        {
            base = candidate;
        }
    }
    ASSERT_NE(base, 0);
    PortBlocker blocker(base);
    ASSERT_TRUE(blocker.ok);
    klnetwork::CInterProcessNetwork::Options options;
    options.neighbours = neighbours;
    options.settings = settings;
    options.isRoot = [] { return false; };
    options.goOnline = [] {};
    options.goOffline = [] {};
    auto user = klnetwork::CInterProcessNetwork::Create(options);
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, base - 100, true,
                          klhelper::ChangedByUser);
    user->Start(0);
    EXPECT_EQ(user->GetIPCPort(), base + 1);
    EXPECT_TRUE(ListenerShown(base + 1));
    user->Stop();

    // A port of 65436 or more falls back to 5939 before the 100 are added.
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, 65500, true,
                          klhelper::ChangedByUser);
    auto high = klnetwork::CInterProcessNetwork::Create(options);
    high->Start(0);
    EXPECT_GE(high->GetIPCPort(), 6039);
    EXPECT_LT(high->GetIPCPort(), 6139);
    high->Stop();

    // Root: the port itself, written back when the search moved it.
    options.isRoot = [] { return true; };
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, base, true,
                          klhelper::ChangedByUser);
    auto root = klnetwork::CInterProcessNetwork::Create(options);
    root->Start(0);
    EXPECT_EQ(root->GetIPCPort(), base + 1);
    EXPECT_EQ(settings->GetInt(klhelper::BaseSettingsKeys::IPC_Port_Service), base + 1);
    root->Stop();

    // Every port of the search taken: the start fails instead of going on.
    PortBlocker second(base + 1);
    options.portSearchLimit = 2;
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, base, true,
                          klhelper::ChangedByUser);
    auto full = klnetwork::CInterProcessNetwork::Create(options);
    EXPECT_THROW(full->Start(0), boost::system::system_error);
}

TEST_F(IpcServerTest, TheServersDigestIsMd5OfTheChallengeAndConstantA)
{
    if (!PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    StartServer();
    IpcTestPeer peer;
    ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
    ASSERT_TRUE(peer.SendChallenge());
    const auto answer = peer.ReceiveUntil(1, 45);
    ASSERT_TRUE(answer);
    const auto digest = answer->GetParam(10);
    ASSERT_EQ(digest.Length(), 16u);
    EXPECT_EQ(answer->GetParam(9).Length(), 16u);
    EXPECT_FALSE(answer->HasParam(255));
    const auto a = klhelper::DeploymentDefaults::IpcAuthentication().a;
    const auto expected = RunPython(
        "import "
        "hashlib,sys;print(hashlib.md5(bytes.fromhex(sys.argv[1])+bytes.fromhex(sys.argv[2]))"
        ".hexdigest())",
        {HexOf(peer.Challenge().data(), 16), HexOf(a.data(), 16)});
    ASSERT_TRUE(expected);
    EXPECT_EQ(HexOf(digest.Data(), 16) + "\n", *expected);
}

// How a peer may go wrong in the handshake, and what it sees.
TEST_F(IpcServerTest, HandshakeSequences)
{
    StartServer();
    const auto constants = klhelper::DeploymentDefaults::IpcAuthentication();
    struct Case
    {
        const char* name;
        std::function<void(IpcTestPeer&)> run;
    };
    const std::vector<Case> cases = {
        {"first command is not the digest exchange",
         [](IpcTestPeer& peer)
         {
             peer.SendControl(1, 1);
             EXPECT_TRUE(peer.WaitForClose());
             EXPECT_TRUE(peer.Arrived().empty());
         }},
        {"wrong final digest",
         [&](IpcTestPeer& peer)
         {
             ASSERT_TRUE(peer.SendChallenge());
             auto wrong = constants.b;
             wrong[0] ^= 1;
             ASSERT_TRUE(peer.CompleteAuthentication(constants.a, wrong));
             EXPECT_TRUE(peer.WaitForClose());
         }},
        {"a third exchange after success changes nothing",
         [&](IpcTestPeer& peer)
         {
             ASSERT_TRUE(peer.Authenticate());
             BCommand extra(45, 1, nullptr);
             extra.AddParam(9, peer.Challenge().data(), 16);
             peer.Send(extra);
             IpcTestPeer::Registration registration;
             const auto answer = peer.Register(registration);
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->GetCommandType(), 2);
         }},
        {"an older build is refused with reason 8",
         [&](IpcTestPeer& peer)
         {
             ASSERT_TRUE(peer.Authenticate());
             IpcTestPeer::Registration registration;
             registration.build = L"41403";
             const auto answer = peer.Register(registration);
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->GetCommandType(), 22);
             EXPECT_EQ(answer->GetParamUInt(1).second, 8u);
             EXPECT_EQ(answer->GetParamString(7).second, L"IncompatibleVersion");
             EXPECT_EQ(answer->GetParamString(5).second, L"41404");
             EXPECT_FALSE(peer.ReceiveUntil(1, 2, std::chrono::milliseconds(200)));
         }},
        {"a newer external API is refused with reason 9",
         [&](IpcTestPeer& peer)
         {
             ASSERT_TRUE(peer.Authenticate());
             IpcTestPeer::Registration registration;
             registration.processType = 16;
             registration.externalApiRevision = 3;
             const auto answer = peer.Register(registration);
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->GetCommandType(), 22);
             EXPECT_EQ(answer->GetParamUInt(1).second, 9u);
             EXPECT_EQ(answer->GetParamString(7).second, L"ExternalAPITooNew");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IpcTestPeer peer;
        ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
        c.run(peer);
    }
}

TEST_F(IpcServerTest, ARegisteredInterfaceGetsTheSettingsThenTheRunningMask)
{
    StartServer();
    std::size_t synchronised = 0;
    settings->SendAllMachineSettings(
        [&](const BCommand&)
        {
            ++synchronised;
            return true;
        });
    IpcTestPeer peer;
    ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
    ASSERT_TRUE(peer.Authenticate());
    IpcTestPeer::Registration registration;
    registration.osSession = 501;
    const auto answer = peer.Register(registration);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->GetCommandType(), 2);
    EXPECT_EQ(answer->GetParamUInt(3).second, 3u);
    EXPECT_EQ(answer->GetParamUInt(6).second, 2u);
    EXPECT_EQ(answer->GetParamUInt(1).second, 1u);
    EXPECT_EQ(answer->GetParamString(10).second, L"41404");
    EXPECT_TRUE(answer->HasParam(7));
    std::size_t settingCommands = 0;
    for (const BCommand& before : peer.Arrived())
    {
        settingCommands += before.GetCommandType() == 3 ? 1 : 0;
    }
    EXPECT_EQ(settingCommands, synchronised);
    EXPECT_GT(synchronised, 0u);
    EXPECT_TRUE(WaitUntil([&] { return onlineCalls + offlineCalls > 0; }));
}

// The claimed OS session is checked against the kernel's answer.
TEST_F(IpcServerTest, APeerOfAnotherUserClaimingSessionZeroIsRefused)
{
    peerUser = 1000;
    StartServer();
    IpcTestPeer peer;
    ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
    ASSERT_TRUE(peer.Authenticate());
    IpcTestPeer::Registration registration;
    registration.osSession = 0;
    const auto answer = peer.Register(registration);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetCommandType(), 22);
    EXPECT_EQ(answer->GetParamUInt(1).second, 11u);
    EXPECT_TRUE(peer.WaitForClose());

    IpcTestPeer own;
    ASSERT_TRUE(own.Connect(server->GetIPCPort()));
    ASSERT_TRUE(own.Authenticate());
    registration.osSession = 1000;
    const auto accepted = own.Register(registration);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->GetCommandType(), 2);
}

// The peer runs as another user, so only the kernel's answer can tell the
// server who it is.
TEST_F(IpcServerTest, AnotherUsersProcessMayClaimOnlyItsOwnSession)
{
    if (::geteuid() != 0 || RunProcess({"setpriv", "--version"}).exitStatus != 0)
    {
        GTEST_SKIP() << "needs root and setpriv to run the peer as another user";
    }
    klnetwork::CInterProcessNetwork::Options options;
    options.settings = settings;
    options.neighbours = neighbours;
    options.isRoot = [] { return true; };
    options.goOnline = [] {};
    options.goOffline = [] {};
    server = klnetwork::CInterProcessNetwork::Create(options);
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, FreeLoopbackPort(), true,
                          klhelper::ChangedByUser);
    server->Start(0);
    const std::string port = std::to_string(server->GetIPCPort());
    auto run = [&](const std::string& session)
    {
        return RunProcess({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           KL_IPC_NET_PEER_PATH, "register", port, session});
    };
    const ProcessResult root = run("0");
    EXPECT_EQ(root.exitStatus, 0);
    EXPECT_EQ(root.output, "22 11\n");
    const ProcessResult own = run("65534");
    EXPECT_EQ(own.exitStatus, 0);
    EXPECT_EQ(own.output, "2 0\n");
}

TEST(LoopbackPeerIdentityTest, TheKernelNamesTheOwnerOfThePeersSocket)
{
    const std::uint16_t port = FreeLoopbackPort();
    PortBlocker listener(port);
    ASSERT_TRUE(listener.ok);
    IpcTestPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    EXPECT_EQ(klnetwork::LoopbackPeerUser(port, peer.LocalPort()), static_cast<int>(::geteuid()));
    EXPECT_EQ(klnetwork::LoopbackPeerUser(port, static_cast<std::uint16_t>(peer.LocalPort() + 1)),
              -1);
}

}  // namespace
}  // namespace kltest
