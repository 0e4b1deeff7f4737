// Throughput of 32 KiB commands (the payload limit) through two TCP carriers
// on loopback (an outgoing session and the accepted one, framing with long
// headers, numbering, send cache and acknowledgements), beside a raw TCP
// socket pair moving the same bytes, in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bench/CompletionCounter.h"
#include "core/wire/CCommand.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{
constexpr std::uint32_t kPayloadSize = 32768;
constexpr int kCommandsPerIteration = 64;
constexpr std::uint16_t kDataType = 120;

// Counts the received data commands of its session.
using ReceiveCounter = klbench::CompletionCounter;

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

void BM_TwoTcpCarriers(benchmark::State& state)
{
    char home[] = "/tmp/kl_bench_transport_XXXXXX";
    setenv("KL_HOME", mkdtemp(home), 1);
    klasiolib::SetTransportSettings(std::make_shared<klasiolib::AsioSettings>());
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    ReceiveCounter serverCounter;
    ReceiveCounter clientCounter;
    auto server = klasiolib::CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0, klasiolib::IConnection::PortIndexTcp, Factories(serverCounter));
    auto connection = klasiolib::IConnection::CreateConnection(
        klasiolib::IConnection::PortIndexTcp,
        static_cast<int>(klasiolib::SessionType::SessionType_MasterConnect),
        Factories(clientCounter));
    std::atomic<int> result{0};
    connection->Connect(
        "127.0.0.1", server->GetPort(), std::nullopt,
        [&result](klasiolib::ConnectResult r) { result = static_cast<int>(r); }, 5);
    while (result == 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
BENCHMARK(BM_TwoTcpCarriers)->Unit(benchmark::kMillisecond)->UseRealTime();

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
