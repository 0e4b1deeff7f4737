// The voice device alone, on the sound server (a private one, null sinks)
// and as the stand-in, side by side in one run: two seconds of blocks of
// 20 ms with handlers that only copy, and what the process spent for them,
// its context switches per block (every wakeup of a thread of the process:
// the device's own and the sound server's client loop) and its CPU per
// second. The figures are the device layer's share of the voice path's
// wakeups, beside which the pipeline's own come on top.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessCost.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseVoiceDevice.h"
#include "platform/audio/pulse/SoundServerChoice.h"
#include "tests/support/PrivateSoundServer.h"

namespace
{

constexpr auto kVoiceWakeupRun = std::chrono::seconds(2);
constexpr std::uint32_t kVoiceWakeupBlockFrames = 320;

long ProcessContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Runs the device for a while; counters: blocks a second, context switches
// per block, CPU per second of the process.
void RunVoiceDevice(benchmark::State& state, klplatform::VoiceDevice& device, std::uint32_t output,
                    std::uint32_t input)
{
    std::atomic<std::uint64_t> blocks{0};
    std::vector<float> captured(kVoiceWakeupBlockFrames);
    if (!device.SetBufferFrameSize(input, kVoiceWakeupBlockFrames) ||
        !device.Open(
            output, input,
            [](klplatform::VoiceDevice::RenderBlock& block)
            {
                block.frames = block.capacityFrames;
                block.silence = true;
            },
            [&](std::uint32_t frames)
            {
                device.RenderInput(captured.data(), std::min(frames, kVoiceWakeupBlockFrames));
                ++blocks;
            }))
    {
        state.SkipWithError("the device does not open");
        return;
    }
    double switches = 0;
    double cpu = 0;
    double seconds = 0;
    std::uint64_t counted = 0;
    for (auto _ : state)
    {
        if (!device.Start())
        {
            state.SkipWithError("the device does not start");
            return;
        }
        // The first blocks settle the streams: not counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::uint64_t first = blocks;
        klbench::ProcessCost cost;
        const long before = ProcessContextSwitches();
        const auto start = std::chrono::steady_clock::now();
        cost.Start();
        std::this_thread::sleep_for(kVoiceWakeupRun);
        cost.Stop();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The bench's own sleep and wakeup: two switches.
        switches += static_cast<double>(ProcessContextSwitches() - before - 2);
        cpu += cost.CpuSeconds();
        seconds += std::chrono::duration<double>(elapsed).count();
        counted += blocks - first;
        device.Stop();
    }
    device.Close();
    state.counters["blocks_per_s"] = static_cast<double>(counted) / seconds;
    state.counters["wakeups_per_block"] = counted ? switches / static_cast<double>(counted) : 0;
    state.counters["cpu_per_s_pct"] = 100.0 * cpu / seconds;
}

void BM_VoiceDeviceStandIn(benchmark::State& state)
{
    // The stand-in opens the stand-in hardware's devices, whatever server
    // the machine has.
    klplatform::ChooseAudioDevices(klplatform::AudioDeviceChoice::StandIns);
    auto device = std::make_shared<klplatform::HeadlessVoiceDevice>();
    RunVoiceDevice(state, *device, klplatform::HeadlessAudioHardware::kSpeakerId,
                   klplatform::HeadlessAudioHardware::kMicrophoneId);
}
BENCHMARK(BM_VoiceDeviceStandIn)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_VoiceDeviceSoundServer(benchmark::State& state)
{
    kltest::PrivateSoundServer server;
    if (!server.Started())
    {
        state.SkipWithError(("no private sound server: " + server.Error()).c_str());
        return;
    }
    std::string error;
    const auto hardware = klplatform::PulseAudioHardware::Connect(server.Server(), error);
    if (!hardware)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    auto device = std::make_shared<klplatform::PulseVoiceDevice>(*hardware);
    RunVoiceDevice(state, *device, hardware->DefaultDevice(klplatform::AudioDirection::Output),
                   hardware->DefaultDevice(klplatform::AudioDirection::Input));
}
BENCHMARK(BM_VoiceDeviceSoundServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
