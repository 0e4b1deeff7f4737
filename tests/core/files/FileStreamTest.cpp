#include "core/files/FileStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using klhelper::FileStream;

// Bytes that differ from position to position, so that a CRC over the wrong
// range or in the wrong order shows.
std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 0x12345678;
    for (char& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

using kltest::ReadText;
using kltest::WriteFile;

// zlib.crc32 of the first n bytes of a file for each (path, n) asked (n 0
// for the whole file), in one interpreter run; one number per line.
struct CrcQuestion
{
    std::string path;
    std::uint64_t length;
};

std::vector<std::uint32_t> PythonCrcs(const std::vector<CrcQuestion>& questions)
{
    std::vector<std::string> args;
    for (const CrcQuestion& question : questions)
    {
        args.push_back(question.path);
        args.push_back(std::to_string(question.length));
    }
    const auto output = kltest::RunPython(
        "import sys, zlib\n"
        "a = sys.argv[1:]\n"
        "for path, n in zip(a[0::2], a[1::2]):\n"
        "    data = open(path, 'rb').read()\n"
        "    print(zlib.crc32(data if n == '0' else data[:int(n)]))\n",
        args);
    std::vector<std::uint32_t> crcs;
    if (output)
    {
        std::istringstream lines(*output);
        std::uint64_t value = 0;
        while (lines >> value)
        {
            crcs.push_back(static_cast<std::uint32_t>(value));
        }
    }
    return crcs;
}

// The CRC of each question's length, computed with the stream positioned at
// `start`, which must be restored afterwards.
void ExpectCrcs(const std::vector<CrcQuestion>& questions,
                const std::vector<std::uint64_t>& askedLengths, std::uint64_t start)
{
    const std::vector<std::uint32_t> expected = PythonCrcs(questions);
    ASSERT_EQ(questions.size(), expected.size());
    for (std::size_t i = 0; i < questions.size(); ++i)
    {
        SCOPED_TRACE(questions[i].path + " length " + std::to_string(askedLengths[i]));
        FileStream stream;
        ASSERT_TRUE(stream.Open(questions[i].path, std::ios::in | std::ios::binary));
        stream.Seek(static_cast<std::int64_t>(start), std::ios::beg);
        const std::uint64_t position = stream.GetPosition();
        EXPECT_EQ(expected[i], stream.CalculateCRC32(askedLengths[i]));
        EXPECT_EQ(position, stream.GetPosition()) << "position restored";
    }
}

TEST(FileStreamTest, CrcAgreesWithZlibForWholeFilesAndPrefixes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available to compute the reference CRCs";
    }
    kltest::TempDir dir;
    std::vector<CrcQuestion> questions;
    std::vector<std::uint64_t> lengths;
    for (std::size_t size : {0, 1, 100, 65535, 65536, 65537, 200000})
    {
        const std::string path = dir.File("data" + std::to_string(size));
        WriteFile(path, PatternBytes(size));
        // The whole file (0), the first byte, half the file and one full chunk.
        const std::set<std::uint64_t> asked{0, 1, size / 2, 65536};
        for (std::uint64_t length : asked)
        {
            if (length <= size)
            {
                questions.push_back({path, length});
                lengths.push_back(length);
            }
        }
    }
    ExpectCrcs(questions, lengths, 5);
}

// A sparse file's holes read as zeros: its CRC is the same whether they are
// read or combined, for prefixes ending in a hole or in data.
TEST(FileStreamTest, CrcOfASparseFileAgreesWithZlibOverItsBytes)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available to compute the reference CRCs";
    }
    kltest::TempDir dir;
    constexpr std::uint64_t kSize = 3u << 20;
    const struct
    {
        const char* name;
        std::vector<std::uint64_t> dataAt;  // 5,000 pattern bytes at each
    } files[] = {
        {"all hole", {}},
        {"data at the start and past a chunk's edge", {0, 65536 * 7 + 100}},
        {"data in the middle and at the end", {1u << 20, kSize - 5000}},
    };
    std::vector<CrcQuestion> questions;
    std::vector<std::uint64_t> lengths;
    for (const auto& file : files)
    {
        const std::string path = dir.File(file.name);
        WriteFile(path, "");
        {
            std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
            for (const std::uint64_t at : file.dataAt)
            {
                out.seekp(static_cast<std::streamoff>(at));
                out << PatternBytes(5000);
            }
        }
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSize)), 0);
        for (const std::uint64_t length :
             {std::uint64_t{0}, std::uint64_t{2000}, std::uint64_t{65536 * 7 + 2000},
              std::uint64_t{(1u << 20) + 1}, kSize - 1})
        {
            questions.push_back({path, length});
            lengths.push_back(length);
        }
    }
    ExpectCrcs(questions, lengths, 3);
}

