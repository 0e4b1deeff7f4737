#include "core/bytes/CStreamData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "core/errors/CException.h"
#include "core/text/TextConversion.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

// Deterministic data that compresses like real traffic: runs of words
// interleaved with blocks of random bytes.
std::string MixedData(std::size_t size, unsigned seed = 1)
{
    static const char* const words[] = {"session ",   "partner ",  "screen ", "0x2417 ",
                                        "keyboard\n", "transfer ", "the ",    "of "};
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < size)
    {
        if (random() % 4 == 0)
        {
            for (int i = 0; i < 256; ++i)
            {
                data.push_back(static_cast<char>(random()));
            }
        }
        else
        {
            for (int i = 0; i < 64; ++i)
            {
                data += words[random() % std::size(words)];
            }
        }
    }
    data.resize(size);
    return data;
}

std::string TakeAll(CStreamData& stream)
{
    std::string bytes(stream.GetSize(), '\0');
    EXPECT_TRUE(stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

bool AddInChunks(CStreamData& stream, const std::string& bytes, std::size_t chunk, bool flushLast)
{
    bool succeeded = true;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
    {
        const std::size_t count = std::min(chunk, bytes.size() - at);
        const bool last = at + count == bytes.size();
        succeeded = stream.AddData(bytes.data() + at, static_cast<std::uint32_t>(count),
                                   flushLast && last) &&
                    succeeded;
    }
    return succeeded;
}

std::string Deflate(const std::string& plain, std::uint32_t type = 3)
{
    CStreamData compressor(CStreamData::ModeCompress, type);
    EXPECT_TRUE(compressor.AddData(plain.data(), static_cast<std::uint32_t>(plain.size()), true));
    return TakeAll(compressor);
}

std::string Inflate(const std::string& compressed, std::size_t chunk)
{
    CStreamData decompressor(CStreamData::ModeDecompress, 0);
    EXPECT_TRUE(AddInChunks(decompressor, compressed, chunk, false));
    return TakeAll(decompressor);
}

using kltest::ReadText;
using kltest::WriteFile;

// zlib data of `size` zero bytes, compressed at level 9 without ever holding
// them all.
std::string CompressedZeros(std::size_t size)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char chunk[1 << 16];
    for (std::size_t left = size; left != 0 || z.avail_in != 0;)
    {
        if (z.avail_in == 0)
        {
            const std::size_t count = std::min(left, zeros.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = static_cast<uInt>(count);
            left -= count;
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    for (int result = Z_OK; result != Z_STREAM_END;)
    {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = deflate(&z, Z_FINISH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    deflateEnd(&z);
    return out;
}

TEST(CStreamDataTest, PlainBufferGrowsByHalfAndMovesDataOnlyWhenTheTailIsShort)
{
    const std::string first = MixedData(40000, 1);
    CStreamData stream(CStreamData::ModePlain, 0);
    EXPECT_EQ(stream.GetCapacity(), 32768u);
    ASSERT_TRUE(stream.AddData(first.data(), 40000, false));
    EXPECT_EQ(stream.GetCapacity(), 60000u);

    std::string head(30000, '\0');
    ASSERT_TRUE(stream.Read(head.data(), 30000));
    EXPECT_EQ(head, first.substr(0, 30000));

    const std::string second = MixedData(25000, 2);
    ASSERT_TRUE(stream.AddData(second.data(), 25000, false));
    EXPECT_EQ(stream.GetCapacity(), 60000u);
    ASSERT_TRUE(stream.AddData("12345", 5, false));
    EXPECT_EQ(stream.GetCapacity(), 60000u);
    EXPECT_EQ(TakeAll(stream), first.substr(30000) + second + "12345");
}

TEST(CStreamDataTest, ReadPeekAndSkipRefuseMissingDataAndChangeNothing)
{
    CStreamData stream(CStreamData::ModePlain, 0);
    char out[8] = {};
    EXPECT_TRUE(stream.Read(out, 0));
    EXPECT_FALSE(stream.Skip(0));
    EXPECT_TRUE(stream.IsEmpty());

    ASSERT_TRUE(stream.AddData("abcdef", 6, false));
    EXPECT_FALSE(stream.Read(out, 7));
    EXPECT_FALSE(stream.Peek(out, 7));
    EXPECT_FALSE(stream.Skip(7));
    EXPECT_FALSE(stream.Skip(0));
    EXPECT_EQ(stream.GetSize(), 6u);

    ASSERT_TRUE(stream.Peek(out, 2));
    EXPECT_EQ(std::string(out, 2), "ab");
    ASSERT_TRUE(stream.Skip(1));
    ASSERT_TRUE(stream.Read(out, 3));
    EXPECT_EQ(std::string(out, 3), "bcd");
    EXPECT_EQ(stream.GetSize(), 2u);
    stream.Clear();
    EXPECT_TRUE(stream.IsEmpty());
    EXPECT_TRUE(stream.AddData(nullptr, 5, false));
    EXPECT_TRUE(stream.IsEmpty());
}

TEST(CStreamDataTest, CompressedPiecesInflateUnderEverySplit)
{
    const std::string plain = MixedData(20000, 3);
    CStreamData compressor(CStreamData::ModeCompress, 3);
    // Uneven pieces, flush only on the last one.
    std::mt19937 random(7);
    for (std::size_t at = 0; at < plain.size();)
    {
        const std::size_t count = std::min<std::size_t>(1 + random() % 3000, plain.size() - at);
        ASSERT_TRUE(compressor.AddData(plain.data() + at, static_cast<std::uint32_t>(count),
                                       at + count == plain.size()));
        at += count;
    }
    const std::string compressed = TakeAll(compressor);
    ASSERT_LT(compressed.size(), plain.size());

    for (std::size_t chunk = 1; chunk <= 64; ++chunk)
    {
        SCOPED_TRACE(chunk);
        ASSERT_EQ(Inflate(compressed, chunk), plain);
    }
    for (std::size_t chunk : {1000u, 4096u, 32768u, 1u << 20})
    {
        SCOPED_TRACE(chunk);
        ASSERT_EQ(Inflate(compressed, chunk), plain);
    }
}

TEST(CStreamDataTest, EachFlushEmitsEverythingTakenSoFar)
{
    CStreamData compressor(CStreamData::ModeCompress, 3);
    CStreamData decompressor(CStreamData::ModeDecompress, 0);
    std::string expected;
    for (unsigned round = 0; round < 20; ++round)
    {
        const std::string message = MixedData(100 + round * 997, round);
        expected += message;
        ASSERT_TRUE(
            compressor.AddData(message.data(), static_cast<std::uint32_t>(message.size()), false));
        ASSERT_TRUE(compressor.Flush());
        const std::string compressed = TakeAll(compressor);
        ASSERT_TRUE(decompressor.AddData(compressed.data(),
                                         static_cast<std::uint32_t>(compressed.size()), false));
        ASSERT_EQ(TakeAll(decompressor), message) << "round " << round;
    }
}

TEST(CStreamDataTest, DeflatedBytesInflateWithPythonZlib)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 with its zlib module is not available";
    }
    kltest::TempDir dir;
    const std::string plain = MixedData(100000, 4);
    const std::uint32_t types[] = {2, 3, 4, 5, 6, 7, 8};
    std::vector<std::string> files;
    for (std::uint32_t type : types)
    {
        CStreamData compressor(CStreamData::ModeCompress, type);
        ASSERT_TRUE(AddInChunks(compressor, plain, 7777, true));
        files.push_back(dir.File("deflated" + std::to_string(type)));
        WriteFile(files.back(), TakeAll(compressor));
    }
    // The streams are sync-flushed, never finished: python's streaming
    // decompressor takes them, its one-shot form would call them truncated.
    ASSERT_TRUE(kltest::RunPython("import sys, zlib\n"
                                  "for name in sys.argv[1:]:\n"
                                  "    d = zlib.decompressobj()\n"
                                  "    out = d.decompress(open(name, 'rb').read())\n"
                                  "    open(name + '.out', 'wb').write(out)\n",
                                  files)
                    .has_value());
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(types[i]);
        EXPECT_TRUE(ReadText(files[i] + ".out") == plain);
    }
}

TEST(CStreamDataTest, PythonCompressedBytesInflateUnchangedInChunksOfEverySize)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 with its zlib module is not available";
    }
    kltest::TempDir dir;
    const std::string plain = MixedData(12000, 5);
    WriteFile(dir.File("plain"), plain);
    ASSERT_TRUE(kltest::RunPython(
                    "import sys, zlib\n"
                    "data = open(sys.argv[1], 'rb').read()\n"
                    "for level in range(10):\n"
                    "    open(sys.argv[1] + str(level), 'wb').write(zlib.compress(data, level))\n",
                    {dir.File("plain")})
                    .has_value());
    for (int level : {0, 1, 6, 9})
    {
        SCOPED_TRACE(level);
        const std::string compressed = ReadText(dir.File("plain" + std::to_string(level)));
        ASSERT_FALSE(compressed.empty());
        for (std::size_t chunk = 1; chunk <= 64; ++chunk)
        {
            SCOPED_TRACE(chunk);
            ASSERT_EQ(Inflate(compressed, chunk), plain);
        }
        ASSERT_EQ(Inflate(compressed, compressed.size()), plain);
    }
}

// zlib can take the last input byte while output is still inside it (a
// match that runs past the output window). Every prefix of a stream must
// give everything it decodes to, as python's decompressor does, so that the
// end of a partner's command never waits for the next piece.
TEST(CStreamDataTest, EveryPrefixGivesAllItsOutputAndEverySplitTheSameBytes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 with its zlib module is not available";
    }
    kltest::TempDir dir;
    const auto lengths = kltest::RunPython(
        "import sys, zlib\n"
        "plain = (b'aho' * 14000)[:40000]\n"
        "c = zlib.compressobj(6)\n"
        "stream = c.compress(plain) + c.flush(zlib.Z_SYNC_FLUSH)\n"
        "open(sys.argv[1], 'wb').write(stream)\n"
        "open(sys.argv[2], 'wb').write(plain)\n"
        "for k in range(len(stream) + 1):\n"
        "    print(len(zlib.decompressobj().decompress(stream[:k])))\n",
        {dir.File("stream"), dir.File("plain")});
    ASSERT_TRUE(lengths.has_value());
    const std::string stream = ReadText(dir.File("stream"));
    const std::string plain = ReadText(dir.File("plain"));
    std::vector<std::size_t> prefixOutput;
    std::istringstream lines(*lengths);
    for (std::size_t length = 0; lines >> length;)
    {
        prefixOutput.push_back(length);
    }
    ASSERT_EQ(prefixOutput.size(), stream.size() + 1);

    for (std::size_t split = 0; split <= stream.size(); ++split)
    {
        SCOPED_TRACE(split);
        CStreamData decompressor(CStreamData::ModeDecompress, 0);
        ASSERT_TRUE(decompressor.AddData(stream.data(), static_cast<std::uint32_t>(split), false));
        ASSERT_EQ(decompressor.GetSize(), prefixOutput[split]);
        ASSERT_TRUE(decompressor.AddData(stream.data() + split,
                                         static_cast<std::uint32_t>(stream.size() - split), false));
        ASSERT_TRUE(TakeAll(decompressor) == plain);
    }
}

