#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/PlacedBytes.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CCommand.h"

namespace
{

constexpr std::size_t kMiB = 1024 * 1024;

std::vector<std::uint8_t> PatternMiB()
{
    std::vector<std::uint8_t> bytes(kMiB);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 11));
    }
    return bytes;
}

void BM_RotationScramble1MiB(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer = PatternMiB();
    for (auto _ : state)
    {
        klhelper::BitScramble(buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_RotationScramble1MiB);

void BM_RotationDescramble1MiB(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer = PatternMiB();
    for (auto _ : state)
    {
        klhelper::BitDescramble(buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_RotationDescramble1MiB);

// The forms the data path uses: rotated on the way into another buffer.
void BM_RotationScrambleCopy1MiB(benchmark::State& state)
{
    const std::vector<std::uint8_t> source = PatternMiB();
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        klhelper::BitScrambleCopy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_RotationScrambleCopy1MiB);

void BM_RotationDescrambleCopy1MiB(benchmark::State& state)
{
    const std::vector<std::uint8_t> source = PatternMiB();
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        klhelper::BitDescrambleCopy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_RotationDescrambleCopy1MiB);

// The floor: copying the same buffer once.
void BM_RotationBaselineMemcpy1MiB(benchmark::State& state)
{
    const std::vector<std::uint8_t> source = PatternMiB();
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_RotationBaselineMemcpy1MiB);

// A copy of a command, as a carrier's queue takes one of a command that its
// holder keeps: the copy's payload block is allocated right behind the
// original's. Payloads of whole pages (4 KiB, 32 KiB) are the sizes whose
// blocks would lie 16 bytes apart modulo a page, which a memcpy of that size
// pays for more than tenfold; 32000 bytes is a size that never did.
void BM_CommandCopy(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
    const klhelper::CCommand original(7, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    for (auto _ : state)
    {
        klhelper::CCommand copy(original);
        benchmark::DoNotOptimize(copy.GetData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommandCopy)->Arg(4096)->Arg(32768)->Arg(32000);

// The floor: a memcpy of the same bytes between blocks that start at the
// same page offset.
void BM_CommandCopyBaselineMemcpy(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const klbench::PlacedBytes source(size, 0);
    const klbench::PlacedBytes target(size, 0);
    std::memset(source.Get(), 0x5A, size);
    for (auto _ : state)
    {
        std::memcpy(target.Get(), source.Get(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CommandCopyBaselineMemcpy)->Arg(4096)->Arg(32768)->Arg(32000);

}  // namespace
