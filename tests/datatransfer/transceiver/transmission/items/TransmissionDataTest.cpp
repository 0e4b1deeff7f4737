#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/errors/CException.h"
#include "core/text/TextConversion.h"
#include "datatransfer/transceiver/transmission/items/CFileWriterMac.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"
#include "datatransfer/transceiver/transmission/items/NSDataStream.h"
#include "datatransfer/transceiver/transmission/items/NSFileHandleStream.h"
#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"
#include "tests/support/FileTree.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"

namespace kldatatransceiver
{
namespace
{

namespace fs = std::filesystem;

klhelper::ByteArrayTuple SourcePattern(std::uint32_t size)
{
    auto bytes = klhelper::ByteArrayTuple::Allocate(size);
    for (std::uint32_t i = 0; i < size; ++i)
    {
        bytes.Data()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

std::vector<std::uint32_t> ReadLengths(ITransmissionData& source, std::uint32_t maximum, int reads)
{
    std::vector<std::uint8_t> buffer(maximum);
    std::vector<std::uint32_t> lengths;
    for (int i = 0; i < reads; ++i)
    {
        std::uint32_t length = 99;
        EXPECT_EQ(ITransmissionData::ReadOk, source.Read(buffer.data(), maximum, length));
        lengths.push_back(length);
    }
    return lengths;
}

TEST(NSDataStreamTest, SlicesOfTheFirstReadUntilTheEnd)
{
    struct Case
    {
        std::uint32_t size;
        std::vector<std::uint32_t> lengths;
    };
    const Case cases[] = {
        {100, {100, 0, 0}},
        {2 * 32255, {32255, 32255, 0}},
        {32256, {32255, 1, 0}},
        {0, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        NSDataStream stream(SourcePattern(c.size));
        EXPECT_EQ(c.lengths, ReadLengths(stream, 32255, static_cast<int>(c.lengths.size())));
        stream.Rewind();
        EXPECT_EQ(c.lengths, ReadLengths(stream, 32255, static_cast<int>(c.lengths.size())));
    }
}

TEST(NSDataStreamTest, ReadsTheBytesInOrderAndStoresACopy)
{
    const auto data = SourcePattern(1000);
    NSDataStream stream(data);
    std::vector<std::uint8_t> collected(1000);
    std::uint32_t length = 0;
    stream.Read(collected.data(), 600, length);
    ASSERT_EQ(600u, length);
    stream.Read(collected.data() + 600, 600, length);
    ASSERT_EQ(400u, length);
    EXPECT_EQ(0, std::memcmp(collected.data(), data.Data(), 1000));

    kltest::TempDir dir;
    stream.StoreCopy(klhelper::Utf8ToWString(dir.File("copy.bin")));
    std::ifstream in(dir.File("copy.bin"), std::ios::binary);
    const std::vector<char> stored((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(1000u, stored.size());
    EXPECT_EQ(0, std::memcmp(stored.data(), data.Data(), 1000));
}

TEST(NSFileHandleStreamTest, ReadsSelectedFilesAndReportsUnreadableOnesAsFailures)
{
    kltest::TempDir dir;
    {
        std::ofstream(dir.File("a.bin"), std::ios::binary) << "hello world";
    }
    NSFileHandleStream stream(std::vector<std::wstring>{klhelper::Utf8ToWString(dir.File("a.bin")),
                                                        klhelper::Utf8ToWString(dir.File("gone"))});
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t length = 0;

    stream.SelectItem(0);
    EXPECT_EQ(ITransmissionData::ReadOk, stream.Read(buffer.data(), 64, length));
    EXPECT_EQ(11u, length);
    EXPECT_EQ(0, std::memcmp(buffer.data(), "hello world", 11));
    EXPECT_EQ(ITransmissionData::ReadOk, stream.Read(buffer.data(), 64, length));
    EXPECT_EQ(0u, length);

    // A missing file and an index that is not offered are read errors, not
    // complete empty items.
    for (std::uint32_t index : {1u, 7u})
    {
        SCOPED_TRACE(index);
        stream.SelectItem(index);
        length = 5;
        EXPECT_EQ(ITransmissionData::ReadFailed, stream.Read(buffer.data(), 64, length));
        EXPECT_EQ(0u, length);
    }
    stream.SelectItem(0);
    EXPECT_EQ(ITransmissionData::ReadOk, stream.Read(buffer.data(), 5, length));
    EXPECT_EQ(5u, length);
}

TEST(ExtendedDataTest, RoundTripsAndRefusesShortRecords)
{
    const ExtendedData item(13, 4, klhelper::ByteArrayTuple::Copy("abc", 3));
    const auto record = item.Serialize();
    const std::uint8_t expected[] = {13, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    ASSERT_EQ(sizeof(expected), record.Length());
    EXPECT_EQ(0, std::memcmp(expected, record.Data(), sizeof(expected)));

    const auto parsed = ExtendedData::Parse(record);
    EXPECT_EQ(13u, parsed.GetFormat());
    EXPECT_EQ(4u, parsed.GetIndex());
    EXPECT_TRUE(parsed.GetData().ContentEquals(item.GetData()));

    const auto empty = ExtendedData::Parse(ExtendedData(1, 2, {}).Serialize());
    EXPECT_EQ(0u, empty.GetData().Length());

    const std::uint8_t huge[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    for (const auto& input :
         {klhelper::ByteArrayTuple::Copy(expected, 11),
          klhelper::ByteArrayTuple::Copy(expected, sizeof(expected) - 1),
          klhelper::ByteArrayTuple::Copy(huge, sizeof(huge)), klhelper::ByteArrayTuple()})
    {
        SCOPED_TRACE(input.Length());
        try
        {
            ExtendedData::Parse(input);
            ADD_FAILURE() << "parsed";
        }
        catch (const klhelper::CException& error)
        {
            EXPECT_STREQ("not enough data available to parse ExtendedData", error.what());
        }
    }
}

TEST(ReceivedNamesTest, OnlyPlainSingleComponentsBecomePathsInTheFolder)
{
    const std::pair<std::wstring, bool> names[] = {
        {L"report.pdf", true},
        {L"..x", true},
        {L".hidden", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"a/b", false},
        {L"..\\x", false},
        {std::wstring(L"a\0b", 3), false},
        {L"/etc", false},
        {L"line\nbreak.txt", false},
        {L"tab\tname", false},
        {L"\x1f", false},
        {L"del\x7f", true},
    };
    for (const auto& [name, acceptable] : names)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(name));
        EXPECT_EQ(acceptable, IsAcceptableEntryName(name));
        const std::string joined = JoinEntryPath(L"/tmp/dest/", name);
        EXPECT_EQ(acceptable, !joined.empty());
        if (acceptable)
        {
            EXPECT_EQ(fs::path("/tmp/dest"), fs::path(joined).parent_path());
        }
    }
}

TEST(ReceivedNamesTest, FreeNamesCountUpBeforeTheExtension)
{
    kltest::TempDir dir;
    const std::wstring folder = klhelper::Utf8ToWString(dir.Path());
    EXPECT_EQ(L"a.txt", FreeEntryName(folder, L"a.txt"));
    std::ofstream(dir.File("a.txt")) << "x";
    std::ofstream(dir.File("a (1).txt")) << "x";
    EXPECT_EQ(L"a (2).txt", FreeEntryName(folder, L"a.txt"));
    std::ofstream(dir.File(".profile")) << "x";
    EXPECT_EQ(L".profile (1)", FreeEntryName(folder, L".profile"));
    EXPECT_EQ(L"", FreeEntryName(folder, L".."));
}

struct WriterFixture : ::testing::Test
{
    WriterFixture()
        : writer([this](const FileWriterEvent& event) { events.push_back(event); }, 9,
                 klhelper::Utf8ToWString(dir.Path()))
    {
    }

    std::vector<std::uint32_t> Types() const
    {
        std::vector<std::uint32_t> types;
        for (const auto& event : events)
        {
            types.push_back(event.type);
        }
        return types;
    }

    static LegacyFileInfo File(const std::string& name, bool folder = false)
    {
        return LegacyFileInfo(1, name, "", 0, folder ? LegacyFileInfo::kAttributeDirectory : 0, {},
                              {});
    }

    kltest::TempDir dir;
    std::vector<FileWriterEvent> events;
    CFileWriterMac writer;
};

TEST_F(WriterFixture, WritesClosesAndFinishesWithEvents)
{
    ASSERT_TRUE(writer.CreateFile(File("out.bin")));
    ASSERT_TRUE(writer.WriteData(reinterpret_cast<const std::uint8_t*>("abcdef"), 6));
    ASSERT_TRUE(writer.FinishTransfer());
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 6, 5}), Types());
    EXPECT_EQ(6u, events[1].bytes);
    EXPECT_EQ(9u, events[1].id);
    EXPECT_EQ(klhelper::Utf8ToWString(dir.File("out.bin")), events[2].path);
    EXPECT_EQ(fs::path(dir.Path()), fs::path(klhelper::WStringToUtf8(events[3].path)));
    EXPECT_EQ(6u, fs::file_size(dir.File("out.bin")));
    EXPECT_FALSE(writer.CloseFile());
}

TEST_F(WriterFixture, AbandonedItemsAreDeletedOnceAndOnlyWhileOpen)
{
    ASSERT_TRUE(writer.CreateFile(File("a.bin")));
    EXPECT_TRUE(writer.AbortFile());
    EXPECT_FALSE(fs::exists(dir.File("a.bin")));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 6, 4}), Types());
    EXPECT_EQ(klhelper::Utf8ToWString(dir.File("a.bin")), events[2].path);

