// Screen-stream commands per second routed by an outgoing session's client
// thread (taken from the session's pseudo socket, routed by type and stream
// ID) to a counting stand-in of the remote screens, beside the same commands
// read from a pseudo socket alone by a thread that polls it the way the
// client thread does (without waiting while commands are queued, at most
// 5 ms when the queue is empty). Each iteration delivers a batch and waits
// until all of it has been handled.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "bench/CompletionCounter.h"
#include "core/threads/CEvent.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace
{
constexpr int kRoutedBatch = 10000;
constexpr std::uint32_t kRoutedSession = 4712;

std::shared_ptr<klhelper::BCommand> ScreenCommand()
{
    auto command = std::make_shared<klhelper::BCommand>(2, 4, nullptr);
    command->AddParamUInt(246, 1);
    const std::uint8_t encoding = 2;
    command->AddParam(0, &encoding, 1);
    return command;
}

// The controller with its remote screens replaced by a counter.
class CountingScreensClient : public klgui::CClient
{
public:
    static std::shared_ptr<CountingScreensClient> Make(klbench::CompletionCounter& counter)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kRoutedSession;
        param->connectionMode = 1;
        std::shared_ptr<CountingScreensClient> client(new CountingScreensClient(param, counter));
        client->SetSelfReference(client);
        return client;
    }

protected:
    CountingScreensClient(std::shared_ptr<klshared::CConnectParam> param,
                          klbench::CompletionCounter& counter)
        : CClient(std::move(param)), m_counter(counter)
    {
    }
    void RouteToRemoteDesktop(const std::shared_ptr<klhelper::BCommand>&, std::uint32_t) override
    {
        m_counter.Add();
    }
    void SendToAllRemoteDesktops(const std::shared_ptr<klhelper::BCommand>&) override
    {
        m_counter.Add();
    }

private:
    klbench::CompletionCounter& m_counter;
};

// Delivers the screen command in batches, each iteration waiting until
// `counter` has seen every command so far; the number delivered.
long long DeliverInBatches(benchmark::State& state, klshared::CPseudoSocket& socket,
                           klbench::CompletionCounter& counter, const char* timeoutMessage)
{
    const auto command = ScreenCommand();
    long long delivered = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRoutedBatch; ++i)
        {
            socket.Deliver(command);
        }
        delivered += kRoutedBatch;
        if (!counter.WaitFor(delivered))
        {
            state.SkipWithError(timeoutMessage);
            break;
        }
    }
    return delivered;
}

void BM_ClientThreadRoutesScreenCommands(benchmark::State& state)
{
    klbench::CompletionCounter routed;
    const auto client = CountingScreensClient::Make(routed);
    const auto socket = klshared::CPseudoSocket::Create();
    socket->SetSocketID(kRoutedSession);
    client->AttachPseudoSocket(socket, false);
    client->SetSkipStartCommand(true);
    client->StartThread();
    const long long delivered =
        DeliverInBatches(state, *socket, routed, "commands were not routed within 30 seconds");
    client->Stop(false);
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_ClientThreadRoutesScreenCommands)->UseRealTime();

void BM_PseudoSocketReadAlone(benchmark::State& state)
{
    const auto socket = klshared::CPseudoSocket::Create();
    socket->SetSocketID(kRoutedSession + 1);
    socket->SetEnabled(true);
    klbench::CompletionCounter read;
    klhelper::CEvent stop(false);
    std::thread reader(
        [&]
        {
            for (;;)
            {
                std::shared_ptr<klhelper::BCommand> out;
                if (socket->Receive(out, false) == klshared::CGeneralSocket::ReceiveCommand && out)
                {
                    read.Add();
                }
                else if (stop.Wait(klgui::CClient::kIdleWait) == 1)
                {
                    return;
                }
            }
        });
    const long long delivered =
        DeliverInBatches(state, *socket, read, "commands were not read within 30 seconds");
    stop.Set(1, true);
    reader.join();
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_PseudoSocketReadAlone)->UseRealTime();

}  // namespace
