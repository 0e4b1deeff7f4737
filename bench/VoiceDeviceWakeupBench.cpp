// The voice device alone, on the sound server (a private one, null sinks)
// and as the stand-in, side by side in one run: two seconds of blocks of
// 20 ms with handlers that only copy, and what the process spent for them,
// its context switches per block (every wakeup of a thread of the process:
// the device's own, the sound server's client loop, and on the sound server
// a thread that makes the blocks to play as the playback pipeline does) and
// its CPU per second. On the sound server each side apart: the capture alone,
// and what playing its blocks from that thread adds (the way to the
// speakers), also per thread. The pipeline's own hops beyond the device come
// on top.
//
// Both sinks run before the device starts, as a machine's sound card does:
// a null sink that idled starts behind its clock and takes nothing for a
// second or more, so that the playback would fill far beyond its length and
// its drift correction then drop most blocks instead of writing them, which
// is not the way to the speakers being measured. What keeps them running
// records their monitors with a long latency, so that the device's own
// streams set the sinks' latencies.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/ProcessCost.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/audio/pulse/PulseVoiceDevice.h"
#include "platform/audio/pulse/SoundServerChoice.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateSoundServer.h"

namespace
{

constexpr auto kVoiceWakeupRun = std::chrono::seconds(2);
constexpr std::uint32_t kVoiceWakeupBlockFrames = 320;
constexpr auto kVoiceWakeupDecodeTime = std::chrono::microseconds(200);
// Longer than any latency the device asks of a sink or source.
constexpr const char* kVoiceWakeupPacerLatency = "--latency-msec=200";

// A thread that slept and was woken: the voluntary switches of the process
// (the involuntary ones are the scheduler's turns on a busy machine).
long ProcessContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// The voluntary switches of one thread of the process (0 for none).
long ThreadContextSwitches(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    const std::string label = "voluntary_ctxt_switches:";
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, label.size(), label) == 0)
        {
            return std::stol(line.substr(label.size()));
        }
    }
    return 0;
}

// Keeps both sinks of the server running (see the top of the file); empty
// when they did not start.
std::vector<std::unique_ptr<kltest::BackgroundProcess>> KeepTheSinksRunning(
    const kltest::PrivateSoundServer& server)
{
    std::vector<std::unique_ptr<kltest::BackgroundProcess>> recorders;
    for (const char* sink :
         {kltest::PrivateSoundServer::kSpeakerSink, kltest::PrivateSoundServer::kMicrophoneSink})
    {
        recorders.push_back(std::make_unique<kltest::BackgroundProcess>(
            server.ClientCommand("parecord", {"--device", std::string(sink) + ".monitor", "--raw",
                                              kVoiceWakeupPacerLatency, "/dev/null"})));
    }
    // Running or idle with the recorder, not suspended: a sink's line of
    // the short listing ends with its state.
    const bool awake = kltest::WaitUntil(
        [&server]
        {
            std::istringstream listing(server.Control({"list", "short", "sinks"}).output);
            std::size_t sinks = 0;
            std::size_t awakeSinks = 0;
            for (std::string line; std::getline(listing, line);)
            {
                ++sinks;
                const std::string state = line.substr(line.find_last_of('\t') + 1);
                awakeSinks += state == "RUNNING" || state == "IDLE" ? 1 : 0;
            }
            return sinks == 2 && awakeSinks == 2;
        },
        std::chrono::seconds(5));
    if (!awake)
    {
        recorders.clear();
    }
    return recorders;
}

// Where the render handler's blocks come from.
enum class VoiceBlockSource
{
    // None: the capture side alone.
    Nothing,
    // Each block at once, in the handler.
    AtOnce,
    // A thread of its own that each request wakes and that hands its block
    // over through PlaybackReady, as the playback pipeline does.
    OwnThread,
};

