#include "network/ipc/CInterProcessNetwork.h"

#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcFrame.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "network/ipc/IpcAdmission.h"
#include "network/ipc/IpcSenderKinds.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/support/IOServiceShutdownAtExit.h"
#include "tests/support/LogFileCapture.h"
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
    const auto digest = answer->GetParam(klhelper::ipclink::kParamDigest);
    ASSERT_EQ(digest.Length(), 16u);
    EXPECT_EQ(answer->GetParam(klhelper::ipclink::kParamChallenge).Length(), 16u);
    EXPECT_FALSE(answer->HasParam(klhelper::BCommand::kParamCommandId));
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
             extra.AddParam(klhelper::ipclink::kParamChallenge, peer.Challenge().data(), 16);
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
             EXPECT_EQ(answer->GetParamUInt(klhelper::ipccontrol::disconnectipc::kReason).second,
                       8u);
             EXPECT_EQ(
                 answer->GetParamString(klhelper::ipccontrol::disconnectipc::kReasonName).second,
                 L"IncompatibleVersion");
             EXPECT_EQ(
                 answer->GetParamString(klhelper::ipccontrol::disconnectipc::kBuildNumber).second,
                 L"41404");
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
             EXPECT_EQ(answer->GetParamUInt(klhelper::ipccontrol::disconnectipc::kReason).second,
                       9u);
             EXPECT_EQ(
                 answer->GetParamString(klhelper::ipccontrol::disconnectipc::kReasonName).second,
                 L"ExternalAPITooNew");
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
    EXPECT_EQ(answer->GetParamUInt(klhelper::ipccontrol::initipcresponse::kRunningProcesses).second,
              3u);
    EXPECT_EQ(answer->GetParamUInt(klhelper::ipccontrol::initipcresponse::kRevision).second, 2u);
    EXPECT_EQ(answer->GetParamUInt(klhelper::ipccontrol::initipcresponse::kProcessType).second, 1u);
    EXPECT_EQ(answer->GetParamString(klhelper::ipccontrol::initipcresponse::kBuildNumber).second,
              L"41404");
    EXPECT_TRUE(answer->HasParam(klhelper::ipccontrol::initipcresponse::kStartedByService));
    std::size_t settingCommands = 0;
    for (const BCommand& before : peer.Arrived())
    {
        settingCommands += before.GetCommandType() == 3 ? 1 : 0;
    }
    EXPECT_EQ(settingCommands, synchronised);
    EXPECT_GT(synchronised, 0u);
    EXPECT_TRUE(WaitUntil([&] { return onlineCalls + offlineCalls > 0; }));
}

// A desktop process whose link ends without its goodbye (it closed at once,
// and a reset may even take the goodbye with it) is gone: the next session
// of its user starts a new one instead of joining the one that ended.
TEST_F(IpcServerTest, ADesktopProcessWhoseLinkEndsWithoutAGoodbyeIsNoLongerRunning)
{
    StartServer();
    IpcTestPeer peer;
    ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
    ASSERT_TRUE(peer.Authenticate());
    IpcTestPeer::Registration registration;
    registration.processType = klhelper::ipclink::ProcessTypeDesktop;
    registration.osSession = 501;
    ASSERT_TRUE(peer.Register(registration));
    ASSERT_TRUE(WaitUntil([&] { return terminalServer->IsDesktopProcessRunning(501); }));
    peer.Close();
    EXPECT_TRUE(WaitUntil([&] { return !terminalServer->IsDesktopProcessRunning(501); }));
}

// Who the peer is comes from the kernel's record of its socket, taken at
// accept: another user's peer never gets to the handshake; the server's own
// user may register only its own session and its own process.
TEST_F(IpcServerTest, OnlyTheOwnUserAndRootLinkAndOnlyAsThemselves)
{
    StartServer();
    kltest::LogFileCapture log{klhelper::LogLevelWarning};
    peerUser = 1000;
    IpcTestPeer stranger;
    ASSERT_TRUE(stranger.Connect(server->GetIPCPort()));
    EXPECT_FALSE(stranger.SendChallenge() && stranger.ReceiveUntil(1, 45));
    EXPECT_TRUE(stranger.WaitForClose());
    EXPECT_TRUE(stranger.Arrived().empty());
    EXPECT_TRUE(log.WaitForLine("connection of user 1000 refused"));

    peerUser = -1;  // the kernel knows no owner: refused as well
    IpcTestPeer unknown;
    ASSERT_TRUE(unknown.Connect(server->GetIPCPort()));
    EXPECT_TRUE(unknown.WaitForClose());

    struct Case
    {
        const char* name;
        int session;
        bool processIsThePeer;
        std::uint8_t answerType;
    };
    const Case cases[] = {
        {"own session, own process", 501, true, 2},
        {"another user's session", 0, true, 22},
        {"a process that does not hold the socket", 501, false, 22},
    };
    peerUser = 501;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processIsThePeer = c.processIsThePeer;
        IpcTestPeer peer;
        ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
        ASSERT_TRUE(peer.Authenticate());
        IpcTestPeer::Registration registration;
        registration.osSession = c.session;
        const auto answer = peer.Register(registration);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetCommandType(), c.answerType);
        if (c.answerType == 22)
        {
            EXPECT_EQ(answer->GetParamUInt(klhelper::ipccontrol::disconnectipc::kReason).second,
                      11u);
            EXPECT_TRUE(peer.WaitForClose());
            for (const BCommand& before : peer.Arrived())
            {
                EXPECT_NE(before.GetCommandType(), 3) << "a setting left before the refusal";
            }
        }
    }
}

