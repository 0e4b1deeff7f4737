#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/BCommand.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/CTerminalServer.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/network/IpcTestPeer.h"

namespace kltest
{

// A free loopback port, as the kernel hands one out.
inline std::uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A network session that records what the IPC server handed it.
class RecordingSession : public klnetwork::IIpcNetworkSession
{
public:
    explicit RecordingSession(int osSession) : m_osSession(osSession) {}
    int GetOSSession() const override { return m_osSession; }
    void HandleIpcCommand(std::uint8_t commandClass, const klhelper::BCommand& command,
                          const std::shared_ptr<klhelper::CProcessConnector>&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        handled.emplace_back(commandClass, command.GetCommandType());
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handled.size();
    }

    std::mutex mutex;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> handled;

private:
    const int m_osSession;
};

class RecordingNeighbours : public klnetwork::IpcServerNeighbours
{
public:
    std::shared_ptr<klnetwork::IIpcNetworkSession> FindSession(std::uint32_t id) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = sessions.find(id);
        return found == sessions.end() ? nullptr : found->second;
    }
    void EndSessionsOfOSSession(int osSession, int reason) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended.emplace_back(osSession, reason);
    }
    void RunPackageInstaller(const std::wstring& path) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        rootActions.push_back(L"install " + path);
    }
    void WriteFileAsRoot(const std::wstring& path, const std::wstring&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        rootActions.push_back(L"write " + path);
    }
    std::uint32_t GetOpenSessionCount() override { return 7; }
    // The secure channel's relay has tests of its own.
    std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> CreateSecureNetworkAdapter() override
    {
        return nullptr;
    }

    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<klnetwork::IIpcNetworkSession>> sessions;
    std::vector<std::pair<int, int>> ended;
    std::vector<std::wstring> rootActions;
};

// A server on a free port with recording neighbours, a manual timer and a
// terminal server, as a non-root network side whose peers count as root
// unless a test says otherwise.
class IpcServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = std::make_shared<klnetwork::MachineSettings>();
        neighbours = std::make_shared<RecordingNeighbours>();
        klnetwork::CTerminalServer::Environment environment;
        environment.ownID = [] { return 123456789u; };
        environment.consoleSession = [this] { return consoleSession.load(); };
        environment.isRoot = [] { return false; };
        environment.launch = [this](const std::string&, const std::vector<std::string>& arguments)
        {
            launchedArguments = arguments;
            return launchPid;
        };
        environment.desktopPath = [] { return std::string("/opt/desktop"); };
        environment.moduleWord = [] { return std::wstring(L"PH"); };
        environment.sleep = [this](std::chrono::milliseconds delay) { sleeps.push_back(delay); };
        terminalServer = std::make_shared<klnetwork::CTerminalServer>(environment);
    }

    void StartServer()
    {
        klnetwork::CInterProcessNetwork::Options options;
        options.settings = settings;
        options.neighbours = neighbours;
        options.terminalServer = terminalServer;
        options.isRoot = [this] { return serverIsRoot; };
        options.peerUser = [this](const klhelper::CProcessConnector&) { return peerUser.load(); };
        options.timers = [this](std::chrono::milliseconds delay, std::function<void()> function)
        {
            std::lock_guard<std::mutex> lock(timerMutex);
            timerDelays.push_back(delay);
            auto handle = std::make_shared<std::function<void()>>(std::move(function));
            pendingTimer = handle;
            return std::static_pointer_cast<void>(handle);
        };
        options.goOnline = [this] { ++onlineCalls; };
        options.goOffline = [this] { ++offlineCalls; };
        options.maxQueuedPerSession = maxQueued;
        server = klnetwork::CInterProcessNetwork::Create(options);
        terminalServer->SetIpcServer(server);
        const std::uint16_t port = FreeLoopbackPort();
        settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, port - 100, true,
                              klhelper::ChangedByUser);
        server->Start(0);
    }

    void TearDown() override
    {
        if (server)
        {
            server->Stop();
        }
    }

    // A peer that authenticated and registered; the answer must be the
    // registration's response.
    std::unique_ptr<IpcTestPeer> Registered(std::uint32_t type, int osSession,
                                            std::uint32_t processId = 0)
    {
        auto peer = std::make_unique<IpcTestPeer>();
        EXPECT_TRUE(peer->Connect(server->GetIPCPort()));
        EXPECT_TRUE(peer->Authenticate());
        IpcTestPeer::Registration registration;
        registration.processType = type;
        registration.osSession = osSession;
        registration.processId = processId != 0 ? processId : nextPid++;
        const auto answer = peer->Register(registration);
        EXPECT_TRUE(answer && answer->GetCommandType() == 2) << "type " << type;
        return peer;
    }

    // Runs the last timer armed.
    void FireTimer()
    {
        std::shared_ptr<std::function<void()>> timer;
        {
            std::lock_guard<std::mutex> lock(timerMutex);
            timer = pendingTimer.lock();
        }
        if (timer)
        {
            (*timer)();
        }
    }

    SettingsTestHome home;
    std::shared_ptr<klnetwork::MachineSettings> settings;
    std::shared_ptr<RecordingNeighbours> neighbours;
    std::shared_ptr<klnetwork::CTerminalServer> terminalServer;
    std::shared_ptr<klnetwork::CInterProcessNetwork> server;
    std::atomic<int> peerUser{0};
    std::atomic<int> consoleSession{501};
    bool serverIsRoot = false;
    std::size_t maxQueued = 4096;
    std::uint32_t launchPid = 777;
    std::vector<std::string> launchedArguments;
    std::vector<std::chrono::milliseconds> sleeps;
    std::atomic<int> onlineCalls{0};
    std::atomic<int> offlineCalls{0};
    std::mutex timerMutex;
    std::vector<std::chrono::milliseconds> timerDelays;
    std::weak_ptr<std::function<void()>> pendingTimer;
    std::uint32_t nextPid = 5000;
};

}  // namespace kltest