// The source on a thread of its own: one block made per request.
class ThreadedVoiceSource
{
public:
    explicit ThreadedVoiceSource(klplatform::VoiceDevice& device)
        : m_device(device), m_thread([this] { Run(); })
    {
    }
    ~ThreadedVoiceSource()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    ThreadedVoiceSource(const ThreadedVoiceSource&) = delete;
    ThreadedVoiceSource& operator=(const ThreadedVoiceSource&) = delete;

    // The thread's id, once it runs (0 before).
    pid_t Thread() const { return m_threadId; }

    // The render handler's part: a request wakes the thread; a call through
    // PlaybackReady takes a block made (without the thread's lock, which it
    // may hold just then).
    void Render(klplatform::VoiceDevice::RenderBlock& block)
    {
        block.frames = 0;
        if (block.request)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_requested;
            }
            m_wake.notify_one();
            return;
        }
        std::uint32_t made = m_made;
        while (made > 0 && !m_made.compare_exchange_weak(made, made - 1))
        {
        }
        if (made > 0)
        {
            block.frames = block.capacityFrames;
            block.silence = true;
        }
    }

private:
    void Run()
    {
        m_threadId = ::gettid();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true)
        {
            m_wake.wait(lock, [this] { return m_ending || m_requested > 0; });
            if (m_ending)
            {
                return;
            }
            const std::uint32_t requested = std::exchange(m_requested, 0);
            lock.unlock();
            Decode();
            m_made += requested;
            m_device.PlaybackReady();
            lock.lock();
        }
    }

    // What the pipeline's decoder spends on a block, on the CPU: the
    // device's loop is done with the cycle by then, as it is for a real
    // decoder, where a source that answers at once would wait for it.
    static void Decode()
    {
        const auto until = std::chrono::steady_clock::now() + kVoiceWakeupDecodeTime;
        while (std::chrono::steady_clock::now() < until)
        {
        }
    }

    klplatform::VoiceDevice& m_device;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::uint32_t m_requested = 0;
    std::atomic<std::uint32_t> m_made{0};
    bool m_ending = false;
    std::atomic<pid_t> m_threadId{0};
    std::thread m_thread;
};

struct VoiceDeviceRun
{
    double blocksPerSecond = 0;
    double wakeupsPerBlock = 0;
    // The thread that calls the handlers, and the source's own.
    double deviceThreadWakeupsPerBlock = 0;
    double sourceThreadWakeupsPerBlock = 0;
    double cpuPerSecond = 0;
};

// Runs the device for a while: blocks a second, context switches per block
// and CPU per second of the process.
VoiceDeviceRun RunVoiceDevice(benchmark::State& state, klplatform::VoiceDevice& device,
                              std::uint32_t output, std::uint32_t input, VoiceBlockSource source)
{
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<pid_t> deviceThread{0};
    std::vector<float> captured(kVoiceWakeupBlockFrames);
    const auto threaded = source == VoiceBlockSource::OwnThread
                              ? std::make_unique<ThreadedVoiceSource>(device)
                              : nullptr;
    VoiceDeviceRun run;
    if (!device.SetBufferFrameSize(input, kVoiceWakeupBlockFrames) ||
        !device.Open(
            output, input,
            [&](klplatform::VoiceDevice::RenderBlock& block)
            {
                if (threaded)
                {
                    threaded->Render(block);
                    return;
                }
                block.frames = source == VoiceBlockSource::AtOnce ? block.capacityFrames : 0;
                block.silence = true;
            },
            [&](std::uint32_t frames)
            {
                deviceThread = ::gettid();
                device.RenderInput(captured.data(), std::min(frames, kVoiceWakeupBlockFrames));
                ++blocks;
            }))
    {
        state.SkipWithError("the device does not open");
        return run;
    }
    if (!device.Start())
    {
        state.SkipWithError("the device does not start");
        device.Close();
        return run;
    }
    // The first blocks settle the streams: not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t first = blocks;
    const pid_t sourceThread = threaded ? threaded->Thread() : 0;
    const long deviceBefore = ThreadContextSwitches(deviceThread);
    const long sourceBefore = sourceThread ? ThreadContextSwitches(sourceThread) : 0;
    klbench::ProcessCost cost;
    const long before = ProcessContextSwitches();
    const auto start = std::chrono::steady_clock::now();
    cost.Start();
    std::this_thread::sleep_for(kVoiceWakeupRun);
    cost.Stop();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The bench's own sleep.
    const auto switches = static_cast<double>(ProcessContextSwitches() - before - 1);
    const auto deviceSwitches =
        static_cast<double>(ThreadContextSwitches(deviceThread) - deviceBefore);
    const auto sourceSwitches =
        sourceThread ? static_cast<double>(ThreadContextSwitches(sourceThread) - sourceBefore)
                     : 0.0;

    const auto counted = static_cast<double>(blocks - first);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    device.Stop();
    device.Close();
    run.blocksPerSecond = counted / seconds;
    run.wakeupsPerBlock = counted > 0 ? switches / counted : 0;
    run.deviceThreadWakeupsPerBlock = counted > 0 ? deviceSwitches / counted : 0;
    run.sourceThreadWakeupsPerBlock = counted > 0 ? sourceSwitches / counted : 0;
    run.cpuPerSecond = 100.0 * cost.CpuSeconds() / seconds;
    return run;
}