TEST(FileStreamTest, CrcLeavesOutTheShortLastChunkOfATooLongLength)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available to compute the reference CRCs";
    }
    kltest::TempDir dir;
    struct Case
    {
        std::size_t fileSize;
        std::uint64_t length;
        std::uint64_t coveredBytes;  // what the CRC must cover
    } cases[] = {{100, 200, 0}, {70000, 80000, 65536}, {65536, 65537, 65536}};
    std::vector<CrcQuestion> questions;
    std::vector<std::uint64_t> lengths;
    for (const Case& c : cases)
    {
        const std::string path = dir.File("short" + std::to_string(c.fileSize));
        WriteFile(path, PatternBytes(c.fileSize));
        // Python's "0" means the whole file; the CRC of no bytes is 0 anyway.
        questions.push_back({path, c.coveredBytes});
        lengths.push_back(c.length);
    }
    const std::vector<std::uint32_t> expected = PythonCrcs(questions);
    ASSERT_EQ(3u, expected.size());
    for (std::size_t i = 0; i < questions.size(); ++i)
    {
        SCOPED_TRACE(questions[i].path);
        FileStream stream;
        ASSERT_TRUE(stream.Open(questions[i].path, std::ios::in | std::ios::binary));
        stream.Seek(7, std::ios::beg);
        EXPECT_EQ(cases[i].coveredBytes == 0 ? 0u : expected[i], stream.CalculateCRC32(lengths[i]));
        EXPECT_EQ(7u, stream.GetPosition());
    }
}

TEST(FileStreamTest, PositionFollowsReadsWritesAndSeeks)
{
    kltest::TempDir dir;
    const std::string path = dir.File("stream");
    FileStream stream;
    ASSERT_TRUE(
        stream.Open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary));
    EXPECT_EQ(path, stream.GetFilePath());

    EXPECT_EQ(10, stream.Write("0123456789", 10));
    EXPECT_EQ(10u, stream.GetPosition());
    EXPECT_EQ("0123456789", ReadText(path)) << "each write reaches the file";

    stream.Seek(3, std::ios::beg);
    EXPECT_EQ(3u, stream.GetPosition());
    char buffer[16] = {};
    EXPECT_EQ(4, stream.Read(buffer, 4));
    EXPECT_EQ("3456", std::string(buffer, 4));
    EXPECT_EQ(7u, stream.GetPosition());

    stream.Seek(-2, std::ios::cur);
    EXPECT_EQ(5u, stream.GetPosition());
    EXPECT_EQ(2, stream.Write("ab", 2)) << "a write right after a read";
    EXPECT_EQ(7u, stream.GetPosition());

    EXPECT_EQ(10u, stream.GetSize());
    EXPECT_EQ(7u, stream.GetPosition()) << "GetSize keeps the position";

    EXPECT_EQ(3, stream.Read(buffer, 16)) << "a short read at the end";
    EXPECT_EQ("789", std::string(buffer, 3));
    EXPECT_EQ(10u, stream.GetPosition());

    stream.SeekToBegin();
    EXPECT_EQ(0u, stream.GetPosition());
    stream.Seek(-5, std::ios::beg);
    EXPECT_EQ(0u, stream.GetPosition()) << "a refused seek keeps the position";
    stream.SeekToEnd();
    EXPECT_EQ(10u, stream.GetPosition());
    EXPECT_EQ(3, stream.Write("xyz", 3));
    EXPECT_EQ(13u, stream.GetPosition());
    EXPECT_EQ("01234ab789xyz", ReadText(path));

    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ("", stream.GetFilePath());
    EXPECT_EQ(0u, stream.GetPosition());
    EXPECT_EQ(0u, stream.GetSize());
}

TEST(FileStreamTest, OpenReplacesTheFileAndFailsCleanly)
{
    kltest::TempDir dir;
    WriteFile(dir.File("a"), "aaaa");
    FileStream stream;
    ASSERT_TRUE(stream.Open(dir.File("a"), std::ios::in | std::ios::binary));
    stream.SeekToEnd();
    EXPECT_EQ(4u, stream.GetPosition());

    EXPECT_FALSE(stream.Open(dir.File("missing"), std::ios::in));
    EXPECT_FALSE(stream.IsOpen()) << "the previous file was closed first";
    EXPECT_EQ("", stream.GetFilePath());
    EXPECT_EQ(0u, stream.GetPosition());
    EXPECT_EQ(0u, stream.CalculateCRC32(0)) << "CRC of nothing";
}

TEST(FileStreamTest, EmptyFileHasTheCrcOfNoBytes)
{
    kltest::TempDir dir;
    WriteFile(dir.File("empty"), "");
    FileStream stream;
    ASSERT_TRUE(stream.Open(dir.File("empty"), std::ios::in | std::ios::binary));
    EXPECT_EQ(0u, stream.CalculateCRC32(0));
    EXPECT_EQ(0u, stream.GetPosition());
}

TEST(FileStreamTest, WriteReportsAFailedFlush)
{
    FileStream stream;
    if (!stream.Open("/dev/full", std::ios::out | std::ios::binary))
    {
        GTEST_SKIP() << "/dev/full is not available";
    }
    EXPECT_EQ(-1, stream.Write("abc", 3));
}

}  // namespace