TEST(CStreamDataTest, BytesBehindAFinishedStreamAreRefusedButTheStreamIsKept)
{
    const std::string plain = MixedData(5000, 6);
    std::string finished(compressBound(plain.size()), '\0');
    uLongf size = finished.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(finished.data()), &size,
                        reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 6),
              Z_OK);
    finished.resize(size);

    CStreamData decompressor(CStreamData::ModeDecompress, 0);
    const std::string withTrailer = finished + "trailing";
    EXPECT_FALSE(decompressor.AddData(withTrailer.data(),
                                      static_cast<std::uint32_t>(withTrailer.size()), false));
    EXPECT_EQ(TakeAll(decompressor), plain);
    EXPECT_FALSE(decompressor.AddData("more", 4, false));
    EXPECT_TRUE(decompressor.IsEmpty());
}

TEST(CStreamDataTest, CorruptInputFailsAndResetCompressionRecovers)
{
    const std::string plain = MixedData(3000, 8);
    const std::string compressed = Deflate(plain);
    CStreamData decompressor(CStreamData::ModeDecompress, 0);
    std::string corrupt = compressed;
    corrupt[0] = 0x00;  // not a zlib header
    EXPECT_FALSE(
        decompressor.AddData(corrupt.data(), static_cast<std::uint32_t>(corrupt.size()), false));
    EXPECT_TRUE(decompressor.IsEmpty());

    decompressor.ResetCompression();
    EXPECT_TRUE(decompressor.AddData(compressed.data(),
                                     static_cast<std::uint32_t>(compressed.size()), false));
    EXPECT_EQ(TakeAll(decompressor), plain);
}

