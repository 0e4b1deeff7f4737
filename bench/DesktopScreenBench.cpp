// The desktop stand-in's screen on 1280 x 720: the screen-update sender
// encoding the synthetic pattern (the whole screen, and the changes of a
// running pattern: the moving block and the frame counter), and the
// product's screen decoder painting the same updates, in screen updates per
// second. The JPEG quality is the sender's default, 80.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "core/wire/BCommand.h"
#include "ipc/desktop/ScreenUpdateSender.h"
#include "ipc/desktop/screen/SyntheticScreen.h"

namespace
{

using klhelper::BCommand;
using klshared::ScreenUpdateSender;
using klshared::SyntheticScreen;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
// Frames of a running pattern per pass of the decoder benchmark.
constexpr std::uint64_t kRunningFrames = 64;

void ReportRate(benchmark::State& state, std::uint64_t updates)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(updates));
    state.counters["updates/s"] =
        benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
}

// The updates a sender produces for frames [first, first + count), the
// display parameters and the acknowledgement requests left out.
std::vector<BCommand> Updates(std::uint64_t first, std::uint64_t count, bool whole)
{
    std::vector<BCommand> updates;
    ScreenUpdateSender sender(SyntheticScreen(kWidth, kHeight),
                              [&updates](BCommand& command)
                              {
                                  if (command.GetCommandType() == 2 && command.HasParam(5))
                                  {
                                      updates.push_back(command);
                                  }
                                  return true;
                              },
                              {});
    if (!whole)
    {
        sender.SendFrame(first - 1);
        updates.clear();
    }
    for (std::uint64_t frame = first; frame < first + count; ++frame)
    {
        sender.SendFrame(frame);
    }
    return updates;
}

void BM_DesktopScreenEncodeWholeScreen(benchmark::State& state)
{
    ScreenUpdateSender sender(SyntheticScreen(kWidth, kHeight), [](BCommand&) { return true; }, {});
    std::uint64_t frame = 0;
    for (auto _ : state)
    {
        sender.Restart();
        sender.SendFrame(frame++);
    }
    ReportRate(state, sender.GetStatistics().updates);
    state.counters["encode updates/s"] = sender.GetStatistics().UpdatesPerSecond();
}
BENCHMARK(BM_DesktopScreenEncodeWholeScreen)->Unit(benchmark::kMillisecond);

void BM_DesktopScreenEncodeRunningPattern(benchmark::State& state)
{
    ScreenUpdateSender sender(SyntheticScreen(kWidth, kHeight), [](BCommand&) { return true; }, {});
    std::uint64_t frame = 0;
    sender.SendFrame(frame++);
    const std::uint64_t before = sender.GetStatistics().updates;
    for (auto _ : state)
    {
        sender.SendFrame(frame++);
    }
    ReportRate(state, sender.GetStatistics().updates - before);
    state.counters["encode updates/s"] = sender.GetStatistics().UpdatesPerSecond();
}
BENCHMARK(BM_DesktopScreenEncodeRunningPattern)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state, const std::vector<BCommand>& updates)
{
    auto bitmap =
        std::make_shared<klshared::CBitmapBuffer>(kWidth, kHeight, 32, 0, klshared::Dimensions{},
                                                  klshared::CBitmapBuffer::ColorFormat::Default);
    klshared::CScreenUpdateDecoder decoder;
    std::uint64_t decoded = 0;
    for (auto _ : state)
    {
        for (const BCommand& update : updates)
        {
            decoder.Decode(update, bitmap, {}, true);
        }
        decoded += updates.size();
        benchmark::DoNotOptimize(bitmap->GetData()[0]);
    }
    ReportRate(state, decoded);
}

void BM_DesktopScreenDecodeWholeScreen(benchmark::State& state)
{
    Decode(state, Updates(0, 1, true));
}
BENCHMARK(BM_DesktopScreenDecodeWholeScreen)->Unit(benchmark::kMillisecond);

void BM_DesktopScreenDecodeRunningPattern(benchmark::State& state)
{
    Decode(state, Updates(1, kRunningFrames, false));
}
BENCHMARK(BM_DesktopScreenDecodeRunningPattern)->Unit(benchmark::kMillisecond);

}  // namespace