void BM_VoiceDeviceStandIn(benchmark::State& state)
{
    // The stand-in opens the stand-in hardware's devices, whatever server
    // the machine has.
    klplatform::ChooseAudioDevices(klplatform::AudioDeviceChoice::StandIns);
    auto device = std::make_shared<klplatform::HeadlessVoiceDevice>();
    for (auto _ : state)
    {
        const auto run = RunVoiceDevice(
            state, *device, klplatform::HeadlessAudioHardware::kSpeakerId,
            klplatform::HeadlessAudioHardware::kMicrophoneId, VoiceBlockSource::AtOnce);
        if (state.error_occurred())
        {
            break;
        }
        state.counters["blocks_per_s"] = run.blocksPerSecond;
        state.counters["wakeups_per_block"] = run.wakeupsPerBlock;
        state.counters["cpu_per_s_pct"] = run.cpuPerSecond;
    }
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
    const auto recorders = KeepTheSinksRunning(server);
    if (recorders.empty())
    {
        state.SkipWithError("the null sinks do not start");
        return;
    }
    auto device = std::make_shared<klplatform::PulseVoiceDevice>(*hardware);
    const auto output = hardware->DefaultDevice(klplatform::AudioDirection::Output);
    const auto input = hardware->DefaultDevice(klplatform::AudioDirection::Input);
    for (auto _ : state)
    {
        // The capture side alone, then both ways with the blocks to play
        // coming from a thread of their own: the difference is the way to
        // the speakers, that thread's wakeups with it.
        const auto capture =
            RunVoiceDevice(state, *device, output, input, VoiceBlockSource::Nothing);
        if (state.error_occurred())
        {
            break;
        }
        const auto both =
            RunVoiceDevice(state, *device, output, input, VoiceBlockSource::OwnThread);
        if (state.error_occurred())
        {
            break;
        }
        state.counters["blocks_per_s"] = both.blocksPerSecond;
        state.counters["capture_wakeups_per_block"] = capture.wakeupsPerBlock;
        state.counters["playback_wakeups_per_block"] =
            both.wakeupsPerBlock - capture.wakeupsPerBlock;
        // Of those: the sound server's client loop (the write of each block,
        // the server's messages about the playback) and the source's thread.
        state.counters["playback_loop_wakeups_per_block"] =
            both.deviceThreadWakeupsPerBlock - capture.deviceThreadWakeupsPerBlock;
        state.counters["playback_source_wakeups_per_block"] = both.sourceThreadWakeupsPerBlock;
        state.counters["cpu_per_s_pct"] = both.cpuPerSecond;
    }
}
BENCHMARK(BM_VoiceDeviceSoundServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