    events.clear();
    EXPECT_FALSE(writer.RemoveFile());
    EXPECT_TRUE(writer.DiscardFile());
    EXPECT_TRUE(events.empty());

    ASSERT_TRUE(writer.CreateFile(File("b.bin")));
    EXPECT_TRUE(writer.DiscardFile());
    EXPECT_FALSE(fs::exists(dir.File("b.bin")));
}

TEST_F(WriterFixture, FolderItemsCreateNothingAndRefuseData)
{
    kltest::LogFileCapture log;
    ASSERT_TRUE(writer.CreateFile(File("sub", true)));
    EXPECT_EQ((std::vector<std::uint32_t>{1}), Types());
    EXPECT_FALSE(fs::exists(dir.File("sub")));
    EXPECT_FALSE(writer.WriteData(reinterpret_cast<const std::uint8_t*>("x"), 1));
    EXPECT_TRUE(log.Contains("FileWriter: write attempt to closed file 1 bytes"));
}

TEST_F(WriterFixture, NamesWithFolderPartsLandInTheFolderAndUnsafeOnesAreRefused)
{
    // The last component of a stored name with a folder part.
    ASSERT_TRUE(writer.CreateFile(File("deep/inner.bin")));
    EXPECT_TRUE(writer.AbortFile());
    EXPECT_EQ(klhelper::Utf8ToWString(dir.File("inner.bin")), events.back().path);

    kltest::LogFileCapture log;
    events.clear();
    for (const char* name : {"..", "x\\..\\..\\y", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writer.CreateFile(File(name)));
    }
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.Contains("FileWriter: could not create file"));
}

