// The desktop view's cost of painting the partner's screen: a full repaint
// of a 1920x1080 picture and the repaint of one 64x64 changed rectangle,
// each beside a memcpy of the same bytes (the least that showing them can
// cost). Drawn offscreen, in the view's own backing store.
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/application/qt/QtWindowWidget.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPicture.h"

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRect = 64;

class BenchPicture final : public klplatform::WindowPicture
{
public:
    BenchPicture() : m_bytes(static_cast<std::size_t>(kWidth) * kHeight * 4)
    {
        for (std::size_t i = 0; i < m_bytes.size(); ++i)
        {
            m_bytes[i] = static_cast<std::uint8_t>(i * 7);
        }
    }
    bool ReadPixels(const Reader& reader) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reader({m_bytes.data(), kWidth, kHeight, kWidth * 4});
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_bytes;
};

// The picture widget shown on its own, at 1:1.
struct ShownPicture
{
    ShownPicture()
        : window(klplatform::HeadlessWindow::Create("Bench")),
          picture(std::make_shared<BenchPicture>()),
          widget(std::make_unique<klplatform::QtPictureWidget>(window, picture, false, nullptr))
    {
        widget->show();
        QApplication::processEvents();
    }
    std::shared_ptr<klplatform::HeadlessWindow> window;
    std::shared_ptr<BenchPicture> picture;
    std::unique_ptr<klplatform::QtPictureWidget> widget;
};

void BM_RepaintFullFrame(benchmark::State& state)
{
    ShownPicture shown;
    for (auto _ : state)
    {
        shown.widget->repaint(0, 0, kWidth, kHeight);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_RepaintFullFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpyFullFrame(benchmark::State& state)
{
    std::vector<std::uint8_t> from(static_cast<std::size_t>(kWidth) * kHeight * 4, 1);
    std::vector<std::uint8_t> to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyFullFrame)->Unit(benchmark::kMillisecond);

void BM_RepaintRect64(benchmark::State& state)
{
    ShownPicture shown;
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
    std::vector<std::uint8_t> from(static_cast<std::size_t>(kWidth) * kHeight * 4, 1);
    std::vector<std::uint8_t> to(from.size());
    int at = 0;
    for (auto _ : state)
    {
        const int x = (at * kRect) % (kWidth - kRect);
        const int y = (at * 37) % (kHeight - kRect);
        ++at;
        for (int row = y; row < y + kRect; ++row)
        {
            const std::size_t offset = (static_cast<std::size_t>(row) * kWidth + x) * 4;
            std::memcpy(to.data() + offset, from.data() + offset, kRect * 4);
        }
        benchmark::DoNotOptimize(to.data());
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
