// Round trips of router commands with acknowledgement through the keep-alive
// link and the loopback router (this machine's command cut into a chunk,
// queued on the keep-alive session, passed on by the server to the router,
// acknowledged by the remote client it plays, and the acknowledgement back
// through the relay to the waiting handler), beside a raw TCP echo of the
// same chunk bytes, in the same run.
//
// The echo's buffers sit at fixed page offsets, half a page apart, so that
// no run finds its copies 1 to 31 bytes apart modulo 4 KiB (a distance at
// which copies of a few KiB and more are many times slower here) by where
// the allocator put them.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bench/PlacedBytes.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "settings/classes/AsioSettings.h"
#include "tests/support/transport/KeepAliveClientFixture.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/support/transport/RouterFixture.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/router/CRouterCommandHandlerSend.h"
#include "transport/router/RouterCmd.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{
constexpr std::uint32_t kOwnID = 123456789;
constexpr std::size_t kCommandBytes = 200;

klhelper::BCommand BenchCommand()
{
    klhelper::BCommand command(13, 7, nullptr);
    const std::vector<std::uint8_t> padding(kCommandBytes, 0x5A);
    command.AddParam(1, padding.data(), static_cast<std::int32_t>(padding.size()));
    return command;
}

template <typename Predicate>
void WaitUntil(Predicate predicate)
{
    while (!predicate())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_RouterCommandRoundTrip(benchmark::State& state)
{
    char home[] = "/tmp/kl_bench_router_XXXXXX";
    setenv("KL_HOME", mkdtemp(home), 1);
    auto settings = std::make_shared<klasiolib::AsioSettings>();
    settings->SetProperty(L"ClientID", static_cast<int>(kOwnID), true, klhelper::ChangedByLogic);
    klasiolib::SetTransportSettings(settings);
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    {
        kltest::KeepAliveServerFixture server;
        kltest::RouterFixture router(server);
        auto client = std::make_shared<kltest::LoopbackKeepAliveClient>(server.GetPort());
        kltest::ClientNetworkFixture network(client);
        client->Start();
        WaitUntil([&]
                  { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateUp; });

        const klhelper::BCommand command = BenchCommand();
        std::mutex mutex;
        std::condition_variable answered;
        long long acknowledged = 0;
        long long sent = 0;
        for (auto _ : state)
        {
            klasiolib::SendRouterCommand(
                kltest::RouterFixture::kRemoteClientID, command,
                [&](const boost::system::error_code&, const klhelper::BCommand&)
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++acknowledged;
                    answered.notify_all();
                },
                std::chrono::seconds(12));
            ++sent;
            std::unique_lock<std::mutex> lock(mutex);
            answered.wait(lock, [&] { return acknowledged >= sent; });
        }
        state.SetItemsProcessed(state.iterations());
        client->Stop();
        WaitUntil(
            [&]
            { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateStopped; });
    }
    klasiolib::CAcceptServer::StopAllAcceptServers();
    klasiolib::CAcceptServer::ReleaseAllAcceptServers();
    for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
    {
        session->EndAllCarriers(false);
    }
    WaitUntil([] { return klasiolib::RemoteSessionManager::GetAllRemoteSessions().empty(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    klasiolib::CAsioStatistics::Install(nullptr);
    klasiolib::SetTransportSettings(nullptr);
}
BENCHMARK(BM_RouterCommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawTcpEchoOfTheChunk(benchmark::State& state)
{
    using boost::asio::ip::tcp;
    // The bytes of one such command's chunk in its short frame.
    const std::vector<klhelper::CCommand> chunks = klhelper::RouterCmd::MakeRouterCommands(
        BenchCommand(), kltest::RouterFixture::kRemoteClientID, kOwnID, nullptr,
        std::chrono::seconds(12));
    const std::size_t frame = chunks.at(0).GetWireSize();
    boost::asio::io_context service;
    tcp::acceptor acceptor(service, {boost::asio::ip::address_v4::loopback(), 0});
    tcp::socket client(service);
    tcp::socket server(service);
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
    client.set_option(tcp::no_delay(true));
    server.set_option(tcp::no_delay(true));
    std::atomic<bool> stop{false};
    std::thread echo(
        [&]
        {
            const klbench::PlacedBytes buffer(frame, 0);
            boost::system::error_code error;
            while (!stop && !error)
            {
                boost::asio::read(server, boost::asio::buffer(buffer.Get(), frame), error);
                if (!error)
                {
                    boost::asio::write(server, boost::asio::buffer(buffer.Get(), frame), error);
                }
            }
        });
    const klbench::PlacedBytes bytes(frame, klbench::PlacedBytes::kPage / 2);
    std::memset(bytes.Get(), 0x5A, frame);
    const klbench::PlacedBytes back(frame, 0);
    for (auto _ : state)
    {
        boost::asio::write(client, boost::asio::buffer(bytes.Get(), frame));
        boost::asio::read(client, boost::asio::buffer(back.Get(), frame));
    }
    state.SetItemsProcessed(state.iterations());
    stop = true;
    client.close();
    echo.join();
}
BENCHMARK(BM_RawTcpEchoOfTheChunk)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
