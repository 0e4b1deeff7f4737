// Voice frames of 20 ms at 16 kHz (320 mono samples, the meeting sender's
// frames) through the Opus codec class, beside libopus's opus_encode and
// opus_decode called alone with the same settings, in the same benchmark:
// encoding, decoding, and encoding as the voice sender's encoding pipeline
// does it (a synchronous pipe running the encoding stage in a delegating
// filter). The two sides alternate frame by frame, so that both see the same
// machine (which goes first alternates); each benchmark prints the per-frame times, the ratio ours
// / libopus and the process CPU time per frame of the whole run.
#include <benchmark/benchmark.h>

#include <opus.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/ProcessCost.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/voip/codecs/AudioEncoderProcessor.h"
#include "media/voip/codecs/CAudioCodecOpus.h"

namespace
{

constexpr int kRate = 16000;
constexpr int kFrame = 320;
constexpr int kFrames = 50;  // one second of voice, encoded over and over
constexpr int kBitrate = 30000;
constexpr int kExpectedLoss = 20;  // what the voice sender tells its encoder
constexpr int kPacketRoom = 1500;

using Clock = std::chrono::steady_clock;

void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// A voice-like test signal: a 220-Hz tone with two overtones and a slow swell.
std::vector<std::int16_t> VoiceSignal()
{
    std::vector<std::int16_t> samples(kFrame * kFrames);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
        samples[i] = static_cast<std::int16_t>(swell * (6000 * std::sin(2 * M_PI * 220 * t) +
                                                        3000 * std::sin(2 * M_PI * 440 * t) +
                                                        1500 * std::sin(2 * M_PI * 660 * t)));
    }
    return samples;
}

klmultimedia::OpusInitData VoiceSettings()
{
    klmultimedia::OpusInitData settings;
    settings.frameSize = kFrame;
    settings.sampleRate = kRate;
    settings.channels = 1;
    settings.bitrate = kBitrate;
    settings.framesPerPacket = 1;
    settings.application = klmultimedia::OpusInitData::ApplicationVoice;
    settings.inbandFec = true;
    return settings;
}

// libopus configured as the codec class configures it.
struct LibopusEncoder
{
    LibopusEncoder()
    {
        int error = OPUS_OK;
        encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
        Require(error == OPUS_OK, "opus_encoder_create");
        opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kBitrate));
        opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
        opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(kExpectedLoss));
    }
    ~LibopusEncoder() { opus_encoder_destroy(encoder); }
    LibopusEncoder(const LibopusEncoder&) = delete;
    LibopusEncoder& operator=(const LibopusEncoder&) = delete;

    OpusEncoder* encoder = nullptr;
};

struct LibopusDecoder
{
    LibopusDecoder()
    {
        int error = OPUS_OK;
        decoder = opus_decoder_create(kRate, 1, &error);
        Require(error == OPUS_OK, "opus_decoder_create");
    }
    ~LibopusDecoder() { opus_decoder_destroy(decoder); }
    LibopusDecoder(const LibopusDecoder&) = delete;
    LibopusDecoder& operator=(const LibopusDecoder&) = delete;

    OpusDecoder* decoder = nullptr;
};

std::unique_ptr<klmultimedia::CAudioCodecOpus> OurEncoder()
{
    auto encoder = std::make_unique<klmultimedia::CAudioCodecOpus>(VoiceSettings(), nullptr);
    encoder->SetExpectedPacketLoss(kExpectedLoss);
    Require(encoder->GetActivity() == 1, "our encoder");
    return encoder;
}

// Times one call of each side; which goes first alternates with the frame,
// so that neither always meets the caches the other left.
template <typename Ours, typename Theirs>
std::pair<Clock::duration, Clock::duration> TimeBoth(bool oursFirst, Ours&& ours, Theirs&& theirs)
{
    const auto timed = [](auto&& call)
    {
        const Clock::time_point start = Clock::now();
        call();
        return Clock::now() - start;
    };
    if (oursFirst)
    {
        const Clock::duration first = timed(ours);
        return {first, timed(theirs)};
    }
    const Clock::duration first = timed(theirs);
    return {timed(ours), first};
}

// The per-frame times of both sides, the ratio and the CPU time.
class SideBySide
{
public:
    void Start() { m_cost.Start(); }
    void Add(Clock::duration ours, Clock::duration theirs)
    {
        m_ours += ours;
        m_theirs += theirs;
        ++m_frames;
    }
    void Report(benchmark::State& state)
    {
        m_cost.Stop();
        const auto perFrameUs = [this](Clock::duration total)
        { return std::chrono::duration<double, std::micro>(total).count() / m_frames; };
        state.counters["ours_us"] = perFrameUs(m_ours);
        state.counters["libopus_us"] = perFrameUs(m_theirs);
        state.counters["ratio"] = perFrameUs(m_ours) / perFrameUs(m_theirs);
        // Both sides together, per frame pair.
        state.counters["cpu_us"] = m_cost.CpuSeconds() * 1e6 / m_frames;
        state.SetItemsProcessed(m_frames);
    }

private:
    klbench::ProcessCost m_cost;
    Clock::duration m_ours{};
    Clock::duration m_theirs{};
    std::int64_t m_frames = 0;
};