TEST(CStreamDataTest, ResetCompressionDropsHeldBytesAndAppliesTheNewType)
{
    const std::string plain(4000, 'x');
    CStreamData compressor(CStreamData::ModeCompress, 8);
    ASSERT_TRUE(compressor.AddData(plain.data(), 4000, true));
    EXPECT_GT(compressor.GetSize(), 4000u);  // stored blocks
    compressor.SetCompressionType(3);
    compressor.ResetCompression();
    EXPECT_TRUE(compressor.IsEmpty());
    ASSERT_TRUE(compressor.AddData(plain.data(), 4000, true));
    const std::string compressed = TakeAll(compressor);
    EXPECT_LT(compressed.size(), 100u);
    EXPECT_EQ(Inflate(compressed, compressed.size()), plain);
}

TEST(CStreamDataTest, ZlibBombStopsAtTheDecompressedSizeLimit)
{
    const std::string bomb = CompressedZeros(100u << 20);
    ASSERT_LT(bomb.size(), 200u * 1024);

    CStreamData decompressor(CStreamData::ModeDecompress, 0);
    EXPECT_FALSE(AddInChunks(decompressor, bomb, 16384, false));
    EXPECT_LE(decompressor.GetSize(), CStreamData::kDefaultMaxDecompressedBytes);
    EXPECT_LE(decompressor.GetCapacity(), CStreamData::kDefaultMaxDecompressedBytes + 1);

    // Still usable once the owner starts a new stream.
    decompressor.ResetCompression();
    const std::string compressed = Deflate("after the bomb");
    EXPECT_TRUE(decompressor.AddData(compressed.data(),
                                     static_cast<std::uint32_t>(compressed.size()), false));
    EXPECT_EQ(TakeAll(decompressor), "after the bomb");
}

