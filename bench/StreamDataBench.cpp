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
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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

void AddInPieces(klhelper::CStreamData& stream, const std::string& bytes, bool flushLast)
{
    for (std::size_t at = 0; at < bytes.size(); at += kPieceSize)
    {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(kPieceSize, bytes.size() - at));
        stream.AddData(bytes.data() + at, count, flushLast && at + count == bytes.size());
    }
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
    klhelper::CStreamData buffer(klhelper::CStreamData::ModePlain, 0);
    for (auto _ : state)
    {
        buffer.Clear();
        AddInPieces(buffer, MixedData(), false);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamDataPlain);

void BM_StreamBaselineMemcpy(benchmark::State& state)
{
    std::vector<char> destination(kDataSize);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), MixedData().data(), kDataSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDataSize));
}
BENCHMARK(BM_StreamBaselineMemcpy);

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
