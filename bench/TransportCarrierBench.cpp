// Throughput of 32 KiB commands (the payload limit) from an outgoing session
// to the accepted one on loopback (framing with long headers, numbering,
// send cache and acknowledgements): over two TCP carriers, through the HTTP
// tunnel in normal and in fast mode, and over the port-443 connection (a
// socket opened by the HTTP client's connect-only request). Each row reports
// the CPU-seconds per GiB of the whole process and the minor page faults per
// command, beside the CPU per GiB of a raw socket pair with both ends on one
// thread moving the same frames, measured in the same run, and the ratio of
// the two (the pair's CPU over the row's: 1 would be as cheap as the pair).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bench/CallgrindWindow.h"
#include "bench/CompletionCounter.h"
#include "bench/CountingSessionFactories.h"
#include "bench/OneThreadSocketPair.h"
#include "bench/ProcessCost.h"
#include "core/wire/CCommand.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/connections/IConnection.h"
#include "transport/connections/tunnel/Port443Connection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{
constexpr std::uint32_t kPayloadSize = klbench::kCarrierPayloadSize;
constexpr int kCommandsPerIteration = 64;
constexpr std::uint16_t kDataType = klbench::kCarrierDataType;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// The bytes of one iteration as the carriers frame them: payload plus a
// long header each.
std::vector<std::uint8_t> FramedIteration()
{
    return std::vector<std::uint8_t>(
        (kPayloadSize + klhelper::CCommand::kLongHeaderSize) * kCommandsPerIteration, 0x5A);
}

// CPU-seconds per GiB of payload that the one-thread socket pair spends on
// the frames of `iterations` iterations (0 when the pair cannot be opened).
double OneThreadPairCpuPerGiB(int iterations)
{
    klbench::OneThreadSocketPair pair;
    const std::vector<std::uint8_t> bytes = FramedIteration();
    std::vector<std::uint8_t> received(bytes.size());
    if (!pair.IsOpen() || !pair.Move(bytes, received))
    {
        return 0;
    }
    klbench::ProcessCost cost;
    cost.Start();
    for (int i = 0; i < iterations; ++i)
    {
        if (!pair.Move(bytes, received))
        {
            return 0;
        }
    }
    cost.Stop();
    return cost.CpuSeconds() /
           (static_cast<double>(iterations) * kCommandsPerIteration * kPayloadSize / kGiB);
}

// The counters every carrier row and the pair report: CPU per GiB of the
// whole process, minor page faults per command, and the pair's CPU per GiB
// over the row's.
void ReportCost(benchmark::State& state, const klbench::ProcessCost& cost, long long commands,
                double pairCpuPerGiB)
{
    const double gib = static_cast<double>(commands) * kPayloadSize / kGiB;
    const double cpuPerGiB = commands != 0 ? cost.CpuSeconds() / gib : 0;
    state.counters["cpu_s_per_GiB"] = cpuPerGiB;
    state.counters["minflt_per_cmd"] =
        commands != 0 ? static_cast<double>(cost.MinorFaults()) / static_cast<double>(commands) : 0;
    state.counters["pair_cpu_s_per_GiB"] = pairCpuPerGiB;
    state.counters["pair_over_row"] = cpuPerGiB != 0 ? pairCpuPerGiB / cpuPerGiB : 0;
}

using ReceiveCounter = klbench::CompletionCounter;

klasiolib::RemoteSessionFactories Factories(ReceiveCounter& counter)
{
    return klbench::CountingFactories(counter);
}

// How the outgoing session reaches the accept server.
enum class Route
{
    TcpCarrier,
    HttpTunnel,
    HttpTunnelFast,
    Port443
};

// The outgoing connection of a new session for the route, and the host text
// to connect it to.
std::shared_ptr<klasiolib::IConnection> OutgoingConnection(Route route, std::uint16_t port,
                                                           ReceiveCounter& counter,
                                                           std::string& host)
{
    using klasiolib::IConnection;
    const int type = static_cast<int>(klasiolib::SessionType::SessionType_MasterConnect);
    switch (route)
    {
        case Route::HttpTunnel:
        case Route::HttpTunnelFast:
            host = "127.0.0.1:" + std::to_string(port);
            return IConnection::CreateConnection(route == Route::HttpTunnelFast
                                                     ? IConnection::PortIndexHttpFast
                                                     : IConnection::PortIndexHttp,
                                                 type, Factories(counter));
        case Route::Port443:
        {
            host = "127.0.0.1";
            auto connection = std::make_shared<klasiolib::Port443Connection>(port);
            const auto session = klasiolib::RemoteSession::CreateRemoteSession(
                connection, klasiolib::SessionType::SessionType_MasterConnect, Factories(counter));
            connection->setRemoteSession(session->GetCarrier(klasiolib::CarrierType_Router));
            klasiolib::ConnectionManager::AddConnection(connection);
            return connection;
        }
        case Route::TcpCarrier:
        default:
            host = "127.0.0.1";
            return IConnection::CreateConnection(IConnection::PortIndexTcp, type,
                                                 Factories(counter));
    }
}

