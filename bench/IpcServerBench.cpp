// Commands per second through the network side's IPC server: a desktop
// process sends small commands addressed to the interface of its session,
// the server routes each one to it. Beside it, the same commands between
// two bare loopback TCP connectors of the core, without a server between
// them, in the same run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/io/CAcceptServer.h"
#include "core/io/CIOService.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcFrame.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/network/IpcTestPeer.h"

namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;

void StopServiceAtExit()
{
    static const bool registered = []
    {
        return std::atexit(
                   []
                   {
                       klhelper::CIOService::Shutdown();
                       klhelper::CIOService::Destroy();
                   }) == 0;
    }();
    (void)registered;
}

BCommand SmallCommand()
{
    BCommand command(70, 3, nullptr);
    command.AddParamUInt(1, 12345);
    command.AddParam(2, std::wstring(L"a short text"));
    command.AddParamUInt(253, 2);
    return command;
}

class QuietNeighbours : public klnetwork::IpcServerNeighbours
{
public:
    std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> CreateSecureNetworkAdapter() override
    {
        return nullptr;
    }
};

// An IPC server on a free loopback port, with no secure adapter and no
// online state to report.
auto StartIpcServer()
{
    auto settings = std::make_shared<klnetwork::MachineSettings>();
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, 40000, true,
                          klhelper::ChangedByUser);
    klnetwork::CInterProcessNetwork::Options options;
    options.settings = settings;
    options.neighbours = std::make_shared<QuietNeighbours>();
    options.goOnline = [] {};
    options.goOffline = [] {};
    // The peers share this process and register under made-up process IDs.
    options.processHoldsSocket = [](int, std::uint64_t) { return true; };
    auto server = klnetwork::CInterProcessNetwork::Create(options);
    server->Start(0);
    return server;
}

void BM_IpcServerRoutesBetweenTwoPeers(benchmark::State& state)
{
    StopServiceAtExit();
    auto server = StartIpcServer();

    kltest::IpcTestPeer interfacePeer;
    kltest::IpcTestPeer desktopPeer;
    kltest::IpcTestPeer::Registration registration;
    interfacePeer.Connect(server->GetIPCPort());
    interfacePeer.Authenticate();
    interfacePeer.Register(registration);
    registration.processType = 4;
    registration.processId = 4243;
    desktopPeer.Connect(server->GetIPCPort());
    desktopPeer.Authenticate();
    desktopPeer.Register(registration);

    const BCommand command = SmallCommand();
    const std::int64_t batch = state.range(0);
    std::int64_t total = 0;
    for (auto _ : state)
    {
        // The desktop process sends as the baseline's connector does: the
        // frames queued while a write is under way go out in one write, so
        // that both rows differ only by the server between the ends. The
        // sends cannot stall for long (the server reads on while its writes
        // to the interface wait in its queue), so this thread sends the whole
        // batch and then reads the routed commands, as the baseline's thread
        // queues its batch and then waits for the arrivals.
        std::vector<std::uint8_t> block;
        for (std::int64_t i = 0; i < batch; ++i)
        {
            const auto frame = klhelper::IpcFrame::Build(command);
            block.insert(block.end(), frame->begin(), frame->end());
            if ((i + 1) % static_cast<std::int64_t>(
                              klhelper::CTcpProcessConnector::kMaxFramesPerWrite) ==
                    0 ||
                i + 1 == batch)
            {
                desktopPeer.SendRaw(block);
                block.clear();
            }
        }
        for (std::int64_t i = 0; i < batch; ++i)
        {
            if (!interfacePeer.ReceiveUntil(3, 70))
            {
                state.SkipWithError("a command did not arrive");
                break;
            }
        }
        total += batch;
    }
    state.SetItemsProcessed(total);
    server->Stop();
}

