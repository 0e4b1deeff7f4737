#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/wire/BitScramble.h"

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

}  // namespace