TEST(CStreamDataTest, DecompressedSizeLimitAdmitsExactlyTheLimit)
{
    const std::string plain = MixedData(50000, 9);
    const std::string compressed = Deflate(plain);
    const struct
    {
        std::uint32_t limit;
        bool fits;
    } cases[] = {{50000, true}, {49999, false}, {1000, false}, {200000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        for (std::size_t chunk : {1u, 100u, 65536u})
        {
            SCOPED_TRACE(chunk);
            CStreamData decompressor(CStreamData::ModeDecompress, 0, c.limit);
            EXPECT_EQ(AddInChunks(decompressor, compressed, chunk, false), c.fits);
            EXPECT_LE(decompressor.GetSize(), c.limit);
            if (c.fits)
            {
                EXPECT_EQ(TakeAll(decompressor), plain);
            }
        }
    }
}

TEST(CStreamDataTest, ReadDataFromFileAppendsTheWholeFile)
{
    kltest::TempDir dir;
    const std::string content = MixedData(25001, 10);  // three 10,000-byte chunks
    WriteFile(dir.File("data.bin"), content);
    const std::wstring path = Utf8ToWString(dir.File("data.bin"));

    CStreamData plainBuffer(CStreamData::ModePlain, 0);
    plainBuffer.ReadDataFromFile(path);
    EXPECT_EQ(TakeAll(plainBuffer), content);

    CStreamData compressor(CStreamData::ModeCompress, 3);
    compressor.ReadDataFromFile(path);
    const std::string compressed = TakeAll(compressor);
    EXPECT_EQ(Inflate(compressed, 333), content);
}

TEST(CStreamDataTest, ReadDataFromFileReportsMissingAndEmptyFiles)
{
    kltest::TempDir dir;
    WriteFile(dir.File("empty"), "");
    CStreamData stream(CStreamData::ModePlain, 0);
    const struct
    {
        std::string file;
        std::string message;
    } cases[] = {
        {"empty", "ReadDataFromFile(): empty file"},
        {"missing",
         "ReadDataFromFile(): failed to open '" + dir.File("missing") + "' with error 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        try
        {
            stream.ReadDataFromFile(Utf8ToWString(dir.File(c.file)));
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CStreamDataTest, OneProducerAndOneConsumerShareABuffer)
{
    const std::string data = MixedData(1 << 20, 11);
    CStreamData stream(CStreamData::ModePlain, 0);
    std::thread producer(
        [&]
        {
            for (std::size_t at = 0; at < data.size(); at += 1000)
            {
                const auto count =
                    static_cast<std::uint32_t>(std::min<std::size_t>(1000, data.size() - at));
                stream.AddData(data.data() + at, count, false);
            }
        });
    std::string received;
    char chunk[777];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < data.size() && std::chrono::steady_clock::now() < deadline)
    {
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(sizeof chunk, data.size() - received.size()));
        if (stream.Read(chunk, count))
        {
            received.append(chunk, count);
        }
        else
        {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(received == data);
}

}  // namespace
}  // namespace klhelper
