// One 20-ms mixing period (320 samples at 16 kHz per participant) through
// the receive pipeline's mixer, for 1 to 16 speaking participants; beside it
// a plain saturating add loop over the same samples into one buffer, and a
// memcpy of one output frame, in the same run. The per-participant counter
// is the CPU time per participant and period.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/FusionData.h"
#include "media/voip/processors/AudioMixerProcessor.h"

namespace
{

constexpr std::int32_t kMixRate = 16000;
constexpr std::int32_t kMixFrame = 320;

// Participant p speaks a tone of its own at a third of full scale, so that
// larger groups saturate now and then.
std::vector<std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16>> MixInputs(int participants)
{
    std::vector<std::shared_ptr<klmultimedia::AudioFrameMonoPCMInt16>> frames;
    for (int p = 0; p < participants; ++p)
    {
        auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(kMixRate, kMixFrame);
        const double hz = 220.0 + 110.0 * p;
        for (std::int32_t i = 0; i < kMixFrame; ++i)
            frame->GetSamples()[i] =
                static_cast<std::int16_t>(11000.0 * std::sin(2 * M_PI * hz * i / kMixRate));
        frames.push_back(std::move(frame));
    }
    return frames;
}

void CountPerParticipant(benchmark::State& state, int participants)
{
    // A rate counter over the participants, inverted: seconds per
    // participant, which the report shows with its prefix (ns).
    state.counters["per_participant"] =
        benchmark::Counter(double(state.iterations()) * participants,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixerOnePeriod(benchmark::State& state)
{
    const int participants = static_cast<int>(state.range(0));
    const auto frames = MixInputs(participants);
    auto bundle = std::make_shared<MultimediaPipeline::FusionData>();
    for (const auto& frame : frames)
        bundle->GetItems().push_back(frame);
    klmultimedia::AudioMixerProcessor mixer;
    const MultimediaPipeline::DataPtr unit = bundle;
    for (auto _ : state)
        benchmark::DoNotOptimize(mixer.Process(unit));
    CountPerParticipant(state, participants);
}
BENCHMARK(BM_MixerOnePeriod)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

void BM_PlainSaturatingAdd(benchmark::State& state)
{
    const int participants = static_cast<int>(state.range(0));
    const auto frames = MixInputs(participants);
    std::vector<std::int16_t> out(kMixFrame);
    for (auto _ : state)
    {
        std::memcpy(out.data(), frames[0]->GetSamples(), sizeof(std::int16_t) * kMixFrame);
        for (int p = 1; p < participants; ++p)
        {
            const std::int16_t* in = frames[static_cast<std::size_t>(p)]->GetSamples();
            for (std::int32_t i = 0; i < kMixFrame; ++i)
                out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                    std::clamp<std::int32_t>(std::int32_t{out[static_cast<std::size_t>(i)]} + in[i],
                                             std::numeric_limits<std::int16_t>::min(),
                                             std::numeric_limits<std::int16_t>::max()));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    CountPerParticipant(state, participants);
}
BENCHMARK(BM_PlainSaturatingAdd)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

// The floor of any mixer: one output frame's bytes copied once per period.
void BM_MemcpyOutputFrame(benchmark::State& state)
{
    std::vector<std::int16_t> from(kMixFrame, 1000);
    std::vector<std::int16_t> to(kMixFrame);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), sizeof(std::int16_t) * kMixFrame);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    CountPerParticipant(state, 1);
}
BENCHMARK(BM_MemcpyOutputFrame);

}  // namespace
