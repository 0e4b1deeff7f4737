// Throughput of the stream compression buffer on 1 MiB of mixed data, beside
// a plain memcpy and one-shot zlib calls (compress2/uncompress) on the same
// bytes. The data is three quarters text-like (runs of 64 words drawn from a
// small vocabulary) and one quarter random bytes in 256-byte blocks, roughly
// what command records with embedded binary fields look like.
//
// Each benchmark reuses one long-lived buffer (Clear and ResetCompression per
// round), as its owners do, so that all of them, like the baselines, write
// into memory that is already mapped; a fresh buffer per round measures page
// faults more than the buffer.
//
// The plain rows copy 32 KiB pieces, a size that glibc's memcpy moves with
// string instructions that are more than ten times slower when the
// destination lies 1 to 31 bytes after the source modulo 4 KiB. Where the
// allocator puts the source depends on what ran before, so both rows place
// it: `distance` is the destination's distance after the source (the stream
// buffer starts its array at a fixed page offset); 16 is the unlucky case
// that the buffer's placement keeps its callers' heap blocks from.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/PlacedBytes.h"
#include "core/bytes/CStreamData.h"
#include "core/bytes/ZStream.h"

namespace
{

constexpr std::size_t kDataSize = 1 << 20;
constexpr std::uint32_t kPieceSize = 32768;

const std::string& MixedData()
{
    static const std::string data = []
    {
        static const char* const words[] = {"session ",   "partner ",  "screen ", "0x2417 ",
                                            "keyboard\n", "transfer ", "the ",    "of "};
        std::mt19937 random(1);
        std::string bytes;
        while (bytes.size() < kDataSize)
        {
            if (random() % 4 == 0)
            {
                for (int i = 0; i < 256; ++i)
                {
                    bytes.push_back(static_cast<char>(random()));
                }
            }
            else
            {
                for (int i = 0; i < 64; ++i)
                {
                    bytes += words[random() % std::size(words)];
                }
            }
        }
        bytes.resize(kDataSize);
        return bytes;
    }();
    return data;
}

void AddInPieces(klhelper::CStreamData& stream, const char* bytes, std::size_t size, bool flushLast)
{
    for (std::size_t at = 0; at < size; at += kPieceSize)
    {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(kPieceSize, size - at));
        stream.AddData(bytes + at, count, flushLast && at + count == size);
    }
}

void AddInPieces(klhelper::CStreamData& stream, const std::string& bytes, bool flushLast)
{
    AddInPieces(stream, bytes.data(), bytes.size(), flushLast);
}

// The mixed data, `distance` bytes before a destination that starts
// `destinationPageOffset` bytes into a page.
std::unique_ptr<klbench::PlacedBytes> PlacedMixedData(std::size_t destinationPageOffset,
                                                      std::int64_t distance)
{
    auto placed = std::make_unique<klbench::PlacedBytes>(
        kDataSize, klbench::PlacedBytes::SourceOffsetFor(destinationPageOffset, distance));
    std::memcpy(placed->Get(), MixedData().data(), kDataSize);
    return placed;
}

std::string DeflatedByStreamData(std::uint32_t type)
{
    klhelper::CStreamData compressor(klhelper::CStreamData::ModeCompress, type);
    AddInPieces(compressor, MixedData(), true);
    std::string out(compressor.GetSize(), '\0');
    compressor.Read(out.data(), compressor.GetSize());
    return out;
}

// Compression type 3 is level 6, type 6 level 1. The one-shot baselines
// take the same compression types, so that rows of one argument compare the
// same zlib level.
void BM_StreamDataDeflate(benchmark::State& state)
{
    const auto type = static_cast<std::uint32_t>(state.range(0));
    std::size_t compressedSize = 0;
    klhelper::CStreamData compressor(klhelper::CStreamData::ModeCompress, type);
    for (auto _ : state)
    {
        compressor.Clear();
        compressor.ResetCompression();
        AddInPieces(compressor, MixedData(), true);
        compressedSize = compressor.GetSize();
        benchmark::DoNotOptimize(compressedSize);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
    state.counters["ratio"] = static_cast<double>(compressedSize) / kDataSize;
}
BENCHMARK(BM_StreamDataDeflate)->Arg(3)->Arg(6);

void BM_StreamDataInflate(benchmark::State& state)
{
    const std::string compressed = DeflatedByStreamData(static_cast<std::uint32_t>(state.range(0)));
    klhelper::CStreamData decompressor(klhelper::CStreamData::ModeDecompress, 0);
    for (auto _ : state)
    {
        decompressor.Clear();
        decompressor.ResetCompression();
        AddInPieces(decompressor, compressed, false);
        if (decompressor.GetSize() != kDataSize)
        {
            state.SkipWithError("inflated size differs");
        }
    }
    // Throughput in decompressed bytes, as for uncompress below.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamDataInflate)->Arg(3)->Arg(6);

void BM_StreamDataPlain(benchmark::State& state)
{
    const auto source = PlacedMixedData(klhelper::CStreamData::kArrayPageOffset, state.range(0));
    const auto* bytes = reinterpret_cast<const char*>(source->Get());
    klhelper::CStreamData buffer(klhelper::CStreamData::ModePlain, 0);
    for (auto _ : state)
    {
        buffer.Clear();
        AddInPieces(buffer, bytes, kDataSize, false);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamDataPlain)->ArgName("distance")->Arg(0)->Arg(16);

// The same pieces copied by memcpy alone, placed as above.
void BM_StreamBaselineMemcpy(benchmark::State& state)
{
    constexpr std::size_t kDestinationPageOffset = 0;
    const auto source = PlacedMixedData(kDestinationPageOffset, state.range(0));
    const klbench::PlacedBytes destination(kDataSize, kDestinationPageOffset);
    for (auto _ : state)
    {
        for (std::size_t at = 0; at < kDataSize; at += kPieceSize)
        {
            std::memcpy(destination.Get() + at, source->Get() + at, kPieceSize);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamBaselineMemcpy)->ArgName("distance")->Arg(0)->Arg(16);

void BM_StreamBaselineCompress2(benchmark::State& state)
{
    const int level =
        klhelper::ZStreamDeflate::LevelForType(static_cast<std::uint32_t>(state.range(0)));
    std::vector<Bytef> destination(compressBound(kDataSize));
    for (auto _ : state)
    {
        uLongf size = destination.size();
        compress2(destination.data(), &size, reinterpret_cast<const Bytef*>(MixedData().data()),
                  kDataSize, level);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamBaselineCompress2)->Arg(3)->Arg(6);

void BM_StreamBaselineUncompress(benchmark::State& state)
{
    std::vector<Bytef> compressed(compressBound(kDataSize));
    uLongf compressedSize = compressed.size();
    compress2(compressed.data(), &compressedSize,
              reinterpret_cast<const Bytef*>(MixedData().data()), kDataSize,
              klhelper::ZStreamDeflate::LevelForType(static_cast<std::uint32_t>(state.range(0))));
    std::vector<Bytef> destination(kDataSize);
    for (auto _ : state)
    {
        uLongf size = destination.size();
        if (uncompress(destination.data(), &size, compressed.data(), compressedSize) != Z_OK)
        {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamBaselineUncompress)->Arg(3)->Arg(6);

}  // namespace