// Time: our codec's encoding of one frame.
void BM_OpusEncodeBesideLibopus(benchmark::State& state)
{
    const auto signal = VoiceSignal();
    const auto ours = OurEncoder();
    LibopusEncoder theirs;
    std::vector<std::uint8_t> packet(kPacketRoom);
    SideBySide times;
    times.Start();
    int frame = 0;
    for (auto _ : state)
    {
        const std::int16_t* pcm = signal.data() + frame * kFrame;
        int ourLength = 0;
        int theirLength = 0;
        const auto [ourTime, theirTime] = TimeBoth(
            frame % 2 == 0,
            [&]
            {
                ourLength = ours->Process(pcm, packet.data(), kFrame * 2,
                                          static_cast<int>(packet.size()), false);
            },
            [&] { theirLength = opus_encode(theirs.encoder, pcm, kFrame, packet.data(), kFrame); });
        benchmark::DoNotOptimize(packet.data());
        if (ourLength <= 0 || theirLength <= 0)
        {
            state.SkipWithError("encoding failed");
            return;
        }
        times.Add(ourTime, theirTime);
        state.SetIterationTime(std::chrono::duration<double>(ourTime).count());
        frame = (frame + 1) % kFrames;
    }
    times.Report(state);
}
BENCHMARK(BM_OpusEncodeBesideLibopus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Time: our codec's decoding of one packet.
void BM_OpusDecodeBesideLibopus(benchmark::State& state)
{
    const auto signal = VoiceSignal();
    const auto encoder = OurEncoder();
    std::vector<std::vector<std::uint8_t>> packets;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        std::vector<std::uint8_t> packet(kPacketRoom);
        const int length = encoder->Process(signal.data() + frame * kFrame, packet.data(),
                                            kFrame * 2, kPacketRoom, false);
        Require(length > 0, "encoding");
        packet.resize(static_cast<std::size_t>(length));
        packets.push_back(packet);
    }
    klhelper::BCommand command(84);
    command.AddParamUInt(1, klmultimedia::IAudioCodec::kCodecTypeOpus);
    command.AddParamUInt(2, kFrame);
    command.AddParamUInt(3, 1);
    command.AddParamUInt(4, kRate);
    command.AddParamUInt(5, 1);
    klmultimedia::CAudioCodecOpus ours(command);
    LibopusDecoder theirs;
    std::vector<std::int16_t> pcm(kFrame);
    SideBySide times;
    times.Start();
    int frame = 0;
    for (auto _ : state)
    {
        const auto& packet = packets[static_cast<std::size_t>(frame)];
        const int length = static_cast<int>(packet.size());
        int ourResult = 0;
        int theirResult = 0;
        const auto [ourTime, theirTime] = TimeBoth(
            frame % 2 == 0,
            [&] { ourResult = ours.Process(packet.data(), pcm.data(), length, kFrame * 2, false); },
            [&] {
                theirResult =
                    opus_decode(theirs.decoder, packet.data(), length, pcm.data(), kFrame, 0);
            });
        benchmark::DoNotOptimize(pcm.data());
        if (ourResult != 1 || theirResult != kFrame)
        {
            state.SkipWithError("decoding failed");
            return;
        }
        times.Add(ourTime, theirTime);
        state.SetIterationTime(std::chrono::duration<double>(ourTime).count());
        frame = (frame + 1) % kFrames;
    }
    times.Report(state);
}
BENCHMARK(BM_OpusDecodeBesideLibopus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Time: one mono frame pushed into the encoding pipeline until its encoded
// frame reached the end (a unit per frame, as capture makes them; the
// stage's output buffer and encoded frame included).
void BM_OpusEncoderPipelineBesideLibopus(benchmark::State& state)
{
    const auto signal = VoiceSignal();
    std::vector<MultimediaPipeline::DataPtr> frames;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        auto unit = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(kRate, kFrame);
        std::copy_n(signal.data() + frame * kFrame, kFrame, unit->GetSamples());
        unit->SetContentState(1);
        frames.push_back(unit);
    }
    std::shared_ptr<klmultimedia::IAudioCodec> codec = OurEncoder();
    auto filter = std::make_shared<MultimediaPipeline::DelegatingFilter>(
        std::make_shared<klmultimedia::AudioEncoderProcessor>(codec));
    std::int64_t encoded = 0;
    filter->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
        [&encoded](const MultimediaPipeline::DataPtr& unit)
        {
            benchmark::DoNotOptimize(unit.get());
            ++encoded;
        }));
    const auto pipe = MultimediaPipeline::SynchronousPipe::Create();
    pipe->SetFilter(filter);
    const auto input = pipe->GetInputPort();

    LibopusEncoder theirs;
    std::vector<std::uint8_t> packet(kPacketRoom);
    SideBySide times;
    times.Start();
    int frame = 0;
    for (auto _ : state)
    {
        int theirLength = 0;
        const auto [ourTime, theirTime] = TimeBoth(
            frame % 2 == 0, [&] { input->Push(frames[static_cast<std::size_t>(frame)]); },
            [&]
            {
                theirLength = opus_encode(theirs.encoder, signal.data() + frame * kFrame, kFrame,
                                          packet.data(), kFrame);
            });
        benchmark::DoNotOptimize(packet.data());
        if (theirLength <= 0)
        {
            state.SkipWithError("encoding failed");
            return;
        }
        times.Add(ourTime, theirTime);
        state.SetIterationTime(std::chrono::duration<double>(ourTime).count());
        frame = (frame + 1) % kFrames;
    }
    if (encoded != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("the pipeline lost frames");
    times.Report(state);
}
BENCHMARK(BM_OpusEncoderPipelineBesideLibopus)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
