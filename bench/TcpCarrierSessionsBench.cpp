// Total throughput of many TCP carrier sessions at once, beside one session
// measured in the same run: 1, 10 or 100 outgoing sessions to one accept
// server on loopback, both ends in this process on the one I/O worker. Every
// round moves the same 400 commands of 32 KiB (12.5 MiB, below a carrier's
// 16 MiB queue limit even for one session), spread evenly over the sessions,
// so that a round of one session and a round of a hundred wait for the same
// amount of work. The row reports its total rate, the rate of a
// single session moving the same rounds just before (`one_session_MiB_per_s`)
// and their ratio (`ratio`: more sessions must not move less in total), the
// CPU-seconds per GiB of the whole process for both, and the heap each
// session holds while idle, before and after it carried traffic.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/CompletionCounter.h"
#include "bench/CountingSessionFactories.h"
#include "bench/ProcessCost.h"
#include "core/wire/CCommand.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/statistics/CAsioStatistics.h"

namespace
{
constexpr int kCommandsPerRound = 400;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;
// How long the single session's rounds run before the row's own.
constexpr std::chrono::milliseconds kOneSessionTime{600};

// Heap bytes in use by this process (small blocks and mapped ones). The
// resident set would hide what sessions take from memory freed earlier.
long long HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Outgoing TCP carrier sessions to the accept server at `port`, started and
// reading, and the rounds they move. The accepted ends count what arrives
// into `arrived`.
class SessionFleet
{
public:
    SessionFleet(int sessions, std::uint16_t port, klbench::CompletionCounter& arrived,
                 klbench::CompletionCounter& outgoingCounter)
        : m_arrived(arrived), m_payload(klbench::kCarrierPayloadSize, 0x5A)
    {
        std::vector<std::shared_ptr<klasiolib::IConnection>> connections;
        std::atomic<int> connected{0};
        std::atomic<int> failed{0};
        for (int i = 0; i < sessions; ++i)
        {
            auto connection = klasiolib::IConnection::CreateConnection(
                klasiolib::IConnection::PortIndexTcp,
                static_cast<int>(klasiolib::SessionType::SessionType_MasterConnect),
                klbench::CountingFactories(outgoingCounter));
            connection->Connect(
                "127.0.0.1", port, std::nullopt,
                [&connected, &failed](klasiolib::ConnectResult r)
                { ++(r == klasiolib::ConnectResult::Connected ? connected : failed); },
                5);
            connections.push_back(connection);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (connected + failed < sessions && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (connected != sessions)
        {
            // The callbacks refer to this frame's counters: wait them out.
            while (connected + failed < sessions)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return;
        }
        for (const auto& connection : connections)
        {
            m_sessions.push_back(connection->GetRemoteSession());
            m_sessions.back()->GetCarrier(klasiolib::CarrierType_Router)->StartReading();
        }
        // The accepted ends finish their side of the start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> lock(m_arrived.mutex);
        m_arrivedBefore = m_arrived.received;
    }
    ~SessionFleet()
    {
        for (const auto& session : m_sessions)
        {
            session->EndSession(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    SessionFleet(const SessionFleet&) = delete;
    SessionFleet& operator=(const SessionFleet&) = delete;

    bool IsConnected() const { return !m_sessions.empty(); }

    // One round: each session its share of the round's commands, the sessions
    // taking turns; false when they did not all arrive within 30 seconds.
    bool MoveRound()
    {
        const int perSession = kCommandsPerRound / static_cast<int>(m_sessions.size());
        for (int i = 0; i < perSession; ++i)
        {
            for (const auto& session : m_sessions)
            {
                session->SendCmd(klhelper::CCommand(klbench::kCarrierDataType, m_payload.data(),
                                                    klbench::kCarrierPayloadSize),
                                 nullptr, nullptr, klasiolib::CarrierType_Router);
            }
        }
        m_sent += static_cast<long long>(perSession) * static_cast<long long>(m_sessions.size());
        return m_arrived.WaitFor(m_arrivedBefore + m_sent);
    }
    long long Sent() const { return m_sent; }

private:
    klbench::CompletionCounter& m_arrived;
    const std::vector<std::uint8_t> m_payload;
    std::vector<std::shared_ptr<klasiolib::RemoteSession>> m_sessions;
    long long m_sent = 0;
    // What earlier fleets' commands counted at the same accept server.
    long long m_arrivedBefore = 0;
};

void BM_TcpCarrierSessions(benchmark::State& state)
{
    const auto sessions = static_cast<int>(state.range(0));
    char home[] = "/tmp/kl_bench_sessions_XXXXXX";
    setenv("KL_HOME", mkdtemp(home), 1);
    klasiolib::SetTransportSettings(std::make_shared<klasiolib::AsioSettings>());
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    klbench::CompletionCounter arrived;
    klbench::CompletionCounter outgoingCounter;
    auto server = klasiolib::CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0, klasiolib::IConnection::PortIndexTcp, klbench::CountingFactories(arrived));

    // The baseline of this very run: one session, the same rounds.
    double oneSessionSeconds = 0;
    double oneSessionCpu = 0;
    long long oneSessionCommands = 0;
    {
        SessionFleet one(1, server->GetPort(), arrived, outgoingCounter);
        if (!one.IsConnected())
        {
            state.SkipWithError("the single session did not connect");
            return;
        }
        klbench::ProcessCost cost;
        cost.Start();
        const auto start = std::chrono::steady_clock::now();
        do
        {
            if (!one.MoveRound())
            {
                state.SkipWithError("the single session's commands did not arrive");
                return;
            }
            oneSessionSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (oneSessionSeconds < kOneSessionTime.count() / 1000.0);
        cost.Stop();
        oneSessionCpu = cost.CpuSeconds();
        oneSessionCommands = one.Sent();
    }

    const long long before = HeapBytesInUse();
    auto fleet =
        std::make_unique<SessionFleet>(sessions, server->GetPort(), arrived, outgoingCounter);
    if (!fleet->IsConnected())
    {
        state.SkipWithError("a connection failed");
        return;
    }
    const long long idle = HeapBytesInUse();
    klbench::ProcessCost cost;
    cost.Start();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (!fleet->MoveRound())
        {
            state.SkipWithError("commands did not arrive within 30 seconds");
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long afterTraffic = HeapBytesInUse();
    const double bytes = static_cast<double>(fleet->Sent()) * klbench::kCarrierPayloadSize;
    const double oneSessionBytes =
        static_cast<double>(oneSessionCommands) * klbench::kCarrierPayloadSize;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["per_session"] = benchmark::Counter(
        bytes / sessions, benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
    const double oneSessionRate = oneSessionBytes / kMiB / oneSessionSeconds;
    state.counters["one_session_MiB_per_s"] = oneSessionRate;
    // The bar: the total rate over the single session's.
    const double rate = seconds > 0 ? bytes / kMiB / seconds : 0;
    state.counters["total_MiB_per_s"] = rate;
    state.counters["ratio"] = oneSessionRate > 0 ? rate / oneSessionRate : 0;
    state.counters["cpu_s_per_GiB"] = bytes != 0 ? cost.CpuSeconds() / (bytes / kGiB) : 0;
    state.counters["one_session_cpu_s_per_GiB"] = oneSessionCpu / (oneSessionBytes / kGiB);
    state.counters["idle_heap_per_session"] =
        benchmark::Counter(static_cast<double>(idle - before) / sessions,
                           benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["heap_per_session_after"] =
        benchmark::Counter(static_cast<double>(afterTraffic - before) / sessions,
                           benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    fleet.reset();
    klasiolib::CAcceptServer::StopAllAcceptServers();
    klasiolib::CAcceptServer::ReleaseAllAcceptServers();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
BENCHMARK(BM_TcpCarrierSessions)
    ->ArgName("sessions")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
