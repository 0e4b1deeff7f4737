// The desktop view's cost of painting the partner's screen: a full repaint
// of a 1920x1080 picture and the repaint of one 64x64 changed rectangle,
// each beside a memcpy of the same bytes (the least that showing them can
// cost), and both again with the picture scaled into a smaller window.
// Drawn offscreen, in the view's own backing store.
//
// The repaint copies the picture into the backing store row by row, and
// that copy is several times slower when the backing store's rows lie a
// few bytes after the picture's within a 4 KiB page (loads then wait on
// stores to the same page offset). Where the two land is up to the
// allocator, so the picture is placed here at a chosen distance from the
// backing store: -64 as an X server's shared-memory backing store (page
// aligned) meets the codec's 64-byte aligned bitmap of its own mapping,
// 2048 half a page apart, and 16 the unlucky case.
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPicture.h"

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRect = 64;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
constexpr std::size_t kPage = 4096;

// Page-aligned memory with room to start a frame anywhere in its first page.
struct PageMemory
{
    PageMemory() : bytes(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, kFrameBytes + kPage)))
    {
    }
    ~PageMemory() { std::free(bytes); }
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;
    // The frame that starts `offset` bytes into the first page.
    std::uint8_t* At(std::size_t offset) const { return bytes + offset % kPage; }
    std::uint8_t* const bytes;
};

// A 1920x1080 picture whose first row starts where Place puts it.
class BenchPicture final : public klplatform::WindowPicture
{
public:
    BenchPicture() { Place(0); }
    void Place(std::size_t pageOffset)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = m_memory.At(pageOffset);
        for (std::size_t i = 0; i < kFrameBytes; ++i)
        {
            m_data[i] = static_cast<std::uint8_t>(i * 7);
        }
    }
    bool ReadPixels(const Reader& reader) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reader({m_data, kWidth, kHeight, kWidth * 4});
        return true;
    }

private:
    mutable std::mutex m_mutex;
    PageMemory m_memory;
    std::uint8_t* m_data = nullptr;
};

// The picture widget shown on its own, at 1:1, with the backing store's
// rows `distance` bytes after the picture's (modulo a page).
struct ShownPicture
{
    explicit ShownPicture(std::int64_t distance)
        : window(klplatform::HeadlessWindow::Create("Bench")),
          picture(std::make_shared<BenchPicture>()),
          widget(std::make_unique<klplatform::QtPictureWidget>(window, picture, false, nullptr))
    {
        widget->show();
        QApplication::processEvents();
        const auto* store = dynamic_cast<const QImage*>(widget->backingStore()->paintDevice());
        const auto storeOffset =
            static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(store->constBits()) % kPage);
        const std::int64_t page = static_cast<std::int64_t>(kPage);
        picture->Place(static_cast<std::size_t>(((storeOffset - distance) % page + page) % page));
    }
    std::shared_ptr<klplatform::HeadlessWindow> window;
    std::shared_ptr<BenchPicture> picture;
    std::unique_ptr<klplatform::QtPictureWidget> widget;
};

void BM_RepaintFullFrame(benchmark::State& state)
{
    ShownPicture shown(state.range(0));
    for (auto _ : state)
    {
        shown.widget->repaint(0, 0, kWidth, kHeight);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_RepaintFullFrame)
    ->ArgName("distance")
    ->Arg(-64)
    ->Arg(2048)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond);

// The same picture scaled into a 1440 x 850 window: 1440 x 810 at 0.75 with
// a letterbox, smoothed; the whole view, and the scaled area of one 64 x 64
// rectangle.
void BM_RepaintScaledFullFrame(benchmark::State& state)
{
    ShownPicture shown(-64);
    shown.widget->SetViewSize(QSize(1440, 850));
    QApplication::processEvents();
    for (auto _ : state)
    {
        shown.widget->repaint(0, 0, 1440, 850);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
// Qt smooths large images on helper threads: the CPU column counts them.
BENCHMARK(BM_RepaintScaledFullFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_RepaintScaledRect64(benchmark::State& state)
{
    ShownPicture shown(-64);
    shown.widget->SetViewSize(QSize(1440, 850));
    QApplication::processEvents();
    const klplatform::PictureFit fit = shown.widget->GetFit();
    int at = 0;
    for (auto _ : state)
    {
        const int x = (at * kRect) % (kWidth - kRect);
        const int y = (at * 37) % (kHeight - kRect);
        ++at;
        const klplatform::PictureRect area = fit.ToArea({x, y, kRect, kRect});
        shown.widget->repaint(area.x - 1, area.y - 1, area.width + 2, area.height + 2);
    }
    state.SetBytesProcessed(state.iterations() * kRect * kRect * 4);
}
BENCHMARK(BM_RepaintScaledRect64)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Both ends page aligned, so that the copy does not depend on where the
// allocator put them.
void BM_MemcpyFullFrame(benchmark::State& state)
{
    PageMemory from;
    PageMemory to;
    std::memset(from.bytes, 1, kFrameBytes);
    std::memset(to.bytes, 0, kFrameBytes);
    for (auto _ : state)
    {
        std::memcpy(to.bytes, from.bytes, kFrameBytes);
        benchmark::DoNotOptimize(to.bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}
BENCHMARK(BM_MemcpyFullFrame)->Unit(benchmark::kMillisecond);

void BM_RepaintRect64(benchmark::State& state)
{
    ShownPicture shown(-64);
    int at = 0;
    for (auto _ : state)
    {
        // A rectangle of its own each time, over the whole picture.
        const int x = (at * kRect) % (kWidth - kRect);
        const int y = (at * 37) % (kHeight - kRect);
        ++at;
        shown.widget->repaint(x, y, kRect, kRect);
    }
    state.SetBytesProcessed(state.iterations() * kRect * kRect * 4);
}
BENCHMARK(BM_RepaintRect64)->Unit(benchmark::kMicrosecond);

// The rows of a 64x64 rectangle out of the full frame, as the repaint reads
// them.
void BM_MemcpyRect64(benchmark::State& state)
{
    PageMemory from;
    PageMemory to;
    std::memset(from.bytes, 1, kFrameBytes);
    std::memset(to.bytes, 0, kFrameBytes);
    int at = 0;
    for (auto _ : state)
    {
        const int x = (at * kRect) % (kWidth - kRect);
        const int y = (at * 37) % (kHeight - kRect);
        ++at;
        for (int row = y; row < y + kRect; ++row)
        {
            const std::size_t offset = (static_cast<std::size_t>(row) * kWidth + x) * 4;
            std::memcpy(to.bytes + offset, from.bytes + offset, kRect * 4);
        }
        benchmark::DoNotOptimize(to.bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRect * kRect * 4);
}
BENCHMARK(BM_MemcpyRect64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A screen as large as the picture, so that it is shown whole.
    setenv("QT_QPA_OFFSCREEN_SCREEN_SIZE", "1920x1080", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