// The same route with many desktop processes at once: each of `peers`
// desktop peers sends its share of small commands to the one interface of
// the session, round by round from one sending thread. Reports commands per
// second in total and per peer.
void BM_IpcServerPeers(benchmark::State& state)
{
    constexpr std::int64_t kCommandsPerPeer = 200;
    StopServiceAtExit();
    const auto peers = static_cast<std::size_t>(state.range(0));
    auto server = StartIpcServer();

    kltest::IpcTestPeer interfacePeer;
    kltest::IpcTestPeer::Registration registration;
    interfacePeer.Connect(server->GetIPCPort());
    interfacePeer.Authenticate();
    interfacePeer.Register(registration);
    std::vector<std::unique_ptr<kltest::IpcTestPeer>> desktops;
    for (std::size_t i = 0; i < peers; ++i)
    {
        desktops.push_back(std::make_unique<kltest::IpcTestPeer>());
        registration.processType = 4;
        registration.processId = static_cast<std::uint32_t>(5000 + i);
        desktops.back()->Connect(server->GetIPCPort());
        desktops.back()->Authenticate();
        desktops.back()->Register(registration);
    }

    const BCommand command = SmallCommand();
    const std::int64_t round = kCommandsPerPeer * static_cast<std::int64_t>(peers);
    std::int64_t total = 0;
    for (auto _ : state)
    {
        std::thread sender(
            [&]
            {
                for (std::int64_t i = 0; i < kCommandsPerPeer; ++i)
                {
                    for (const auto& desktop : desktops)
                    {
                        desktop->Send(command);
                    }
                }
            });
        for (std::int64_t i = 0; i < round; ++i)
        {
            if (!interfacePeer.ReceiveUntil(3, 70))
            {
                state.SkipWithError("a command did not arrive");
                break;
            }
        }
        sender.join();
        total += round;
    }
    state.SetItemsProcessed(total);
    state.counters["per_peer"] =
        benchmark::Counter(static_cast<double>(total) / peers, benchmark::Counter::kIsRate);
    server->Stop();
}
BENCHMARK(BM_IpcServerPeers)->ArgName("peers")->Arg(1)->Arg(10)->Arg(50)->UseRealTime();

struct ArrivalCounter
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::int64_t count = 0;
    bool connected = false;
};

void BM_BareTcpConnectors(benchmark::State& state)
{
    StopServiceAtExit();
    auto counter = std::make_shared<ArrivalCounter>();
    auto acceptServer = klhelper::CAcceptServer::Create(
        0,
        [counter](std::weak_ptr<CProcessConnector> weak, CProcessConnector::EventFuncError event)
        {
            const auto connector = weak.lock();
            if (!connector || event != CProcessConnector::DataAvailable)
            {
                return;
            }
            std::int64_t read = 0;
            while (connector->ReadBCommand())
            {
                ++read;
            }
            std::lock_guard<std::mutex> lock(counter->mutex);
            counter->count += read;
            counter->arrived.notify_all();
        });
    auto client = klhelper::CTcpProcessConnector::Create(
        [counter](std::weak_ptr<CProcessConnector>, CProcessConnector::EventFuncError event)
        {
            if (event == CProcessConnector::DataAvailable)
            {
                std::lock_guard<std::mutex> lock(counter->mutex);
                counter->connected = true;
                counter->arrived.notify_all();
            }
        });
    client->StartClient(acceptServer->GetPort(), true);
    {
        std::unique_lock<std::mutex> lock(counter->mutex);
        counter->arrived.wait(lock, [&] { return counter->connected; });
    }
    const BCommand command = SmallCommand();
    const std::int64_t batch = state.range(0);
    std::int64_t total = 0;
    for (auto _ : state)
    {
        // The connector's send queue is bounded in bytes, not in commands,
        // so a batch of small commands fits.
        for (std::int64_t i = 0; i < batch; ++i)
        {
            client->SendBCommand(command);
        }
        total += batch;
        std::unique_lock<std::mutex> lock(counter->mutex);
        counter->arrived.wait(lock, [&] { return counter->count >= total; });
    }
    state.SetItemsProcessed(total);
    client->CloseConnection(CProcessConnector::DataAvailable);
    acceptServer->Stop();
}

BENCHMARK(BM_IpcServerRoutesBetweenTwoPeers)->ArgName("batch")->Arg(1000)->UseRealTime();
BENCHMARK(BM_BareTcpConnectors)->ArgName("batch")->Arg(1000)->UseRealTime();

}  // namespace