void BM_TwoCarriers(benchmark::State& state, Route route)
{
    // The baseline of this very run, before the row's threads exist.
    const double pairCpuPerGiB = OneThreadPairCpuPerGiB(64);
    char home[] = "/tmp/kl_bench_transport_XXXXXX";
    setenv("KL_HOME", mkdtemp(home), 1);
    klasiolib::SetTransportSettings(std::make_shared<klasiolib::AsioSettings>());
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    ReceiveCounter serverCounter;
    ReceiveCounter clientCounter;
    const bool http = route == Route::HttpTunnel || route == Route::HttpTunnelFast;
    auto server = klasiolib::CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0,
        http ? klasiolib::IConnection::PortIndexHttp : klasiolib::IConnection::PortIndexTcp,
        Factories(serverCounter));
    std::string host;
    auto connection = OutgoingConnection(route, server->GetPort(), clientCounter, host);
    std::atomic<int> result{0};
    connection->Connect(
        host, server->GetPort(), std::nullopt,
        [&result](klasiolib::ConnectResult r) { result = static_cast<int>(r); }, 5);
    while (result == 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (result != static_cast<int>(klasiolib::ConnectResult::Connected))
    {
        state.SkipWithError("the connection failed");
        return;
    }
    const auto session = connection->GetRemoteSession();
    session->GetCarrier(klasiolib::CarrierType_Router)->StartReading();
    const std::vector<std::uint8_t> payload(kPayloadSize, 0x5A);
    long long sent = 0;
    klbench::ProcessCost cost;
    cost.Start();
    klbench::CallgrindWindow::Open();
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandsPerIteration; ++i)
        {
            session->SendCmd(klhelper::CCommand(kDataType, payload.data(), kPayloadSize), nullptr,
                             nullptr, klasiolib::CarrierType_Router);
        }
        sent += kCommandsPerIteration;
        if (!serverCounter.WaitFor(sent))
        {
            state.SkipWithError("commands did not arrive within 30 seconds");
            break;
        }
    }
    klbench::CallgrindWindow::Close();
    cost.Stop();
    state.SetBytesProcessed(state.iterations() * kCommandsPerIteration * kPayloadSize);
    ReportCost(state, cost, sent, pairCpuPerGiB);
    session->EndSession(1);
    klasiolib::CAcceptServer::StopAllAcceptServers();
    klasiolib::CAcceptServer::ReleaseAllAcceptServers();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
BENCHMARK_CAPTURE(BM_TwoCarriers, TcpCarrier, Route::TcpCarrier)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TwoCarriers, HttpTunnel, Route::HttpTunnel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TwoCarriers, HttpTunnelFast, Route::HttpTunnelFast)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TwoCarriers, Port443, Route::Port443)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The baseline of the carrier rows on its own: the same frames through a
// socket pair whose two ends one thread drives.
void BM_OneThreadSocketPair(benchmark::State& state)
{
    klbench::OneThreadSocketPair pair;
    if (!pair.IsOpen())
    {
        state.SkipWithError("the socket pair could not be opened");
        return;
    }
    const std::vector<std::uint8_t> bytes = FramedIteration();
    std::vector<std::uint8_t> received(bytes.size());
    long long moved = 0;
    klbench::ProcessCost cost;
    cost.Start();
    for (auto _ : state)
    {
        if (!pair.Move(bytes, received))
        {
            state.SkipWithError("a socket of the pair failed");
            break;
        }
        moved += kCommandsPerIteration;
    }
    cost.Stop();
    state.SetBytesProcessed(state.iterations() * kCommandsPerIteration * kPayloadSize);
    ReportCost(state, cost, moved, cost.CpuSeconds() / (moved * double{kPayloadSize} / kGiB));
}
BENCHMARK(BM_OneThreadSocketPair)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pair whose writer is a thread of its own per iteration: its speed swings
// with the scheduler, so it is no baseline for the carriers' CPU.
void BM_RawTcpSocketPair(benchmark::State& state)
{
    using boost::asio::ip::tcp;
    boost::asio::io_context service;
    tcp::acceptor acceptor(service, {boost::asio::ip::address_v4::loopback(), 0});
    tcp::socket writer(service);
    tcp::socket reader(service);
    writer.connect(acceptor.local_endpoint());
    acceptor.accept(reader);
    const std::vector<std::uint8_t> bytes = FramedIteration();
    std::vector<std::uint8_t> received(bytes.size());
    for (auto _ : state)
    {
        std::thread sender([&] { boost::asio::write(writer, boost::asio::buffer(bytes)); });
        boost::asio::read(reader, boost::asio::buffer(received));
        sender.join();
    }
    state.SetBytesProcessed(state.iterations() * kCommandsPerIteration * kPayloadSize);
}
BENCHMARK(BM_RawTcpSocketPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
