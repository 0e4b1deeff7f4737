// Goodput of a session's commands over the UDP carrier beside the TCP
// carrier when the loopback loses 0 %, 2 % and 5 % of its packets and holds
// each packet 10 ms (a 20 ms round trip, so that a loss costs both carriers
// round trips as on a real network), in one run and one private network
// namespace: every packet on the namespace's loopback, data and
// acknowledgements of both carriers alike, passes the loopback shaper (an
// iptables rule queues it there), which drops the chosen share and delays
// the rest. The namespace's loopback gets an Ethernet
// MTU, so that a TCP segment is a packet of about the size of a network's
// and a share of lost packets costs both carriers alike (with the
// loopback's 64 KiB MTU one lost TCP packet would carry 70 datagrams'
// worth). Each carrier moves 15,000 numbered 900-byte meeting-control
// commands (the UDP carrier numbers, acknowledges and resends them); every
// command must arrive once and in order. The receiving session answers each
// batch over the Router carrier with a short command, as a partner's replies
// would: the TCP carrier acknowledges only in the long headers of what it
// sends (or by CMD_ACK after 5 s of silence), and a routing session ends its
// Router carrier once 16 MiB wait for acknowledgement, which moves the
// sessions to the UDP carrier in the middle of a row. Three rounds; the
// medians are reported as bytes per second and as ratios: UDP to TCP at the
// same loss, and each carrier to its own goodput without loss, with the
// shaper's count of packets and drops in each row.
//
// The benchmark runs itself again inside `unshare -rn` (`unshare -n` as
// root) with KL_BENCH_LOSSY_NAMESPACE set and reports the child's figures;
// where no namespace, iptables-legacy or shaper is available it is skipped.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/wire/CommandTypes.h"
#include "settings/classes/AsioSettings.h"
#include "tests/support/transport/StandInCarrier.h"
#include "tests/support/transport/UdpPairFixture.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/CarrierActivators.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"
#include "transport/udp/caches/CUDPSendCache.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace
{
constexpr const char* kNamespaceVariable = "KL_BENCH_LOSSY_NAMESPACE";
constexpr std::uint32_t kCommandSize = 900;
// Commands per row, sent in batches while no more than kMaxOutstanding are
// on their way.
constexpr std::uint32_t kCommands = 15000;
constexpr std::uint32_t kBatch = 250;
constexpr std::uint32_t kMaxOutstanding = 1000;
constexpr int kLossPercents[] = {0, 2, 5};
constexpr int kRounds = 3;
constexpr int kEthernetMtu = 1500;
// Each packet passes the shaper once, so the round trip is twice this.
constexpr int kOneWayDelayMs = 10;
// Packets are held where they arrive from the loopback, not where they leave
// for it: a TCP packet held before the loopback sends it still counts as the
// sender's own queue, which Linux keeps short (its small-queues limit lets
// about a millisecond of data wait there) and from which it resends nothing,
// so a delay there throttles TCP as no network would (0.5 MB/s through the
// 20 ms loopback for a plain socket pair, 27 MB/s when held on arrival). A
// packet the loopback has sent belongs to no socket any more.
constexpr const char* kShapedHook =
    "PREROUTING -t raw -i lo -j NFQUEUE --queue-num 0 --queue-bypass";

using Clock = std::chrono::steady_clock;

template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!predicate())
    {
        if (Clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string ShaperPath()
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    // build/<dir>/bench/kl_bench → build/<dir>/tests/kl_loopback_shaper
    const auto slash = path.rfind("/bench/");
    return slash == std::string::npos ? std::string()
                                      : path.substr(0, slash) + "/tests/kl_loopback_shaper";
}

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The shaper at a loss rate with the rule that feeds it, for as long as it
// lives.
class Shaper
{
public:
    explicit Shaper(int lossPercent)
    {
        int ready[2];
        if (pipe(ready) != 0)
        {
            return;
        }
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(ready[1], STDOUT_FILENO);
            close(ready[0]);
            const std::string path = ShaperPath();
            const std::string loss = std::to_string(lossPercent);
            const std::string delay = std::to_string(kOneWayDelayMs);
            execl(path.c_str(), path.c_str(), loss.c_str(), delay.c_str(), "0",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        m_output = ready[0];
        char line[64] = {};
        const ssize_t got = read(m_output, line, sizeof(line) - 1);
        m_ok = got > 0 && std::strncmp(line, "ready", 5) == 0 &&
               Run(std::string("iptables-legacy -A ") + kShapedHook);
    }
    ~Shaper() { Stop(); }

    // Ends the shaping; its final line ("shaped packets=N dropped=D ...").
    std::string Stop()
    {
        if (m_pid <= 0)
        {
            return m_report;
        }
        Run(std::string("iptables-legacy -D ") + kShapedHook);
        kill(m_pid, SIGTERM);
        char text[256] = {};
        std::size_t used = 0;
        ssize_t got = 0;
        while (used + 1 < sizeof(text) &&
               (got = read(m_output, text + used, sizeof(text) - 1 - used)) > 0)
        {
            used += static_cast<std::size_t>(got);
        }
        close(m_output);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_report.assign(text, used);
        const auto start = m_report.find("shaped");
        m_report = start == std::string::npos ? std::string() : m_report.substr(start);
        while (!m_report.empty() && m_report.back() == '\n')
        {
            m_report.pop_back();
        }
        return m_report;
    }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;
    bool IsOk() const { return m_ok; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ok = false;
    std::string m_report;
};

// Two sessions over TCP on 127.0.0.1, each with a UDP carrier over a
// numbered UDP connection pair, switched as asked.
struct SessionPair
{
    SessionPair()
    {
        server = klasiolib::CAcceptServer::CreateAcceptServer(
            "127.0.0.1", 0, klasiolib::IConnection::PortIndexTcp,
            kltest::SwitchingFactories(serverRecord));
        client = klasiolib::IConnection::CreateConnection(
            klasiolib::IConnection::PortIndexTcp,
            static_cast<int>(klasiolib::SessionType::SessionType_RoutingSession),
            kltest::SwitchingFactories(clientRecord));
        std::atomic<int> result{0};
        client->Connect(
            "127.0.0.1", server->GetPort(), std::nullopt,
            [&result](klasiolib::ConnectResult r) { result = static_cast<int>(r); }, 5);
        if (!WaitUntil([&] { return result != 0; }, std::chrono::seconds(10)) ||
            result != static_cast<int>(klasiolib::ConnectResult::Connected))
        {
            return;
        }
        clientSession = client->GetRemoteSession();
        client->GetCarrier()->StartReading();
        WaitUntil([&] { return (serverSession = AcceptedPeer()) != nullptr; },
                  std::chrono::seconds(10));
        if (serverSession)
        {
            AddUdpCarrier(clientSession, udp.first);
            AddUdpCarrier(serverSession, udp.second);
        }
    }

    std::shared_ptr<klasiolib::RemoteSession> AcceptedPeer() const
    {
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            const auto carrier = session->GetCarrier(klasiolib::CarrierType_Router);
            const auto connection =
                carrier ? carrier->GetConnections()->GetFirstConnection() : nullptr;
            if (session->GetDirection() == klasiolib::SessionDirection::Dir_Incoming &&
                connection && connection->GetRemotePort() == client->GetLocalPort())
            {
                return session;
            }
        }
        return nullptr;
    }

    static void AddUdpCarrier(const std::shared_ptr<klasiolib::RemoteSession>& session,
                              const std::shared_ptr<klasiolib::CUdpConnection>& connection)
    {
        auto carrier = klasiolib::CarrierFactory::CreateCarrier(
            connection, session, 8192, klasiolib::CarrierType_UdpToPartner, false);
        std::atomic<bool> added{false};
        session->GetStrand().Post(
            [&]
            {
                session->AddRequestedCarrier(klasiolib::CarrierType_UdpToPartner, carrier,
                                             klasiolib::NoOpCarrierActivator());
                added = true;
            });
        WaitUntil([&] { return added.load(); }, std::chrono::seconds(5));
    }

    bool SwitchTo(std::uint32_t type)
    {
        if (clientSession->GetCurrentCarrierType() == type &&
            serverSession->GetCurrentCarrierType() == type)
        {
            return true;
        }
        std::atomic<int> outcome{0};
        clientSession->GetCarrierContainer().StartCarrierSwitch(
            type, [&outcome](bool ok) { outcome = ok ? 1 : 2; });
        return WaitUntil([&] { return outcome != 0; }, std::chrono::seconds(20)) && outcome == 1 &&
               WaitUntil([&] { return serverSession->GetCurrentCarrierType() == type; },
                         std::chrono::seconds(20));
    }

    // Bytes per second of kCommands commands over the current carrier, or -1 when they did not all
    // arrive once and in order.
    double Goodput(std::uint32_t type, std::uint32_t& firstIndex)
    {
        const std::vector<std::uint8_t> filler(kCommandSize, 0x5A);
        const std::size_t before = serverRecord->Count();
        std::uint32_t sent = 0;
        const auto start = Clock::now();
        while (sent < kCommands)
        {
            if (!WaitUntil(
                    [&]
                    { return before + sent - serverRecord->Count() + kBatch <= kMaxOutstanding; },
                    std::chrono::seconds(120)))
            {
                return -1;
            }
            if (type == klasiolib::CarrierType_Router)
            {
                // Its header acknowledges everything received so far.
                const std::uint32_t reply = 0;
                serverSession->SendCmd(
                    klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, &reply, sizeof(reply)),
                    nullptr, nullptr, klasiolib::CarrierType_Router);
            }
            for (std::uint32_t i = 0; i < kBatch; ++i, ++sent)
            {
                std::vector<std::uint8_t> payload = filler;
                const std::uint32_t index = firstIndex + sent;
                std::memcpy(payload.data(), &index, sizeof(index));
                clientSession->SendCmd(
                    klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, payload.data(), kCommandSize),
                    nullptr, nullptr, klasiolib::CarrierSelector_CurrentCarrier);
            }
        }
        const bool all = WaitUntil([&] { return serverRecord->Count() >= before + sent; },
                                   std::chrono::seconds(120));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto arrivals = serverRecord->Arrivals();
        bool inOrder = all && arrivals.size() == before + sent;
        for (std::uint32_t i = 0; inOrder && i < sent; ++i)
        {
            inOrder = arrivals[before + i].index == firstIndex + i &&
                      arrivals[before + i].carrierType == type;
        }
        if (!inOrder)
        {
            std::size_t i = 0;
            while (before + i < arrivals.size() && i < sent &&
                   arrivals[before + i].index == firstIndex + i)
            {
                ++i;
            }
            std::printf("current %u/%u; sent %u, arrived %zu, first out of place at %zu:",
                        clientSession->GetCurrentCarrierType(),
                        serverSession->GetCurrentCarrierType(), sent, arrivals.size() - before, i);
            for (std::size_t k = i > 3 ? i - 3 : 0; k < i + 6 && before + k < arrivals.size(); ++k)
            {
                std::printf(" %u/%u", arrivals[before + k].index - firstIndex,
                            static_cast<unsigned>(arrivals[before + k].carrierType));
            }
            std::printf("\n");
        }
        firstIndex += sent;
        return inOrder ? sent * static_cast<double>(kCommandSize) / seconds : -1;
    }

    std::shared_ptr<kltest::SwitchRecord> serverRecord = std::make_shared<kltest::SwitchRecord>();
    std::shared_ptr<kltest::SwitchRecord> clientRecord = std::make_shared<kltest::SwitchRecord>();
    std::shared_ptr<klasiolib::CAcceptServer> server;
    std::shared_ptr<klasiolib::IConnection> client;
    std::shared_ptr<klasiolib::RemoteSession> clientSession;
    std::shared_ptr<klasiolib::RemoteSession> serverSession;
    kltest::UdpLoopbackPair udp{true};
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void MeasureInNamespace(benchmark::State& state)
{
    if (!Run("ip link set lo mtu " + std::to_string(kEthernetMtu)) || !Run("ip link set lo up"))
    {
        state.SkipWithError("the namespace's loopback cannot be brought up");
        return;
    }
    char home[] = "/tmp/kl_bench_udp_loss_XXXXXX";
    setenv("KL_HOME", mkdtemp(home), 1);
    klasiolib::SetTransportSettings(std::make_shared<klasiolib::AsioSettings>());
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());
    std::vector<double> tcp[3];
    std::vector<double> udp[3];
    std::string shaped[3][2];
    for (auto _ : state)
    {
        SessionPair pair;
        if (!pair.serverSession)
        {
            state.SkipWithError("the sessions did not connect");
            return;
        }
        std::uint32_t index = 1;
        for (int round = 0; round < kRounds; ++round)
        {
            for (int step = 0; step < 3; ++step)
            {
                double figure[2] = {};
                for (int row = 0; row < 2; ++row)
                {
                    const std::uint32_t type = row == 0 ? klasiolib::CarrierType_Router
                                                        : klasiolib::CarrierType_UdpToPartner;
                    if (!pair.SwitchTo(type))
                    {
                        state.SkipWithError("a carrier switch failed");
                        return;
                    }
                    Shaper shaper(kLossPercents[step]);
                    if (!shaper.IsOk())
                    {
                        state.SkipWithError("no loopback shaper (iptables-legacy, NFQUEUE)");
                        return;
                    }
                    figure[row] = pair.Goodput(type, index);
                    shaped[step][row] = shaper.Stop();
                    std::printf("round %d  %d%%  %s  %10.0f B/s  %s\n", round + 1,
                                kLossPercents[step], row == 0 ? "tcp" : "udp", figure[row],
                                shaped[step][row].c_str());
                    std::fflush(stdout);
                    if (figure[row] < 0)
                    {
                        state.SkipWithError("a command was lost, repeated or out of order");
                        return;
                    }
                }
                tcp[step].push_back(figure[0]);
                udp[step].push_back(figure[1]);
            }
        }
        pair.SwitchTo(klasiolib::CarrierType_Router);
        pair.clientSession->EndSession(1);
        klasiolib::CAcceptServer::StopAllAcceptServers();
        klasiolib::CAcceptServer::ReleaseAllAcceptServers();
    }
    // The sessions end on the I/O worker; the process must not exit before.
    WaitUntil([] { return klasiolib::RemoteSessionManager::GetAllRemoteSessions().empty(); },
              std::chrono::seconds(30));
    double tcpMedian[3] = {};
    double udpMedian[3] = {};
    for (int step = 0; step < 3; ++step)
    {
        tcpMedian[step] = Median(tcp[step]);
        udpMedian[step] = Median(udp[step]);
    }
    for (int step = 0; step < 3; ++step)
    {
        const std::string loss = std::to_string(kLossPercents[step]);
        state.counters["tcp_" + loss + "_Bps"] = tcpMedian[step];
        state.counters["udp_" + loss + "_Bps"] = udpMedian[step];
        state.counters["udp_to_tcp_" + loss] = udpMedian[step] / tcpMedian[step];
        state.counters["tcp_kept_" + loss] = tcpMedian[step] / tcpMedian[0];
        state.counters["udp_kept_" + loss] = udpMedian[step] / udpMedian[0];
    }
    // The UDP carrier sends no more while 40,960 bytes of datagrams wait for
    // acknowledgement: at most that much per round trip, whatever the loss.
    const double udpCeiling =
        static_cast<double>(klasiolib::CUDPSendCache::kSendCacheLimit) / (2e-3 * kOneWayDelayMs);
    state.counters["udp_window_per_round_trip_Bps"] = udpCeiling;
    std::printf("medians of %d rounds; %d ms round trip; the UDP window allows %.0f B/s\n", kRounds,
                2 * kOneWayDelayMs, udpCeiling);
    std::printf("loss  tcp B/s     udp B/s     udp/tcp  tcp kept  udp kept\n");
    for (int step = 0; step < 3; ++step)
    {
        std::printf("%3d%%  %10.0f  %10.0f  %7.3f  %8.3f  %8.3f\n", kLossPercents[step],
                    tcpMedian[step], udpMedian[step], udpMedian[step] / tcpMedian[step],
                    tcpMedian[step] / tcpMedian[0], udpMedian[step] / udpMedian[0]);
    }
    std::printf("spread of the rounds (lowest … highest)\n");
    for (int step = 0; step < 3; ++step)
    {
        const auto [tcpLow, tcpHigh] = std::minmax_element(tcp[step].begin(), tcp[step].end());
        const auto [udpLow, udpHigh] = std::minmax_element(udp[step].begin(), udp[step].end());
        std::printf("%3d%%  tcp %10.0f … %10.0f  udp %10.0f … %10.0f\n", kLossPercents[step],
                    *tcpLow, *tcpHigh, *udpLow, *udpHigh);
    }
    std::fflush(stdout);
}

void BM_CarrierGoodputUnderLoss(benchmark::State& state)
{
    if (getenv(kNamespaceVariable) != nullptr)
    {
        MeasureInNamespace(state);
        return;
    }
    // Run again in a private network namespace, where the loopback may be
    // shaped; the child prints its own report.
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char path[4096] = {};
    const ssize_t length = readlink(self.c_str(), path, sizeof(path) - 1);
    const std::string options = geteuid() == 0 ? "-n" : "-rn";
    const std::string command = std::string(kNamespaceVariable) + "=1 unshare " + options + " '" +
                                std::string(path, length > 0 ? length : 0) +
                                "' --benchmark_filter=BM_CarrierGoodputUnderLoss";
    const int status = std::system(command.c_str());
    for (auto _ : state)
    {
    }
    state.SkipWithError(status == 0 ? "measured in a private network namespace (figures above)"
                                    : "the run in a private network namespace failed");
}
BENCHMARK(BM_CarrierGoodputUnderLoss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
