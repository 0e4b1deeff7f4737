// Round trips of 64 KiB command records through the two process connectors:
// the loopback TCP connector (a client connector and the accept server's
// connector in one process, on the one I/O worker) and the in-process
// connector pair. One side sends a record, the other sends it back; a
// round trip ends when the echo has been read. The "window" variants keep
// several records in flight for throughput. Bytes count both directions.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/io/CAcceptServer.h"
#include "core/io/CIOService.h"
#include "core/io/CIntraProcessConnector.h"
#include "core/io/CIntraProcessConnectorServer.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/wire/BCommand.h"

namespace
{

using klhelper::BCommand;
using klhelper::CProcessConnector;

constexpr std::size_t kRecordSize = 64 * 1024;

void ShutDownService()
{
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
}

void EnsureServiceStopsAtExit()
{
    static const bool registered = [] { return std::atexit(ShutDownService) == 0; }();
    (void)registered;
}

BCommand Record()
{
    BCommand command(1);
    const std::vector<std::uint8_t> bytes(kRecordSize - 7, 0x42);  // 64 KiB on the wire
    command.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return command;
}

// Counts the echoes that reach the sending side.
struct EchoCounter
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t count = 0;
    bool notified = false;  // any DataAvailable, also the one after connecting

    CProcessConnector::EventFunction Function()
    {
        return
            [this](std::weak_ptr<CProcessConnector> weak, CProcessConnector::EventFuncError reason)
        {
            const auto connector = weak.lock();
            if (!connector || reason != CProcessConnector::DataAvailable)
            {
                return;
            }
            std::uint64_t read = 0;
            while (connector->ReadBCommand())
            {
                ++read;
            }
            std::lock_guard<std::mutex> lock(mutex);
            count += read;
            notified = true;
            arrived.notify_all();
        };
    }

    void WaitForNotification()
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [&] { return notified; });
    }

    void WaitFor(std::uint64_t total)
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait(lock, [&] { return count >= total; });
    }
};

CProcessConnector::EventFunction EchoFunction()
{
    return [](std::weak_ptr<CProcessConnector> weak, CProcessConnector::EventFuncError reason)
    {
        const auto connector = weak.lock();
        if (!connector || reason != CProcessConnector::DataAvailable)
        {
            return;
        }
        while (const auto command = connector->ReadBCommand())
        {
            connector->SendBCommand(*command);
        }
    };
}

// Sends records with at most `window` unanswered, for every iteration.
void Exchange(benchmark::State& state, CProcessConnector& sender, EchoCounter& echoes,
              std::uint64_t window)
{
    const BCommand record = Record();
    std::uint64_t sent = 0;
    for (auto _ : state)
    {
        if (sent >= window)
        {
            echoes.WaitFor(sent - window + 1);
        }
        sender.SendBCommand(record);
        ++sent;
    }
    echoes.WaitFor(sent);
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.SetBytesProcessed(static_cast<std::int64_t>(sent * 2 * kRecordSize));
}

void BM_TcpConnector(benchmark::State& state)
{
    EnsureServiceStopsAtExit();
    auto server = klhelper::CAcceptServer::Create(0, EchoFunction());
    EchoCounter echoes;
    auto client = klhelper::CTcpProcessConnector::Create(echoes.Function());
    client->StartClient(server->GetPort(), true);
    echoes.WaitForNotification();  // connected
    Exchange(state, *client, echoes, static_cast<std::uint64_t>(state.range(0)));
    client->CloseConnection(CProcessConnector::DataAvailable);
    server->Stop();
}

void BM_InProcessConnector(benchmark::State& state)
{
    EnsureServiceStopsAtExit();
    klhelper::CIntraProcessConnectorServer server(EchoFunction());
    EchoCounter echoes;
    auto interfaceEnd = klhelper::CIntraProcessConnector::Create(echoes.Function());
    server.Connect(interfaceEnd);
    Exchange(state, *interfaceEnd, echoes, static_cast<std::uint64_t>(state.range(0)));
    interfaceEnd->CloseConnection(CProcessConnector::DataAvailable);
    server.StopAll();
}

BENCHMARK(BM_TcpConnector)->ArgName("window")->Arg(1)->Arg(16)->UseRealTime();
BENCHMARK(BM_InProcessConnector)->ArgName("window")->Arg(1)->Arg(16)->UseRealTime();

}  // namespace
