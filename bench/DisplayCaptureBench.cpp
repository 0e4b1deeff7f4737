// The shared X display's capture on a 1920 x 1080 screen of an X server of
// the benchmark's own (Xvfb): a bare XShmGetImage of the whole root beside
// the capture of a frame whose every pixel changed, the capture of a frame
// in which nothing changed (what an idle desktop costs each update), and the
// screen-update sender's capture and compare of a changed frame without its
// encoding (the sender's own count of encoding time taken off). Skipped
// without Xvfb.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "ipc/desktop/ScreenUpdateSender.h"
#include "ipc/desktop/screen/DisplayScreenSource.h"
#include "platform/desktop/ScreenCaptureX11.h"

extern char** environ;

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The benchmark's X server, started once and ended with the process.
class BenchXServer
{
public:
    static BenchXServer& Instance()
    {
        static BenchXServer server;
        return server;
    }
    const std::string& Name() const { return m_name; }
    Display* Painter() const { return m_painter; }

    // Every pixel of the root in another colour than before.
    void ChangeEverything()
    {
        m_colour ^= 0x00FFFFFF;
        XSetForeground(m_painter, m_gc, m_colour);
        XFillRectangle(m_painter, DefaultRootWindow(m_painter), m_gc, 0, 0, kWidth, kHeight);
        XSync(m_painter, False);
    }

private:
    BenchXServer()
    {
        int ready[2];
        if (pipe(ready) != 0)
        {
            return;
        }
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        std::vector<std::string> arguments = {"Xvfb",    "-displayfd", fd,     "-nolisten", "tcp",
                                              "-screen", "0",          screen, "-noreset"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int started = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        char number[16] = {};
        const ssize_t got = started == 0 ? read(ready[0], number, sizeof(number) - 1) : 0;
        close(ready[0]);
        if (got <= 0)
        {
            return;
        }
        m_name = ":" + std::string(number, static_cast<std::size_t>(got - 1));
        m_painter = XOpenDisplay(m_name.c_str());
        if (m_painter != nullptr)
        {
            m_gc = XCreateGC(m_painter, DefaultRootWindow(m_painter), 0, nullptr);
        }
    }
    ~BenchXServer()
    {
        if (m_painter != nullptr)
        {
            XFreeGC(m_painter, m_gc);
            XCloseDisplay(m_painter);
        }
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    pid_t m_pid = -1;
    std::string m_name;
    Display* m_painter = nullptr;
    GC m_gc = nullptr;
    unsigned long m_colour = 0x00204060;
};

bool ServerUp(benchmark::State& state)
{
    if (BenchXServer::Instance().Painter() == nullptr)
    {
        state.SkipWithError("needs Xvfb");
        return false;
    }
    return true;
}

void BM_DisplayCaptureBareShmGetImage(benchmark::State& state)
{
    if (!ServerUp(state))
    {
        return;
    }
    BenchXServer& server = BenchXServer::Instance();
    Display* display = XOpenDisplay(server.Name().c_str());
    const int screen = DefaultScreen(display);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                    static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                    nullptr, &segment, kWidth, kHeight);
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kHeight,
                           IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    for (auto _ : state)
    {
        state.PauseTiming();
        server.ChangeEverything();
        state.ResumeTiming();
        XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes);
    }
    XShmDetach(display, &segment);
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
}
BENCHMARK(BM_DisplayCaptureBareShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayCaptureChangedFrame(benchmark::State& state)
{
    if (!ServerUp(state))
    {
        return;
    }
    BenchXServer& server = BenchXServer::Instance();
    klplatform::ScreenCaptureX11 capture(server.Name());
    capture.Update();
    for (auto _ : state)
    {
        state.PauseTiming();
        server.ChangeEverything();
        state.ResumeTiming();
        benchmark::DoNotOptimize(capture.Update());
    }
}
BENCHMARK(BM_DisplayCaptureChangedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU of one update of an idle desktop; "core %" at 30 updates a second.
void BM_DisplayCaptureIdle(benchmark::State& state)
{
    if (!ServerUp(state))
    {
        return;
    }
    klplatform::ScreenCaptureX11 capture(BenchXServer::Instance().Name());
    capture.Update();
    const std::clock_t started = std::clock();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(capture.Update());
    }
    const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    state.counters["core % at 30/s"] =
        100.0 * 30.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayCaptureIdle)->Unit(benchmark::kMicrosecond);

// The sender over the display: capture and compare of a frame whose every
// pixel changed, in milliseconds of CPU a frame, encoding left out.
void BM_DisplayCaptureAndCompare(benchmark::State& state)
{
    if (!ServerUp(state))
    {
        return;
    }
    BenchXServer& server = BenchXServer::Instance();
    klshared::ScreenUpdateSender sender(
        std::make_shared<klshared::DisplayScreenSource>(server.Name()),
        [](klhelper::BCommand&) { return true; }, {});
    sender.SendFrame(0);
    const double encodedBefore = sender.GetStatistics().encodeSeconds;
    std::uint64_t frame = 1;
    std::chrono::duration<double> spent{0};
    for (auto _ : state)
    {
        state.PauseTiming();
        server.ChangeEverything();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        sender.SendFrame(frame++);
        spent += std::chrono::steady_clock::now() - started;
    }
    const double encoded = sender.GetStatistics().encodeSeconds - encodedBefore;
    state.counters["capture+compare ms"] =
        1000.0 * (spent.count() - encoded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayCaptureAndCompare)->Unit(benchmark::kMillisecond);

}  // namespace
