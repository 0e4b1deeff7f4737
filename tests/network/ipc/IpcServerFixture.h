#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/wire/BCommand.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/terminal/CTerminalServer.h"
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

// A header that announces another header size: the connector reports a
// failed read, which the server treats as a lost process.
inline const std::vector<std::uint8_t> kBrokenIpcFrame = {9, 0, 1, 0, 0, 0, 0, 0};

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
    bool EndSharedSessionsOfOSSession(int osSession, int reason) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sharedEnded.emplace_back(osSession, reason);
        return hasSharedSessions;
    }
    void SwitchDesktopSession(int fromSession, int toSession, int mode) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        desktopSwitches.push_back({fromSession, toSession, mode});
    }
    std::size_t DesktopSwitchCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return desktopSwitches.size();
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
    void GetPublicKey(std::uint32_t, std::function<void(bool, const std::string&)> handler) override
    {
        std::pair<bool, std::string> answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answer = partnerKey;
        }
        handler(answer.first, answer.second);
    }
    std::uint32_t SendBCommandToMaster(klhelper::BCommand& command, std::uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        toMaster.push_back(command);
        return 1;
    }
    std::size_t ToMasterCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return toMaster.size();
    }
    void SendSecureCommandAs(std::uint32_t senderID, std::uint32_t destination,
                             const klhelper::BCommand& command,
                             std::function<void(bool, int)> handler) override
    {
        std::pair<bool, int> result;
        {
            std::lock_guard<std::mutex> lock(mutex);
            secureSends.push_back({senderID, destination, command});
            result = secureResult;
        }
        handler(result.first, result.second);
    }
    void RegisterInstantSupportProvider(const std::shared_ptr<klhelper::CProcessConnector>&,
                                        const klhelper::BCommand& registration) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        instantSupport.push_back(L"register " + registration.GetParamString(4).second);
    }
    void RemoveInstantSupportProviders(std::uint32_t numericID) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        instantSupport.push_back(L"remove " + std::to_wstring(numericID));
    }
    // The secure channel's relay has tests of its own.
    std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> CreateSecureNetworkAdapter() override
    {
        return nullptr;
    }

    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<klnetwork::IIpcNetworkSession>> sessions;
    std::vector<std::pair<int, int>> ended;
    // The shared-side ends asked for, and whether the OS session has such
    // sessions to end.
    std::vector<std::pair<int, int>> sharedEnded;
    bool hasSharedSessions = true;
    std::vector<std::array<int, 3>> desktopSwitches;  // from, to, mode
    std::pair<bool, std::string> partnerKey{false, std::string()};
    std::vector<klhelper::BCommand> toMaster;
    std::vector<std::wstring> rootActions;
    struct SecureSend
    {
        std::uint32_t sender;
        std::uint32_t destination;
        klhelper::BCommand command;
    };
    std::vector<SecureSend> secureSends;
    std::pair<bool, int> secureResult{true, 0};
    std::vector<std::wstring> instantSupport;
};

// A server on a free port with recording neighbours, a manual timer and a
// terminal server, as a non-root network side whose peers count as root
// unless a test says otherwise.
class IpcServerTest : public ::testing::Test
{
protected:
    // What the server's and the terminal server's functions touch. Late
    // connector events may still run them after a test's end, so they hold
    // this state rather than the fixture.
    struct Shared
    {
        std::atomic<int> peerUser{0};  // the kernel's owner of the peer; -1 unknown
        std::atomic<std::int64_t> ownUser{501};
        std::atomic<bool> processIsThePeer{true};
        std::vector<std::weak_ptr<std::function<void()>>> handshakeTimers;
        std::atomic<int> consoleSession{501};
        std::atomic<bool> serverIsRoot{false};
        std::atomic<std::uint32_t> launchPid{777};
        std::mutex mutex;
        std::vector<std::string> launchedArguments;
        std::vector<std::chrono::milliseconds> sleeps;
        std::atomic<int> onlineCalls{0};
        std::atomic<int> offlineCalls{0};
        std::vector<std::chrono::milliseconds> timerDelays;
        std::weak_ptr<std::function<void()>> pendingTimer;
        // The watched ends of started processes, by process ID, while their
        // handles are held; and the OS sessions closed with their reasons.
        std::map<std::uint32_t, std::weak_ptr<std::function<void()>>> endWatches;
        std::vector<std::pair<int, int>> closedOSSessions;
    };

