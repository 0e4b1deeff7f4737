// Data-stream packets of a meeting this machine routes, fanned out by the
// meeting control to 2, 4, 8, 12 and 16 subscribers (the source's check, the
// stream's router, one shared prioritized command per packet, each
// subscriber's participant router queuing and batching it on its strand),
// beside the same packets handed straight to the subscribers' senders, in
// the same run. Time: the fan-out of 2000 packets, from its first packet to
// the last subscriber's delivery, both on the thread that does the work, so
// that the driving thread's hand-over and wake-up, which the scheduler takes
// from a core that may have been idle, are not in it. Counters: packets per
// second both ways and the ratio of the direct rate to the fan-out's (how
// many times a packet costs more through the meeting control), the fan-out's
// rate with those two wake-ups (`woken_pps`), and the CPU time of every
// thread per delivery while the fan-out runs, which a loaded machine
// disturbs less than the wall time. Two ways: the packets fanned
// out from the benchmark's own thread, and from a handler on the I/O
// thread, where the product's sessions take them in from their carriers
// and where the participant routers' strands run too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/CompletionCounter.h"
#include "bench/ProcessCost.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/io/IOStrand.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "transport/base/PostCompletion.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/sessions/IRemoteSender.h"

namespace
{

constexpr int kFanOutBatch = 2000;
constexpr std::uint32_t kFanOutPayload = 1024;
constexpr std::uint32_t kFanOutStream = 1;

// A participant's session that counts the data-stream packets it is given.
class FanOutSender : public klasiolib::IRemoteSender
{
public:
    FanOutSender(std::uint64_t number, klbench::CompletionCounter& counter)
        : m_number(number), m_counter(counter)
    {
    }
    void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t) override
    {
        Count(command);
        klasiolib::PostCompletion(handler, {});
        klasiolib::PostCompletion(ackHandler, {});
    }
    void SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands, Handler handler,
                        Handler ackHandler, std::uint32_t) override
    {
        // One addition for the batch, as the session takes it in one call.
        long long packets = 0;
        for (const klasiolib::SharedCommand& command : commands)
        {
            packets += IsPacket(*command) ? 1 : 0;
        }
        if (packets > 0)
        {
            m_counter.Add(packets);
        }
        klasiolib::PostCompletion(handler, {});
        klasiolib::PostCompletion(ackHandler, {});
    }
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrier) override
    {
        SendCmd(command, std::move(handler), std::move(ackHandler), carrier);
    }
    void EndSession(std::uint32_t) override {}
    std::uint64_t GetObjectNumber() const override { return m_number; }

private:
    static bool IsPacket(const klhelper::CCommand& command)
    {
        return command.GetCommandType() == klhelper::CMD_DATA_STREAM;
    }
    void Count(const klhelper::CCommand& command)
    {
        if (IsPacket(command))
        {
            m_counter.Add();
        }
    }

    const std::uint64_t m_number;
    klbench::CompletionCounter& m_counter;
};

class FanOutMeetingControl : public klasiolib::CMeetingControl
{
public:
    using CMeetingControl::CMeetingControl;
    std::wstring GetConnectionInfo(const std::shared_ptr<klasiolib::IRemoteSender>&) override
    {
        return L"bench";
    }
};

klhelper::CCommand FanOutMeetingCommand(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

void AddFanOutParticipant(klhelper::BCommand& command, std::uint8_t number, std::uint32_t id)
{
    command.AddParam(
        number, klhelper::SerializeParticipantIdentifier(klhelper::ParticipantIdentifier(7, id)));
}

// One packet of the stream: the 12-byte header (its length, flags, packet
// ID, stream ID) and the payload.
klhelper::CCommand FanOutPacket()
{
    std::vector<std::uint8_t> bytes(12 + kFanOutPayload, 0x5A);
    const std::uint8_t header[12] = {12, 0, 0, 0, 1, 0, 0, 0, kFanOutStream, 0, 0, 0};
    std::copy(header, header + 12, bytes.begin());
    return klhelper::CCommand(klhelper::CMD_DATA_STREAM, bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()));
}

