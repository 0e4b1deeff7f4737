#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/wire/BCommand.h"

namespace
{

constexpr int kParameters = 20;
constexpr std::uint32_t kParameterSize = 1024;

klhelper::BCommand CommandOf20KiB()
{
    klhelper::BCommand command(10, 4, nullptr);
    for (int i = 0; i < kParameters; ++i)
    {
        klhelper::ByteArrayTuple bytes = klhelper::ByteArrayTuple::Allocate(kParameterSize);
        std::memset(bytes.Data(), i, kParameterSize);
        command.AddParam(static_cast<std::uint8_t>(i + 1), bytes);
    }
    return command;
}

void BM_BCommandSerialize(benchmark::State& state)
{
    const klhelper::BCommand command = CommandOf20KiB();
    for (auto _ : state)
    {
        klhelper::ByteArrayTuple wire = command.Serialize();
        benchmark::DoNotOptimize(wire.Data());
    }
    state.SetBytesProcessed(state.iterations() * command.GetSerializedSize());
}
BENCHMARK(BM_BCommandSerialize);

void BM_BCommandDeserialize(benchmark::State& state)
{
    const klhelper::ByteArrayTuple wire = CommandOf20KiB().Serialize();
    for (auto _ : state)
    {
        klhelper::BCommand command;
        command.Deserialize(wire);
        benchmark::DoNotOptimize(command);
    }
    state.SetBytesProcessed(state.iterations() * wire.length);
}
BENCHMARK(BM_BCommandDeserialize);

void BM_BCommandParse(benchmark::State& state)
{
    const klhelper::ByteArrayTuple wire = CommandOf20KiB().Serialize();
    for (auto _ : state)
    {
        klhelper::BCommand command;
        benchmark::DoNotOptimize(
            command.Parse(wire.Data(), static_cast<std::int32_t>(wire.length)));
    }
    state.SetBytesProcessed(state.iterations() * wire.length);
}
BENCHMARK(BM_BCommandParse);

// The floor: copying the same number of bytes into a fresh buffer.
void BM_BCommandMemcpyBaseline(benchmark::State& state)
{
    const klhelper::ByteArrayTuple wire = CommandOf20KiB().Serialize();
    for (auto _ : state)
    {
        std::vector<std::uint8_t> copy(wire.length);
        std::memcpy(copy.data(), wire.Data(), wire.length);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * wire.length);
}
BENCHMARK(BM_BCommandMemcpyBaseline);

}  // namespace