    void SetUp() override
    {
        settings = std::make_shared<klnetwork::MachineSettings>();
        neighbours = std::make_shared<RecordingNeighbours>();
        const std::shared_ptr<Shared> state = shared;
        klnetwork::CTerminalServer::Environment environment;
        environment.ownID = [] { return 123456789u; };
        environment.consoleSession = [state] { return state->consoleSession.load(); };
        environment.isRoot = [] { return false; };
        environment.launch = [state](const std::string&, const std::vector<std::string>& arguments)
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->launchedArguments = arguments;
            return state->launchPid.load();
        };
        environment.desktopPath = [] { return std::string("/opt/desktop"); };
        environment.watchEnd = [state](std::uint32_t processId, std::function<void()> ended)
        {
            auto watch = std::make_shared<std::function<void()>>(std::move(ended));
            std::lock_guard<std::mutex> lock(state->mutex);
            state->endWatches[processId] = watch;
            return std::shared_ptr<void>(watch);
        };
        environment.closeSessionsOfOSSession = [state](int osSession, int reason)
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->closedOSSessions.emplace_back(osSession, reason);
        };
        environment.moduleWord = [] { return std::wstring(L"PH"); };
        environment.sleep = [state](std::chrono::milliseconds delay)
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->sleeps.push_back(delay);
        };
        terminalServer = std::make_shared<klnetwork::CTerminalServer>(environment);
    }

    void StartServer()
    {
        const std::shared_ptr<Shared> state = shared;
        klnetwork::CInterProcessNetwork::Options options;
        options.settings = settings;
        options.neighbours = neighbours;
        options.terminalServer = terminalServer;
        options.isRoot = [state] { return state->serverIsRoot.load(); };
        options.peerOwner = [state](const klhelper::CProcessConnector&)
        {
            const int user = state->peerUser.load();
            return user < 0 ? std::nullopt
                            : std::optional<klplatform::SocketOwner>(
                                  klplatform::SocketOwner{static_cast<std::uint32_t>(user), 0});
        };
        // The registrations of these tests name made-up process IDs.
        options.processHoldsSocket = [state](int, std::uint64_t)
        { return state->processIsThePeer.load(); };
        options.ownUser = state->ownUser.load();
        options.handshakeTimers = [state](std::chrono::milliseconds, std::function<void()> function)
        {
            auto handle = std::make_shared<std::function<void()>>(std::move(function));
            std::lock_guard<std::mutex> lock(state->mutex);
            state->handshakeTimers.push_back(handle);
            return std::static_pointer_cast<void>(handle);
        };
        options.timers = [state](std::chrono::milliseconds delay, std::function<void()> function)
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->timerDelays.push_back(delay);
            auto handle = std::make_shared<std::function<void()>>(std::move(function));
            state->pendingTimer = handle;
            return std::static_pointer_cast<void>(handle);
        };
        options.goOnline = [state] { ++state->onlineCalls; };
        options.goOffline = [state] { ++state->offlineCalls; };
        options.maxQueuedPerSession = maxQueued;
        server = klnetwork::CInterProcessNetwork::Create(options);
        terminalServer->SetIpcServer(server);
        const std::uint16_t port = FreeLoopbackPort();
        settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, port - 100, true,
                              klhelper::ChangedByUser);
        server->Start(0);
    }

    // The server's options call into this fixture: every connection is
    // detached (which waits for a running event) before the fixture goes.
    void TearDown() override
    {
        if (server)
        {
            server->Stop();
            for (const auto& connector : server->GetProcessConnectors())
            {
                connector->CloseConnection(klhelper::CProcessConnector::DataAvailable);
            }
            server.reset();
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

    // Runs every handshake time limit that is still armed.
    void FireHandshakeTimers()
    {
        std::vector<std::shared_ptr<std::function<void()>>> armed;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            for (const auto& weak : shared->handshakeTimers)
            {
                if (auto timer = weak.lock())
                {
                    armed.push_back(std::move(timer));
                }
            }
        }
        for (const auto& timer : armed)
        {
            (*timer)();
        }
    }

    // Runs the last timer armed.
    void FireTimer()
    {
        std::shared_ptr<std::function<void()>> timer;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            timer = shared->pendingTimer.lock();
        }
        if (timer)
        {
            (*timer)();
        }
    }

    std::size_t TimerCount()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->timerDelays.size();
    }

    SettingsTestHome home;
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::shared_ptr<klnetwork::MachineSettings> settings;
    std::shared_ptr<RecordingNeighbours> neighbours;
    std::shared_ptr<klnetwork::CTerminalServer> terminalServer;
    std::shared_ptr<klnetwork::CInterProcessNetwork> server;
    std::atomic<int>& peerUser = shared->peerUser;
    std::atomic<bool>& processIsThePeer = shared->processIsThePeer;
    std::atomic<int>& consoleSession = shared->consoleSession;
    std::atomic<std::uint32_t>& launchPid = shared->launchPid;
    std::vector<std::string>& launchedArguments = shared->launchedArguments;
    std::vector<std::chrono::milliseconds>& sleeps = shared->sleeps;
    std::atomic<int>& onlineCalls = shared->onlineCalls;
    std::atomic<int>& offlineCalls = shared->offlineCalls;
    std::vector<std::chrono::milliseconds>& timerDelays = shared->timerDelays;

    // Ends the watched process as the kernel would tell it; false when its
    // end is not (or no longer) watched.
    bool EndWatchedProcess(std::uint32_t processId)
    {
        std::shared_ptr<std::function<void()>> ended;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            const auto found = shared->endWatches.find(processId);
            if (found != shared->endWatches.end())
            {
                ended = found->second.lock();
            }
        }
        if (!ended)
        {
            return false;
        }
        (*ended)();
        return true;
    }
    std::vector<std::pair<int, int>> ClosedOSSessions()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return shared->closedOSSessions;
    }
    std::size_t maxQueued = 4096;
    std::uint32_t nextPid = 5000;
};

}  // namespace kltest