// The participant routers log every batch they find empty at their
// strand's turn; the lines would be the run's cost. The level comes back
// for the benchmarks after this one.
struct QuietLog
{
    const int level = klhelper::CLogging::Instance().GetLevel();
    QuietLog() { klhelper::CLogging::Instance().SetLogLevel(klhelper::LogLevelCritical + 1); }
    ~QuietLog() { klhelper::CLogging::Instance().SetLogLevel(level); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

// `onTheIoThread`: the packets are fanned out from a handler on the I/O
// thread, as the product's sessions take them in from their carriers;
// otherwise from the benchmark's own thread.
void RunFanOut(benchmark::State& state, bool onTheIoThread)
{
    const QuietLog quiet;
    const auto subscribers = static_cast<std::uint32_t>(state.range(0));
    klbench::CompletionCounter routed;
    klbench::CompletionCounter direct;
    const auto control = std::make_shared<FanOutMeetingControl>(
        klasiolib::ModeActive, 1, std::make_shared<klasiolib::CDirectStreamWriterFactory>(),
        std::make_shared<klasiolib::CDirectStreamReaderFactory>(),
        std::make_shared<klasiolib::CParticipantRouterFactory>(),
        std::make_shared<klasiolib::CPriorizedCommandFactory>(), 1);
    // Participant 0 is the stream's source; the others take it at once.
    std::vector<std::shared_ptr<FanOutSender>> sessions;
    std::vector<std::shared_ptr<FanOutSender>> directSessions;
    for (std::uint32_t n = 0; n <= subscribers; ++n)
    {
        sessions.push_back(std::make_shared<FanOutSender>(n, routed));
        directSessions.push_back(std::make_shared<FanOutSender>(n, direct));
        klhelper::BCommand join(4, 6, nullptr);
        AddFanOutParticipant(join, 1, n + 1);
        join.AddParamUInt(100, 0);
        join.AddParam(101, L"P" + std::to_wstring(n));
        control->CmdMeetingControl(FanOutMeetingCommand(join), sessions.back(), nullptr, false, {},
                                   {});
    }
    klhelper::BCommand registration(1, 6, nullptr);
    AddFanOutParticipant(registration, 1, 1);
    registration.AddParamUInt(100, 2);
    const std::uint8_t yes = 1;
    registration.AddParam(102, &yes, 1);
    control->CmdMeetingControl(FanOutMeetingCommand(registration), sessions[0], nullptr, false, {},
                               {});
    if (control->FindStream(kFanOutStream) == nullptr ||
        control->FindParticipant(klhelper::ParticipantIdentifier(7, 2))
                ->GetSubscribedStreams()
                .size() != 1)
    {
        state.SkipWithError("the stream or its subscriptions are missing");
        return;
    }
    const klhelper::CCommand packet = FanOutPacket();

    using Clock = std::chrono::steady_clock;
    Clock::duration routedTime{};
    Clock::duration wokenTime{};
    Clock::duration directTime{};
    double routedCpuSeconds = 0;
    long long packets = 0;
    // The batch's first packet, on the thread that fans it out; read after
    // the wait, whose lock the last delivery took after this was written.
    Clock::time_point batchStart{};
    const auto fanOutBatch = [&]
    {
        batchStart = Clock::now();
        for (int i = 0; i < kFanOutBatch; ++i)
        {
            control->CmdDataStream(packet, sessions[0], false, {}, {});
        }
    };
    klhelper::IOStrand sessionStrand;
    for (auto _ : state)
    {
        klbench::ProcessCost routedCost;
        routedCost.Start();
        packets += kFanOutBatch;
        routed.Expect(packets * subscribers);
        const Clock::time_point start = Clock::now();
        if (onTheIoThread)
        {
            sessionStrand.Post(fanOutBatch);
        }
        else
        {
            fanOutBatch();
        }
        if (!routed.WaitFor(packets * subscribers))
        {
            state.SkipWithError("the subscribers did not get every packet");
            return;
        }
        const Clock::time_point middle = Clock::now();
        const Clock::duration fanOut = routed.reached - batchStart;
        routedCost.Stop();
        routedCpuSeconds += routedCost.CpuSeconds();
        for (int i = 0; i < kFanOutBatch; ++i)
        {
            for (std::uint32_t n = 1; n <= subscribers; ++n)
            {
                directSessions[n]->SendCmd(packet, {}, {}, 0);
            }
        }
        const Clock::time_point end = Clock::now();
        routedTime += fanOut;
        wokenTime += middle - start;
        directTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(fanOut).count());
    }
    const auto perSecond = [packets](Clock::duration total)
    { return static_cast<double>(packets) / std::chrono::duration<double>(total).count(); };
    state.counters["fanout_pps"] = perSecond(routedTime);
    state.counters["woken_pps"] = perSecond(wokenTime);
    state.counters["direct_pps"] = perSecond(directTime);
    state.counters["ratio"] = perSecond(directTime) / perSecond(routedTime);
    state.counters["cpu_ns_per_delivery"] =
        routedCpuSeconds * 1e9 / static_cast<double>(std::max(packets, 1LL) * subscribers);
    state.SetItemsProcessed(packets);
    // Leave the meeting before the counters go: the strands may still hold
    // completions.
    control->RecordAllParticipantsLeft(true);
    for (const auto& session : sessions)
    {
        klhelper::BCommand leave(5, 6, nullptr);
        AddFanOutParticipant(leave, 1, static_cast<std::uint32_t>(session->GetObjectNumber()) + 1);
        control->CmdMeetingControl(FanOutMeetingCommand(leave), session, nullptr, false, {}, {});
    }
}

// Both ways' rows: 2 to 16 subscribers, timed by the fan-out alone.
void FanOutRows(benchmark::internal::Benchmark* rows)
{
    rows->Arg(2)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

void BM_MeetingFanOutBesideDirectSends(benchmark::State& state)
{
    RunFanOut(state, false);
}
BENCHMARK(BM_MeetingFanOutBesideDirectSends)->Apply(FanOutRows);

void BM_MeetingFanOutOnTheIoThreadBesideDirectSends(benchmark::State& state)
{
    RunFanOut(state, true);
}
BENCHMARK(BM_MeetingFanOutOnTheIoThreadBesideDirectSends)->Apply(FanOutRows);

}  // namespace
