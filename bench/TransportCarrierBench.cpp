// Throughput of 32 KiB commands (the payload limit) from an outgoing session
// to the accepted one on loopback (framing with long headers, numbering,
// send cache and acknowledgements): over two TCP carriers, through the HTTP
// tunnel in normal and in fast mode, and over the port-443 connection (a
// socket opened by the HTTP client's connect-only request), beside a raw
// TCP socket pair moving the same bytes, in the same run.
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
constexpr std::uint32_t kPayloadSize = 32768;
constexpr int kCommandsPerIteration = 64;
constexpr std::uint16_t kDataType = 120;

// Counts the received data commands of its session.
struct ReceiveCounter
{
    std::mutex mutex;
    std::condition_variable changed;
    long long received = 0;

    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++received;
        changed.notify_all();
    }
    void WaitFor(long long count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return received >= count; });
    }
};

class CountingHandler : public klasiolib::IProcessCommandHandler
{
public:
    CountingHandler(klasiolib::RemoteSession& session, ReceiveCounter& counter)
        : IProcessCommandHandler(session), m_counter(counter)
    {
        session.AddFeatureFlags(klasiolib::kFeatureCCmd2);
    }
    void ProcessRoutedData(klhelper::CCommand&, klasiolib::CarrierType) override
    {
        m_counter.Add();
    }

private:
    ReceiveCounter& m_counter;
};

klasiolib::RemoteSessionFactories Factories(ReceiveCounter& counter)
{
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [&counter](klasiolib::RemoteSession& session)
    {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new CountingHandler(session, counter));
    };
    return factories;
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
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandsPerIteration; ++i)
        {
            session->SendCmd(klhelper::CCommand(kDataType, payload.data(), kPayloadSize), nullptr,
                             nullptr, klasiolib::CarrierType_Router);
        }
        sent += kCommandsPerIteration;
        serverCounter.WaitFor(sent);
    }
    state.SetBytesProcessed(state.iterations() * kCommandsPerIteration * kPayloadSize);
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

void BM_RawTcpSocketPair(benchmark::State& state)
{
    using boost::asio::ip::tcp;
    boost::asio::io_context service;
    tcp::acceptor acceptor(service, {boost::asio::ip::address_v4::loopback(), 0});
    tcp::socket writer(service);
    tcp::socket reader(service);
    writer.connect(acceptor.local_endpoint());
    acceptor.accept(reader);
    // The same bytes as the carriers move: payload plus a long header each.
    const std::size_t frame = kPayloadSize + 24;
    const std::vector<std::uint8_t> bytes(frame * kCommandsPerIteration, 0x5A);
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