// Before the handshake: a time limit, a number of places and a frame size.
TEST_F(IpcServerTest, StrangersAreBoundedUntilTheyAuthenticate)
{
    StartServer();
    // A silent peer is closed when its time is up; an authenticated one is
    // not.
    IpcTestPeer silent;
    ASSERT_TRUE(silent.Connect(server->GetIPCPort()));
    IpcTestPeer linked;
    ASSERT_TRUE(linked.Connect(server->GetIPCPort()));
    ASSERT_TRUE(linked.Authenticate());
    ASSERT_TRUE(linked.SendControl(53, 1));
    ASSERT_TRUE(linked.ReceiveUntil(1, 53));
    ASSERT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 2; }));
    FireHandshakeTimers();
    EXPECT_TRUE(silent.WaitForClose());
    EXPECT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 1; }));
    IpcTestPeer::Registration registration;
    registration.osSession = 0;
    const auto answer = linked.Register(registration);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetCommandType(), 2);

    // At most 16 strangers at once; a place frees when one authenticates.
    std::vector<std::unique_ptr<IpcTestPeer>> waiting;
    for (std::size_t i = 0; i < klnetwork::IpcAdmission::kMaxUnauthenticated; ++i)
    {
        waiting.push_back(std::make_unique<IpcTestPeer>());
        ASSERT_TRUE(waiting.back()->Connect(server->GetIPCPort()));
    }
    ASSERT_TRUE(WaitUntil([&] { return server->GetProcessConnectors().size() == 17; }));
    IpcTestPeer extra;
    ASSERT_TRUE(extra.Connect(server->GetIPCPort()));
    EXPECT_TRUE(extra.WaitForClose());
    ASSERT_TRUE(waiting.front()->Authenticate());
    // The echo's answer shows that the server took the final digest.
    ASSERT_TRUE(waiting.front()->SendControl(53, 1));
    ASSERT_TRUE(waiting.front()->ReceiveUntil(1, 53));
    IpcTestPeer next;
    ASSERT_TRUE(next.Connect(server->GetIPCPort()));
    EXPECT_TRUE(next.Authenticate());
    waiting.clear();

    // A frame above the handshake's size closes a stranger at its header;
    // the same frame is fine once authenticated.
    std::vector<std::uint8_t> header(klhelper::IpcFrame::kHeaderSize);
    klhelper::IpcFrame::WriteHeader(header.data(), 64u * 1024 * 1024);
    IpcTestPeer big;
    ASSERT_TRUE(big.Connect(server->GetIPCPort()));
    ASSERT_TRUE(big.SendRaw(header));
    EXPECT_TRUE(big.WaitForClose());
    BCommand large(53, 1, nullptr);
    large.AddParam(1, std::vector<std::uint8_t>(100000, 7).data(), 100000);
    large.AddParamUInt(klhelper::ipclink::ParamTargetMask, 1);
    ASSERT_TRUE(linked.Send(large));
    BCommand echo(53, 1, nullptr);
    echo.AddParamUInt(klhelper::ipclink::ParamTargetMask, 1);
    ASSERT_TRUE(linked.Send(echo));
    EXPECT_TRUE(linked.ReceiveUntil(1, 53));
}

// Settings and control commands only from the kinds that send them.
TEST_F(IpcServerTest, ControlCommandsAreServedOnlyFromTheirSenderKinds)
{
    StartServer();
    auto desktop = Registered(4, 501);
    auto gui = Registered(2, 501);
    const bool before = settings->GetBool(L"LanOnly");
    BCommand setting;
    setting.AddParam(klhelper::ipccontrol::setting::kKey, std::wstring(L"LanOnly"));
    setting.AddParamAny(klhelper::ipccontrol::setting::kValue, klhelper::PropertyValue(!before),
                        klhelper::ipccontrol::setting::kValueType);
    setting.AddParamAny(4, klhelper::PropertyValue(before), 6);
    kltest::LogFileCapture log{klhelper::LogLevelWarning};
    ASSERT_TRUE(desktop->SendControl(3, 1, setting));
    ASSERT_TRUE(desktop->SendControl(35, 1, BCommand()));
    // The echo's answer comes after both were handled.
    ASSERT_TRUE(desktop->SendControl(53, 1));
    ASSERT_TRUE(desktop->ReceiveUntil(1, 53));
    EXPECT_TRUE(log.Contains("type 3 refused from process"));
    EXPECT_TRUE(log.Contains("type 35 refused from process"));
    EXPECT_EQ(settings->GetBool(L"LanOnly"), before);
    for (const BCommand& arrived : desktop->Arrived())
    {
        EXPECT_NE(arrived.GetCommandType(), 35) << "the reload was answered";
    }
    // The interface's setting is applied.
    ASSERT_TRUE(gui->SendControl(3, 1, setting));
    EXPECT_TRUE(WaitUntil([&] { return settings->GetBool(L"LanOnly") == !before; }));
}

TEST(IpcSenderKindsTest, TheLinksHousekeepingComesFromEveryKindTheRestFromItsSenders)
{
    struct Case
    {
        std::uint8_t type;
        std::uint32_t kind;
        bool allowed;
    };
    const Case cases[] = {
        {1, 0, true},   {22, 16, true}, {53, 0, true},  {60, 512, true},  {60, 0, false},
        {106, 4, true}, {3, 2, true},   {3, 4, false},  {3, 16, false},   {3, 0, false},
        {3, 6, false},  {35, 4, false}, {113, 2, true}, {115, 16, false}, {75, 16, true},
        {72, 16, true}, {72, 4, false}, {47, 4, true},  {47, 16, false},  {14, 2, true},
        {14, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " from " + std::to_string(c.kind));
        EXPECT_EQ(klnetwork::IsAllowedSender(c.type, c.kind), c.allowed);
    }
}

}  // namespace
}  // namespace kltest
