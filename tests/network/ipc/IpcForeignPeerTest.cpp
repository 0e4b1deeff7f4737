// The IPC server against real peers of another user (nobody, through
// setpriv): only the kernel's record of their sockets tells who they are.
// These need root; they are an entry of their own (a ten-second wait), which
// runs beside the others: the flood's thousand sockets reach only this
// process's server.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IpcAdmission.h"
#include "platform/files/FileDescriptor.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ProcessRunner.h"

namespace kltest
{
namespace
{

constexpr const char* kNobody = "65534";

class IpcForeignPeerTest : public IpcServerTest
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || RunProcess({"setpriv", "--version"}).exitStatus != 0)
        {
            GTEST_SKIP() << "needs root and setpriv to run a peer as another user";
        }
        IpcServerTest::SetUp();
    }

    // A server with the kernel's answers and real timers.
    void StartRealServer(std::int64_t ownUser = -1)
    {
        klnetwork::CInterProcessNetwork::Options options;
        options.settings = settings;
        options.neighbours = neighbours;
        options.isRoot = [] { return true; };
        options.goOnline = [] {};
        options.goOffline = [] {};
        options.ownUser = ownUser;
        server = klnetwork::CInterProcessNetwork::Create(options);
        settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, FreeLoopbackPort(),
                              true, klhelper::ChangedByUser);
        server->Start(0);
        port = std::to_string(server->GetIPCPort());
    }

    std::vector<std::string> AsNobody(std::vector<std::string> argv) const
    {
        std::vector<std::string> full = {"setpriv", std::string("--reuid=") + kNobody,
                                         std::string("--regid=") + kNobody, "--clear-groups",
                                         KL_IPC_NET_PEER_PATH};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }

    // Registers from this process, as itself (or as `processId`).
    std::uint8_t RegisterHere(std::uint32_t processId = 0)
    {
        IpcTestPeer peer;
        if (!peer.Connect(server->GetIPCPort()) || !peer.Authenticate())
        {
            return 0;
        }
        IpcTestPeer::Registration registration;
        registration.processId = processId;
        const auto answer = peer.Register(registration);
        return answer ? answer->GetCommandType() : 0;
    }

    std::string port;
};

TEST_F(IpcForeignPeerTest, AnotherUsersPeerGetsNothingAndTheOwnProcessesStillLink)
{
    StartRealServer();
    const ProcessResult nobody = RunProcess(AsNobody({"settings", port}));
    EXPECT_EQ(nobody.exitStatus, 0);
    EXPECT_EQ(nobody.output, "settings 0 refused\n");
    EXPECT_EQ(RegisterHere(), 2);
    // A registration that names a process which does not hold the socket.
    EXPECT_EQ(RegisterHere(1), 22);
}

TEST_F(IpcForeignPeerTest, AForgedStartUpUserIsRefused)
{
    // A server of nobody's own: nobody links, but only as itself.
    StartRealServer(65534);
    const ProcessResult forged = RunProcess(AsNobody({"register", port, "0"}));
    EXPECT_EQ(forged.exitStatus, 0);
    EXPECT_EQ(forged.output, "22 11\n");
    const ProcessResult own = RunProcess(AsNobody({"register", port, kNobody}));
    EXPECT_EQ(own.exitStatus, 0);
    EXPECT_EQ(own.output, "2 0\n");
}

TEST_F(IpcForeignPeerTest, ASilentPeerIsClosedAfterTenSeconds)
{
    StartRealServer();
    IpcTestPeer silent;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(silent.Connect(server->GetIPCPort()));
    ASSERT_TRUE(silent.WaitForClose(std::chrono::seconds(20)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, klnetwork::IpcAdmission::kHandshakeTime - std::chrono::milliseconds(100));
    EXPECT_LT(waited, klnetwork::IpcAdmission::kHandshakeTime + std::chrono::seconds(3));
}

// With the usual limit of 1024 open files, 1,100 connections held by another
// user cost this process nothing: each is closed at accept.
TEST_F(IpcForeignPeerTest, AConnectionFloodOfAnotherUserLeavesTheOwnProcessesWorking)
{
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    lowered.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    struct Restore
    {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{original};

    StartRealServer();
    BackgroundProcess flood(AsNobody({"flood", port, "1100"}));
    ASSERT_TRUE(flood.Started());
    const auto held = flood.ReadLine(std::chrono::seconds(120));
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, "held 1100");

    EXPECT_EQ(RegisterHere(), 2);
    // Another listener of this process still accepts.
    const klplatform::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(listener.IsValid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    IpcTestPeer lanPeer;
    ASSERT_TRUE(lanPeer.Connect(ntohs(address.sin_port)));
    const klplatform::FileDescriptor accepted(::accept(listener.Get(), nullptr, nullptr));
    EXPECT_TRUE(accepted.IsValid());
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        ++open;
    }
    EXPECT_LT(open, 512u);
    EXPECT_EQ(flood.Finish(), 0);
}

}  // namespace
}  // namespace kltest