TEST_F(WriterFixture, HostileNamesAndLinksWriteNothingOutsideTheFolder)
{
    kltest::TempDir outside;
    std::ofstream(outside.File("victim")) << "mine";
    fs::create_symlink(outside.File("victim"), dir.File("link.txt"));
    fs::create_symlink(outside.Path(), dir.File("linked"));
    const std::string before = kltest::ListTree(dir.Path());

    struct Case
    {
        std::string name;
        const char* logged;
    };
    const Case cases[] = {
        {std::string("plain\0.exe", 10), "plain\\x00.exe"},
        {"line\nbreak.txt", "line\\nbreak.txt"},
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"..", "/.."},
        {"link.txt", "link.txt (Too many levels of symbolic links)"},
        {"linked", "linked ("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        kltest::LogFileCapture log;
        EXPECT_FALSE(writer.CreateFile(File(c.name)));
        EXPECT_FALSE(writer.WriteData(reinterpret_cast<const std::uint8_t*>("theirs"), 6));
        EXPECT_EQ(1u, log.CountContaining("FileWriter: could not create file")) << log.Text();
        EXPECT_EQ(1u, log.CountContaining(c.logged)) << log.Text();
        EXPECT_EQ(before, kltest::ListTree(dir.Path()));
    }
    EXPECT_TRUE(events.empty());

    // Kept existing: the link counts as taken, the item gets a plain file.
    writer.SetKeepExisting(true);
    ASSERT_TRUE(writer.CreateFile(File("link.txt")));
    ASSERT_TRUE(writer.WriteData(reinterpret_cast<const std::uint8_t*>("theirs"), 6));
    ASSERT_TRUE(writer.CloseFile());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File("link (1).txt"))));
    EXPECT_EQ(4u, fs::file_size(outside.File("victim")));
    EXPECT_EQ(1u, std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()));
}

TEST_F(WriterFixture, KeepingExistingFilesGivesAFreeName)
{
    std::ofstream(dir.File("same.txt")) << "mine";
    writer.SetKeepExisting(true);
    ASSERT_TRUE(writer.CreateFile(File("same.txt")));
    ASSERT_TRUE(writer.WriteData(reinterpret_cast<const std::uint8_t*>("theirs"), 6));
    ASSERT_TRUE(writer.CloseFile());
    EXPECT_EQ(4u, fs::file_size(dir.File("same.txt")));
    EXPECT_EQ(6u, fs::file_size(dir.File("same (1).txt")));
    EXPECT_EQ(dir.File("same (1).txt"), writer.GetItemPath());
}

}  // namespace
}  // namespace kldatatransceiver
