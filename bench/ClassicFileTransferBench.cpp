// Goodput of the classic file transfer: a 256 MiB file downloaded and then
// uploaded between a client thread and a server thread, the two sessions in
// this process, their commands leaving through each session's pseudo
// socket and crossing TCP carriers on loopback, one transport session per
// direction (each command record cut into 32 KiB transport packets and
// joined again on the far side), beside a
// raw loopback TCP socket pair moving the same bytes in the same run. The
// counters give each rate and its ratio to the raw pair, and the CPU-seconds
// per GiB of the whole process (every thread, user and kernel) for each
// direction beside those of a socket pair whose two ends one thread drives,
// moving the file's bytes in the same run: `*_pair_over_row` is the pair's
// CPU per byte over the transfer's (1 would be as cheap as the pair).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bench/OneThreadSocketPair.h"
#include "bench/ProcessCost.h"
#include "core/wire/CCommand.h"
#include "settings/classes/AsioSettings.h"
#include "tests/datatransfer/filetransfer/ClassicSessionPair.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{
namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 256ull << 20;
constexpr double kFileGiB = static_cast<double>(kFileSize) / (1ull << 30);
constexpr std::uint16_t kRecordPieceType = 120;
constexpr std::uint32_t kPieceBytes = klhelper::CCommand::kMaxPayloadLength - 2;

// Joins the pieces of the command records that reach an accepted transport
// session and hands each whole one to the classic pair. The first byte of
// a piece says whether it is the record's last, the second whether the
// record goes to the client.
class RecordJoiner : public klasiolib::IProcessCommandHandler
{
public:
    RecordJoiner(klasiolib::RemoteSession& session, std::atomic<kltest::ClassicSessionPair*>& pair)
        : IProcessCommandHandler(session), m_pair(pair)
    {
        session.AddFeatureFlags(klasiolib::kFeatureCCmd2);
    }
    void ProcessRoutedData(klhelper::CCommand& piece, klasiolib::CarrierType) override
    {
        if (piece.GetCommandType() != kRecordPieceType || piece.GetLength() < 2)
        {
            return;
        }
        const std::uint8_t* data = piece.GetData();
        const bool toClient = data[1] != 0;
        m_record.insert(m_record.end(), data + 2, data + piece.GetLength());
        if (data[0] == 0)
        {
            return;
        }
        klhelper::BCommand command;
        command.Deserialize(m_record.data(), static_cast<std::int32_t>(m_record.size()));
        m_record.clear();
        if (kltest::ClassicSessionPair* pair = m_pair.load())
        {
            pair->Arrived(command, toClient);
        }
    }

private:
    std::atomic<kltest::ClassicSessionPair*>& m_pair;
    std::vector<std::uint8_t> m_record;
};

void SendRecord(klasiolib::RemoteSession& session, const klhelper::BCommand& command, bool toClient)
{
    const klhelper::ByteArrayTuple wire = command.Serialize();
    std::vector<klhelper::CCommand> pieces;
    std::vector<std::uint8_t> piece;
    for (std::uint32_t offset = 0; offset < wire.Length(); offset += kPieceBytes)
    {
        const std::uint32_t length = std::min(kPieceBytes, wire.Length() - offset);
        piece.assign({static_cast<std::uint8_t>(offset + length >= wire.Length() ? 1 : 0),
                      static_cast<std::uint8_t>(toClient ? 1 : 0)});
        piece.insert(piece.end(), wire.Data() + offset, wire.Data() + offset + length);
        pieces.emplace_back(kRecordPieceType, piece.data(),
                            static_cast<std::uint32_t>(piece.size()));
    }
    session.SendCmds(std::move(pieces), nullptr, nullptr, klasiolib::CarrierType_Router);
}

