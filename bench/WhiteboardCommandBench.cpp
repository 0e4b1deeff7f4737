// One segment of a pen stroke as the whiteboard sends and receives it: the
// draw command serialised into its type-60 command and that command's wire
// form, then the wire form parsed and read back into a draw command; beside
// the same command built with BCommand's own setters, written, parsed and
// read with its getters alone, in the same run.
//
// Time: a batch of the draw command's round trips. Counters: the round trips of both
// sides in nanoseconds, their ratio (draw command / BCommand alone) and the
// process's CPU time of all threads per round-trip pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ProcessCost.h"
#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"

namespace
{

const klhelper::ParticipantIdentifier kStrokeTarget(0x0102030405060708);
constexpr int kStrokeBatch = 256;

// The draw command's side: the segment from the previous mouse point.
std::int64_t StrokeByDrawCommand(std::int32_t step)
{
    const klgui::CDrawLineCommand segment(1, CPoint(step, step + 1), CPoint(step + 3, step + 5), 5,
                                          1);
    const klhelper::ByteArrayTuple wire = segment.Serialize(kStrokeTarget)->Serialize();
    const klhelper::BCommand received = klhelper::BCommand::FromBuffer(wire);
    const auto parsed = klgui::ParseWhiteboardDrawCommand(received);
    const auto* line = static_cast<const klgui::CDrawLineCommand*>(parsed.get());
    return line->GetEndPoint().x + line->GetEndPoint().y + line->GetColour();
}

// The same command with BCommand alone.
std::int64_t StrokeByBCommand(std::int32_t step)
{
    klhelper::BCommand command(60, kStrokeTarget);
    command.AddParamUInt(1, 1);
    command.AddParamUInt(2, 1);
    const std::int32_t xs[2] = {step, step + 3};
    const std::int32_t ys[2] = {step + 1, step + 5};
    command.SetParamVector(3, xs, klhelper::SerializeInteger);
    command.SetParamVector(4, ys, klhelper::SerializeInteger);
    command.AddParamUInt(5, 1);
    command.AddParamUInt(8, 1);
    command.AddParamUInt(9, 5);
    const klhelper::ByteArrayTuple wire = command.Serialize();
    const klhelper::BCommand received = klhelper::BCommand::FromBuffer(wire);
    if (received.GetParamUInt(1).second != 1 || received.GetParamInt(2).second != 1)
    {
        return -1;
    }
    const auto x = received.GetParamVector(3, klhelper::DeserializeInteger).second;
    const auto y = received.GetParamVector(4, klhelper::DeserializeInteger).second;
    const std::int32_t phase = received.GetParamInt(5).second;
    const std::int32_t thickness = received.GetParamInt(8).second;
    const std::int32_t colour = received.GetParamInt(9).second;
    benchmark::DoNotOptimize(phase + thickness);
    return x.size() == 2 && y.size() == 2 ? x[1] + y[1] + colour : -1;
}

bool StrokeFormsAgree()
{
    const klhelper::ByteArrayTuple ours =
        klgui::CDrawLineCommand(1, CPoint(7, 8), CPoint(10, 12), 5, 1)
            .Serialize(kStrokeTarget)
            ->Serialize();
    klhelper::BCommand alone(60, kStrokeTarget);
    alone.AddParamUInt(1, 1);
    alone.AddParamUInt(2, 1);
    const std::int32_t xs[2] = {7, 10};
    const std::int32_t ys[2] = {8, 12};
    alone.SetParamVector(3, xs, klhelper::SerializeInteger);
    alone.SetParamVector(4, ys, klhelper::SerializeInteger);
    alone.AddParamUInt(5, 1);
    alone.AddParamUInt(8, 1);
    alone.AddParamUInt(9, 5);
    const klhelper::ByteArrayTuple theirs = alone.Serialize();
    return ours.Length() == theirs.Length() &&
           std::memcmp(ours.Data(), theirs.Data(), ours.Length()) == 0 &&
           StrokeByDrawCommand(7) == StrokeByBCommand(7);
}

void BM_WhiteboardStrokeBesideBCommand(benchmark::State& state)
{
    if (!StrokeFormsAgree())
    {
        state.SkipWithError("the draw command's wire form differs from BCommand's");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration aloneTime{};
    std::int64_t roundTrips = 0;
    std::int64_t sum = 0;
    klbench::ProcessCost cost;
    cost.Start();
    for (auto _ : state)
    {
        // Alternate the order, so that neither side always runs on the
        // other's warm caches.
        const bool oursFirst = (roundTrips / kStrokeBatch) % 2 == 0;
        Clock::duration first{};
        Clock::duration second{};
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool ours = (pass == 0) == oursFirst;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < kStrokeBatch; ++i)
            {
                sum += ours ? StrokeByDrawCommand(i) : StrokeByBCommand(i);
            }
            (pass == 0 ? first : second) += Clock::now() - start;
        }
        const Clock::duration oursNow = oursFirst ? first : second;
        oursTime += oursNow;
        aloneTime += oursFirst ? second : first;
        roundTrips += kStrokeBatch;
        state.SetIterationTime(std::chrono::duration<double>(oursNow).count());
    }
    cost.Stop();
    benchmark::DoNotOptimize(sum);
    const auto perRoundTripNs = [roundTrips](Clock::duration total)
    { return std::chrono::duration<double, std::nano>(total).count() / roundTrips; };
    state.counters["command_ns"] = perRoundTripNs(oursTime);
    state.counters["bcommand_ns"] = perRoundTripNs(aloneTime);
    state.counters["ratio"] = perRoundTripNs(oursTime) / perRoundTripNs(aloneTime);
    state.counters["cpu_ns_per_pair"] = cost.CpuSeconds() * 1e9 / roundTrips;
    state.SetItemsProcessed(roundTrips);
    state.SetLabel("time per batch of 256 round trips");
}
BENCHMARK(BM_WhiteboardStrokeBesideBCommand)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
