// A partner's pen stroke of 1,000 points received on the side whose overlay
// shows it: each point's type-60 command in wire form, as the session hands
// it on (the sender in parameter 248), parsed, rendered into the overlay of
// a 1920 × 1080 monitor and shown at once, as if every point came in a pass
// of the main loop of its own (the most work: nothing is drawn together).
// "diagonal": the stroke runs from corner to corner in steps of two
// pixels; "corners": every segment runs from one corner to the opposite
// one and back, each across the whole picture.
//
// Time: the 1,000 points. Counters: the main thread's CPU time for the
// whole stroke in milliseconds (main_ms; the overlay is not shown, so no
// terminal printing is counted) and the shown picture's check against the
// whole drawing (same = 1).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayWindow.h"
#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"
#include "platform/application/windows/WindowPicture.h"
#include "tests/support/gui/OverlayOnlyWhiteboardMediator.h"
#include "tests/support/gui/ShownOverlayPicture.h"

namespace
{

constexpr int kStrokeWidth = 1920;
constexpr int kStrokeHeight = 1080;
constexpr int kStrokePoints = 1000;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

CPoint StrokePoint(int i, bool corners)
{
    if (corners)
    {
        return i % 2 == 0 ? CPoint(0, 0) : CPoint(kStrokeWidth - 1, kStrokeHeight - 1);
    }
    return CPoint(i * 2 % kStrokeWidth, i * kStrokeHeight / kStrokePoints);
}

// The stroke's commands in wire form, as they arrive.
std::vector<klhelper::ByteArrayTuple> StrokeWire(bool corners)
{
    const klhelper::ParticipantIdentifier target(1, 1);
    const auto sender =
        klhelper::SerializeParticipantIdentifier(klhelper::ParticipantIdentifier(1000002, 7));
    std::vector<klhelper::ByteArrayTuple> wire;
    for (int i = 0; i < kStrokePoints; ++i)
    {
        const int phase = i == 0 ? 0 : i + 1 == kStrokePoints ? 2 : 1;
        const CPoint from = StrokePoint(i == 0 ? 0 : i - 1, corners);
        const auto command =
            klgui::CDrawLineCommand(phase, from, StrokePoint(i, corners), 4, 1).Serialize(target);
        command->AddParam(klhelper::BCommand::kParamParticipant, sender);
        wire.push_back(command->Serialize());
    }
    return wire;
}

bool ShownIsWhole(klgui::KLWidgetWhiteboardOverlayWindow& overlay)
{
    return kltest::ShowsOverlayWhole(*overlay.GetWindow()->GetPicture(), *overlay.GetOverlayView());
}

void BM_WhiteboardReceivedStroke(benchmark::State& state)
{
    const bool corners = state.range(0) != 0;
    state.SetLabel(corners ? "corners" : "diagonal");
    const std::vector<klhelper::ByteArrayTuple> wire = StrokeWire(corners);
    double mainSeconds = 0;
    bool same = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto overlay = std::make_unique<klgui::KLWidgetWhiteboardOverlayWindow>();
        overlay->SetFrame({0, 0, kStrokeWidth, kStrokeHeight});
        kltest::OverlayOnlyWhiteboardMediator mediator(overlay->GetOverlayView(), kStrokeHeight);
        klgui::CommandRendererOSX renderer(&mediator);
        state.ResumeTiming();
        const double started = ThreadCpuSeconds();
        for (const klhelper::ByteArrayTuple& bytes : wire)
        {
            renderer.Render(
                klgui::ParseWhiteboardDrawCommand(klhelper::BCommand::FromBuffer(bytes)));
        }
        mainSeconds += ThreadCpuSeconds() - started;
        state.PauseTiming();
        same = same && ShownIsWhole(*overlay);
        overlay.reset();
        state.ResumeTiming();
    }
    state.counters["main_ms"] = 1000 * mainSeconds / static_cast<double>(state.iterations());
    state.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_WhiteboardReceivedStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