void WriteRandomFile(const fs::path& path)
{
    std::mt19937_64 random(47);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < kFileSize; written += block.size() * 8)
    {
        for (auto& value : block)
        {
            value = random();
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

// Seconds the raw pair takes for the file's bytes.
double RawSocketPairSeconds()
{
    using boost::asio::ip::tcp;
    boost::asio::io_context service;
    tcp::acceptor acceptor(service, {boost::asio::ip::address_v4::loopback(), 0});
    tcp::socket writer(service);
    tcp::socket reader(service);
    writer.connect(acceptor.local_endpoint());
    acceptor.accept(reader);
    const std::vector<std::uint8_t> bytes(8 << 20, 0x5A);
    std::vector<std::uint8_t> received(bytes.size());
    const auto start = std::chrono::steady_clock::now();
    std::thread sender(
        [&]
        {
            for (std::uint64_t sent = 0; sent < kFileSize; sent += bytes.size())
            {
                boost::asio::write(writer, boost::asio::buffer(bytes));
            }
        });
    for (std::uint64_t read = 0; read < kFileSize; read += received.size())
    {
        boost::asio::read(reader, boost::asio::buffer(received));
    }
    sender.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU-seconds per GiB that the one-thread socket pair spends on the file's
// bytes (0 when the pair cannot be opened).
double OneThreadPairCpuPerGiB()
{
    klbench::OneThreadSocketPair pair;
    const std::vector<std::uint8_t> bytes(2 << 20, 0x5A);
    std::vector<std::uint8_t> received(bytes.size());
    if (!pair.IsOpen() || !pair.Move(bytes, received))
    {
        return 0;
    }
    klbench::ProcessCost cost;
    cost.Start();
    for (std::uint64_t moved = 0; moved < kFileSize; moved += bytes.size())
    {
        if (!pair.Move(bytes, received))
        {
            return 0;
        }
    }
    cost.Stop();
    return cost.CpuSeconds() / kFileGiB;
}

void BM_ClassicFileTransferGoodput(benchmark::State& state)
{
    char home[] = "/tmp/kl_bench_classic_XXXXXX";
    const fs::path root = mkdtemp(home);
    setenv("KL_HOME", root.c_str(), 1);
    const fs::path remote = root / "remote";
    const fs::path local = root / "local";
    fs::create_directories(remote);
    fs::create_directories(local);
    WriteRandomFile(remote / "big.bin");
    WriteRandomFile(local / "up.bin");

    klasiolib::SetTransportSettings(std::make_shared<klasiolib::AsioSettings>());
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    std::atomic<kltest::ClassicSessionPair*> target{nullptr};
    klasiolib::RemoteSessionFactories serverFactories;
    serverFactories.commandHandler = [&](klasiolib::RemoteSession& session) {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new RecordJoiner(session, target));
    };
    auto server = klasiolib::CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0, klasiolib::IConnection::PortIndexTcp, serverFactories);
    // One outgoing transport session per direction.
    std::shared_ptr<klasiolib::RemoteSession> ways[2];
    for (auto& way : ways)
    {
        auto connection = klasiolib::IConnection::CreateConnection(
            klasiolib::IConnection::PortIndexTcp,
            static_cast<int>(klasiolib::SessionType::SessionType_MasterConnect), serverFactories);
        std::atomic<int> result{0};
        connection->Connect(
            "127.0.0.1", server->GetPort(), std::nullopt,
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
        way = connection->GetRemoteSession();
        way->GetCarrier(klasiolib::CarrierType_Router)->StartReading();
    }
    // The accepted ends finish their side of the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    {
        kltest::InstalledClassicPair pair;
        target = &*pair;
        // Argument 1: the sessions' commands go straight to the other side,
        // without the transport, to tell its share from the dialogue's.
        if (state.range(0) == 0)
        {
            pair->SetCarrier([&](const klhelper::BCommand& command, bool toClient)
                             { SendRecord(*ways[toClient ? 1 : 0], command, toClient); });
        }
        if (!pair->Open())
        {
            state.SkipWithError("the session did not open");
            return;
        }
        std::size_t round = 0;
        double rawSeconds = 0;
        double downloadSeconds = 0;
        double uploadSeconds = 0;
        double pairCpu = 0;
        double downloadCpu = 0;
        double uploadCpu = 0;
        for (auto _ : state)
        {
            ++round;
            rawSeconds += RawSocketPairSeconds();
            pairCpu += OneThreadPairCpuPerGiB();
            klbench::ProcessCost cost;

            fs::remove(local / "big.bin");
            cost.Start();
            auto start = std::chrono::steady_clock::now();
            if (!pair->operations->Download(remote.string() + "/", local.string() + "/",
                                            {"big.bin"}) ||
                !pair->window->WaitForLine("ended 1", round))
            {
                state.SkipWithError("the download did not end");
                break;
            }
            downloadSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cost.Stop();
            downloadCpu += cost.CpuSeconds();
            pair->WaitUntilIdle();

            fs::remove(remote / "up.bin");
            cost.Start();
            start = std::chrono::steady_clock::now();
            if (!pair->operations->Upload(local.string() + "/", remote.string() + "/",
                                          {"up.bin"}) ||
                !kltest::WaitUntil(
                    [&]
                    {
                        std::error_code error;
                        return fs::file_size(remote / "up.bin", error) == kFileSize &&
                               pair->window->LinesStartingWith("ended 2").size() >= round;
                    },
                    std::chrono::seconds(300)))
            {
                state.SkipWithError("the upload did not end");
                break;
            }
            uploadSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cost.Stop();
            uploadCpu += cost.CpuSeconds();
            pair->WaitUntilIdle();
        }
        const double mib = static_cast<double>(kFileSize) / (1 << 20) * static_cast<double>(round);
        if (round != 0 && downloadSeconds > 0 && uploadSeconds > 0)
        {
            state.counters["raw_MiB_per_s"] = mib / rawSeconds;
            state.counters["download_MiB_per_s"] = mib / downloadSeconds;
            state.counters["upload_MiB_per_s"] = mib / uploadSeconds;
            state.counters["download_to_raw"] = rawSeconds / downloadSeconds;
            state.counters["upload_to_raw"] = rawSeconds / uploadSeconds;
            const double gib = kFileGiB * static_cast<double>(round);
            const double pairCpuPerGiB = pairCpu / static_cast<double>(round);
            state.counters["pair_cpu_s_per_GiB"] = pairCpuPerGiB;
            state.counters["download_cpu_s_per_GiB"] = downloadCpu / gib;
            state.counters["upload_cpu_s_per_GiB"] = uploadCpu / gib;
            state.counters["download_pair_over_row"] =
                downloadCpu > 0 ? pairCpuPerGiB / (downloadCpu / gib) : 0;
            state.counters["upload_pair_over_row"] =
                uploadCpu > 0 ? pairCpuPerGiB / (uploadCpu / gib) : 0;
        }
        pair->SetCarrier(nullptr);
        target = nullptr;
    }
    for (const auto& way : ways)
    {
        way->EndSession(1);
    }
    klasiolib::CAcceptServer::StopAllAcceptServers();
    klasiolib::CAcceptServer::ReleaseAllAcceptServers();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::error_code error;
    fs::remove_all(root, error);
}
BENCHMARK(BM_ClassicFileTransferGoodput)
    ->ArgName("without_transport")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
