// A Wayland desktop's frames on their way from the PipeWire buffer to the
// screen-update sender's encoder, beside the X display's capture
// (DisplayCaptureBench.cpp) on the same 1920 x 1080 picture, on a headless
// compositor's session bus (bench/under_wayland.py, as scripts/bench.sh runs
// the benchmarks; skipped without one):
// - a changed frame: a full-screen terminal on the compositor changes its
//   background, so every pixel, as often as it can draw; two sessions of the
//   compositor take the same frames, one by a bare copy of each whole
//   PipeWire buffer, the other through the screen source and the sender up
//   to its encoder's input; the ratio of their CPU is the bar;
// - the compositor's own frames a second while the terminal changes: what
//   a partner's updates a second (bench/e2e/frames_and_keys.py) can reach;
// - an idle desktop: the CPU of one update of the screen source while
//   nothing changes, as "core %" at 30 updates a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/SkippedRun.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "ipc/desktop/ScreenUpdateSender.h"
#include "ipc/desktop/screen/WaylandScreenSource.h"
#include "platform/desktop/wayland/OpenRemoteDesktop.h"
#include "platform/desktop/wayland/PipeWireCapture.h"
#include "platform/desktop/wayland/RemoteDesktopSession.h"

extern char** environ;

namespace
{

// A compositor on a loaded machine renders a frame within this.
constexpr std::chrono::milliseconds kFrameWait{2000};
// The terminal's repaint loop: a new background colour, never the one
// before, every 10 ms, more often than the compositor draws.
constexpr const char* kRepaint =
    "i=0; while :; do i=$(( (i + 0x010203) & 0xffffff )); printf '\\033]11;#%06x\\007' $i; "
    "sleep 0.01; done";

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A full-screen terminal on the compositor that changes every pixel of the
// screen until it is ended.
class Repainter
{
public:
    Repainter()
    {
        std::vector<std::string> arguments = {"foot", "--fullscreen", "sh", "-c", kRepaint};
        std::vector<char*> argv;
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "foot", &actions, nullptr, argv.data(), environ) != 0)
        {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Repainter()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    Repainter(const Repainter&) = delete;
    Repainter& operator=(const Repainter&) = delete;
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// The screen source of a session; none, the row skipped, when its streams
// send no picture.
std::shared_ptr<klshared::WaylandScreenSource> OpenSource(
    benchmark::State& state, std::shared_ptr<klplatform::RemoteDesktopSession> session)
{
    try
    {
        return std::make_shared<klshared::WaylandScreenSource>(std::move(session));
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

// The frames of a session's first stream, taken bare; none, the row
// skipped, when PipeWire cannot be reached.
std::unique_ptr<klplatform::PipeWireCapture> OpenCapture(benchmark::State& state,
                                                         klplatform::RemoteDesktopSession& session)
{
    try
    {
        return std::make_unique<klplatform::PipeWireCapture>(
            session.OpenPipeWireRemote(),
            std::vector<std::uint32_t>{session.GetStreams().at(0).node});
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

std::shared_ptr<klplatform::RemoteDesktopSession> OpenSession(benchmark::State& state)
{
    try
    {
        return klplatform::OpenRemoteDesktop(klplatform::RemoteDesktopSource::Compositor);
    }
    catch (const std::exception&)
    {
        state.SkipWithError("needs a headless compositor's session bus (bench/under_wayland.py)");
        return nullptr;
    }
}

// The screen source with the CPU of its updates counted (the calling
// thread's).
class CountedSource : public klshared::ScreenSource
{
public:
    explicit CountedSource(std::shared_ptr<klshared::WaylandScreenSource> source)
        : m_source(std::move(source))
    {
    }
    std::uint32_t GetWidth() const override { return m_source->GetWidth(); }
    std::uint32_t GetHeight() const override { return m_source->GetHeight(); }
    std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) override
    {
        const double started = ThreadSeconds();
        std::vector<CRect> changed = m_source->Update(frame, keys);
        seconds += ThreadSeconds() - started;
        return changed;
    }
    const klshared::CBitmapBuffer& GetPicture() const override { return m_source->GetPicture(); }
    MonitorView GetMonitorView() const override { return m_source->GetMonitorView(); }
    std::optional<Pointer> TakePointer() override { return m_source->TakePointer(); }

    double seconds = 0;

private:
    const std::shared_ptr<klshared::WaylandScreenSource> m_source;
};

// Each iteration one frame whose every pixel changed, taken by both
// sessions, in CPU of the calling thread: "bare ms" the copy of the whole
// buffer, "source ms" the screen source's update (the buffer into the
// picture the encoder reads; the sender's compare with the frame sent
// before costs next to nothing where every block differs at once), and
// "ratio" = source / bare, the bar. "sender ms" is the sender's whole frame
// without its encoding (wall time less the encoder's, as the X display's
// row counts it): the source's update, the compare and, after the
// encoding, the copy of the changed blocks it keeps for the next compare.
void BM_WaylandCaptureChangedFrame(benchmark::State& state)
{
    const std::shared_ptr<klplatform::RemoteDesktopSession> bareSession = OpenSession(state);
    if (!bareSession)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    const std::unique_ptr<klplatform::PipeWireCapture> capture = OpenCapture(state, *bareSession);
    const std::shared_ptr<klplatform::RemoteDesktopSession> session =
        capture ? OpenSession(state) : nullptr;
    if (!session)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    const std::shared_ptr<klshared::WaylandScreenSource> source = OpenSource(state, session);
    if (!source)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    auto counted = std::make_shared<CountedSource>(source);
    klshared::ScreenUpdateSender::Options options;
    options.encodingThreads = 1;
    klshared::ScreenUpdateSender sender(
        counted, [](klhelper::BCommand&) { return true; }, options);
    klplatform::PipeWireCapture& bare = *capture;
    if (!bare.WaitForFirstFrames(kFrameWait))
    {
        state.SkipWithError("the compositor sent no picture");
        klbench::EndSkippedRun(state);
        return;
    }
    std::vector<std::uint8_t> picture;
    const auto copyWhole = [&picture](std::size_t, const klplatform::StreamFrame& frame)
    {
        const std::size_t bytes = std::size_t{frame.stride} * frame.height;
        picture.resize(bytes);
        std::memcpy(picture.data(), frame.pixels, bytes);
    };
    bare.TakeFrames(copyWhole);
    sender.SendFrame(0);
    Repainter repainter;
    if (!repainter.Running())
    {
        state.SkipWithError("needs foot");
        klbench::EndSkippedRun(state);
        return;
    }
    // The terminal's first pictures are behind us.
    for (int frame = 0; frame < 10; ++frame)
    {
        source->WaitForChange(kFrameWait);
        sender.SendFrame(0);
        bare.WaitForFrame(kFrameWait);
        bare.TakeFrames(copyWhole);
    }
    const double encodedBefore = sender.GetStatistics().encodeSeconds;
    counted->seconds = 0;
    double bareSeconds = 0;
    std::chrono::duration<double> senderSpent{0};
    std::uint64_t frame = 1;
    for (auto _ : state)
    {
        if (!source->WaitForChange(kFrameWait) || !bare.WaitForFrame(kFrameWait))
        {
            state.SkipWithError("the terminal stopped changing the screen");
            return;
        }
        double started = ThreadSeconds();
        bare.TakeFrames(copyWhole);
        bareSeconds += ThreadSeconds() - started;
        benchmark::DoNotOptimize(picture.data());
        const auto senderStarted = std::chrono::steady_clock::now();
        sender.SendFrame(frame++);
        senderSpent += std::chrono::steady_clock::now() - senderStarted;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double encoded = sender.GetStatistics().encodeSeconds - encodedBefore;
    state.counters["bare ms"] = 1000.0 * bareSeconds / iterations;
    state.counters["source ms"] = 1000.0 * counted->seconds / iterations;
    state.counters["ratio"] = counted->seconds / bareSeconds;
    state.counters["sender ms"] = 1000.0 * (senderSpent.count() - encoded) / iterations;
    state.counters["MB a frame"] = static_cast<double>(picture.size()) / 1e6;
}
BENCHMARK(BM_WaylandCaptureChangedFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// What the compositor sends while the terminal changes every pixel as
// fast as it can draw: frames a second over five seconds and the gaps
// between them; the ceiling of the updates a partner can see.
void BM_WaylandCaptureCompositorFrames(benchmark::State& state)
{
    const std::shared_ptr<klplatform::RemoteDesktopSession> session = OpenSession(state);
    if (!session)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    const std::unique_ptr<klplatform::PipeWireCapture> opened = OpenCapture(state, *session);
    if (!opened)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    klplatform::PipeWireCapture& capture = *opened;
    const auto take = [](std::size_t, const klplatform::StreamFrame&) {};
    Repainter repainter;
    if (!capture.WaitForFirstFrames(kFrameWait) || !repainter.Running())
    {
        state.SkipWithError("the compositor sent no picture, or foot did not start");
        klbench::EndSkippedRun(state);
        return;
    }
    for (int frame = 0; frame < 10; ++frame)
    {
        capture.WaitForFrame(kFrameWait);
        capture.TakeFrames(take);
    }
    std::vector<double> gaps;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        auto last = started;
        while (last - started < std::chrono::seconds(5))
        {
            if (!capture.WaitForFrame(kFrameWait))
            {
                state.SkipWithError("the terminal stopped changing the screen");
                return;
            }
            capture.TakeFrames(take);
            const auto now = std::chrono::steady_clock::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        state.counters["frames/s"] = static_cast<double>(gaps.size()) /
                                     std::chrono::duration<double>(last - started).count();
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["gap ms p50"] = gaps[gaps.size() / 2];
    state.counters["gap ms p95"] = gaps[gaps.size() * 95 / 100];
    state.counters["gap ms max"] = gaps.back();
}
BENCHMARK(BM_WaylandCaptureCompositorFrames)->Unit(benchmark::kSecond)->Iterations(1);

// CPU of one update of an idle desktop; "core %" at 30 updates a second.
void BM_WaylandCaptureIdle(benchmark::State& state)
{
    const std::shared_ptr<klplatform::RemoteDesktopSession> session = OpenSession(state);
    if (!session)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    const std::shared_ptr<klshared::WaylandScreenSource> source = OpenSource(state, session);
    if (!source)
    {
        klbench::EndSkippedRun(state);
        return;
    }
    // What the compositor still sends as the terminal before went away.
    while (source->WaitForChange(std::chrono::milliseconds(200)))
    {
        source->Update(0, 0);
    }
    source->Update(0, 0);
    const double started = ThreadSeconds();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source->Update(0, 0));
    }
    const double seconds = ThreadSeconds() - started;
    state.counters["core % at 30/s"] =
        100.0 * 30.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WaylandCaptureIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
