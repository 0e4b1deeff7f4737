#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/errors/CException.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "tests/support/TestBytes.h"

namespace kldatatransceiver
{
namespace
{

using klhelper::ByteArrayTuple;
using klhelper::ParticipantIdentifier;

// The golden forms were written with python's struct module ("<B q I" and
// so on) and str.encode("utf-16-le").
const char* const kInformation = "080807060504030201d4c3b2a1";
const char* const kRow =
    "0100000006000000610062006300000000000100000001000000050000000000000002000000787904000000"
    "6400650001000000";
const char* const kContent =
    "0700000008000000080706050403020101000000340000000100000006000000610062006300000000000100"
    "0000010000000500000000000000020000007879040000006400650001000000";
// "a/U+1F600.txt": a name outside the basic plane, four bytes in UTF-16.
const char* const kDescriptor =
    "010000000001090000006400000000000000c800000000000000c8000000000000000a000000000000001000"
    "000061002f003dd800de2e00740078007400";
const char* const kGroup =
    "010000003e000000010000000001090000006400000000000000c800000000000000c8000000000000000a00"
    "0000000000001000000061002f003dd800de2e00740078007400";

const ParticipantIdentifier kParticipant(0x0102030405060708LL);

ByteArrayTuple Tuple(const kltest::Bytes& bytes)
{
    return ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

ByteArrayTuple Tuple(const std::string& hex)
{
    return Tuple(kltest::FromHex(hex));
}

ClipboardContentRow GoldenRow()
{
    return ClipboardContentRow(L"abc", L"de", 5, ByteArrayTuple::Copy("xy", 2));
}

ClipboardFileDescriptor GoldenDescriptor()
{
    return ClipboardFileDescriptor(1, 0, 1, 100, 200, 200, L"a/\U0001F600.txt", 9, 10);
}

TEST(ClipboardRecordsTest, EveryRecordWritesItsGoldenBytes)
{
    EXPECT_EQ(kInformation, kltest::ToHex(ClipboardInformation::Serialize(
                                ClipboardInformation(kParticipant, 0xA1B2C3D4))));
    EXPECT_EQ(kRow, kltest::ToHex(ClipboardContentRow::Serialize(GoldenRow())));
    ClipboardContent content(7, {std::make_shared<ClipboardContentRow>(GoldenRow())});
    content.SetSourceParticipant(kParticipant);
    EXPECT_EQ(kContent, kltest::ToHex(ClipboardContent::Serialize(content)));
    EXPECT_EQ(kDescriptor, kltest::ToHex(ClipboardFileDescriptor::Serialize(GoldenDescriptor())));
    EXPECT_EQ(kGroup,
              kltest::ToHex(ClipboardFileGroupDescriptor::Serialize(ClipboardFileGroupDescriptor(
                  {std::make_shared<ClipboardFileDescriptor>(GoldenDescriptor())}))));
}

TEST(ClipboardRecordsTest, GoldenBytesReadBackToEveryField)
{
    const auto information = ClipboardInformation::Deserialize(Tuple(kInformation));
    EXPECT_EQ(kParticipant, information.GetParticipant());
    EXPECT_EQ(0xA1B2C3D4u, information.GetSnapshotId());

    const auto content = ClipboardContent::Deserialize(Tuple(kContent));
    EXPECT_EQ(7u, content.GetSnapshotId());
    EXPECT_EQ(kParticipant, content.GetSourceParticipant());
    ASSERT_EQ(1u, content.GetRowCount());
    const auto& row = *content.GetRows()[0];
    EXPECT_EQ(L"abc", row.GetFormatName());
    EXPECT_EQ(L"de", row.GetSourceFormat());
    EXPECT_EQ(5u, row.GetDataSize());
    EXPECT_EQ("7879", kltest::ToHex(row.GetIncludedData()));
    EXPECT_EQ(1u, row.GetRowFlag());
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 1, 1}), row.GetReserved());

    const auto group = ClipboardFileGroupDescriptor::Deserialize(Tuple(kGroup));
    ASSERT_EQ(1u, group.GetDescriptors().size());
    const auto& descriptor = *group.GetDescriptors()[0];
    EXPECT_EQ(1u, descriptor.GetType());
    EXPECT_TRUE(descriptor.IsRoot());
    EXPECT_EQ(100, descriptor.GetCreationTime());
    EXPECT_EQ(200, descriptor.GetModificationTime());
    EXPECT_EQ(L"a/\U0001F600.txt", descriptor.GetRelativePath());
    EXPECT_EQ(9u, descriptor.GetIndex());
    EXPECT_EQ(10u, descriptor.GetSize());
}

// Every prefix of a record fails with the message of the record that runs
// short: a content with a short row fails with the row's.
TEST(ClipboardRecordsTest, EveryTruncationIsRefusedWithItsRecordsMessage)
{
    struct Case
    {
        const char* name;
        const char* golden;
        std::function<void(const ByteArrayTuple&)> parse;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"information", kInformation,
         [](const ByteArrayTuple& b) { ClipboardInformation::Deserialize(b); },
         "ClipboardInformation"},
        {"row", kRow, [](const ByteArrayTuple& b) { ClipboardContentRow::Deserialize(b); },
         "ClipboardContentRow"},
        // Every row's declared bytes are checked before any row is read.
        {"content", kContent, [](const ByteArrayTuple& b) { ClipboardContent::Deserialize(b); },
         "ClipboardContent"},
        {"descriptor", kDescriptor,
         [](const ByteArrayTuple& b) { ClipboardFileDescriptor::Deserialize(b); },
         "ClipboardFileDescriptor"},
        {"group", kGroup,
         [](const ByteArrayTuple& b) { ClipboardFileGroupDescriptor::Deserialize(b); },
         "ClipboardFileGroupDescriptor"},
    };
    for (const auto& c : cases)
    {
        const kltest::Bytes bytes = kltest::FromHex(c.golden);
        for (std::size_t length = 0; length < bytes.size(); ++length)
        {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(length) + " bytes");
            const kltest::Bytes prefix(bytes.begin(), bytes.begin() + length);
            try
            {
                c.parse(Tuple(prefix));
                ADD_FAILURE() << "parsed";
            }
            catch (const klhelper::CException& e)
            {
                EXPECT_EQ(0, e.GetCode());
                EXPECT_EQ(std::string("not enough data available to parse ") + c.message, e.what());
            }
        }
        EXPECT_NO_THROW(c.parse(Tuple(bytes)));
    }
}

TEST(ClipboardRecordsTest, OddLengthsAndEmptyEntriesAreReadAsTheFormSays)
{
    // A participant of length 0 and of length 4 is the invalid one.
    const auto none = ClipboardInformation::Deserialize(Tuple("0004030201"));
    EXPECT_EQ(ParticipantIdentifier(), none.GetParticipant());
    EXPECT_EQ(0x01020304u, none.GetSnapshotId());
    const auto four = ClipboardInformation::Deserialize(Tuple("04aabbccdd04030201"));
    EXPECT_EQ(ParticipantIdentifier(), four.GetParticipant());
    EXPECT_EQ(0x01020304u, four.GetSnapshotId());

    const auto empty = ClipboardContent::Deserialize(Tuple("050000000000000000000000"));
    EXPECT_EQ(0u, empty.GetRowCount());
    EXPECT_EQ(ParticipantIdentifier(), empty.GetSourceParticipant());
    // Three entries of length 0 are skipped; three declared and two there
    // is short.
    EXPECT_EQ(0u, ClipboardContent::Deserialize(
                      Tuple("05000000000000000300000000000000000000000000000000"))
                      .GetRowCount());
    EXPECT_THROW(ClipboardContent::Deserialize(Tuple("0500000000000000030000000000000000000000")),
                 klhelper::CException);

    // A row too short for itself fails with the row's message.
    try
    {
        ClipboardContent::Deserialize(Tuple("0500000000000000010000000400000001000000"));
        ADD_FAILURE() << "parsed";
    }
    catch (const klhelper::CException& e)
    {
        EXPECT_STREQ("not enough data available to parse ClipboardContentRow", e.what());
    }

    // A row of empty names and no data is exactly 40 bytes and keeps its
    // reserved values.
    const ClipboardContentRow bare(L"", L"", 0, ByteArrayTuple(), 0, 7, 8, 9, 10);
    const auto bareBytes = ClipboardContentRow::Serialize(bare);
    EXPECT_EQ(40u, bareBytes.Length());
    const auto back = ClipboardContentRow::Deserialize(bareBytes);
    EXPECT_EQ((std::vector<std::uint32_t>{7, 8, 9, 10}), back.GetReserved());
    EXPECT_EQ(0u, back.GetRowFlag());
    EXPECT_FALSE(back.HasIncludedData());

    // A declared length near 4 GiB is no reason to read or allocate.
    kltest::Bytes huge = kltest::FromHex(kRow);
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    EXPECT_THROW(ClipboardContentRow::Deserialize(Tuple(huge)), klhelper::CException);
    // Trailing bytes are ignored.
    kltest::Bytes longer = kltest::FromHex(kInformation);
    longer.push_back(0x55);
    EXPECT_EQ(0xA1B2C3D4u, ClipboardInformation::Deserialize(Tuple(longer)).GetSnapshotId());
}

TEST(ClipboardRecordsTest, RowsOfAFormatAreRemovedInOrderAndEmptyRowsRefused)
{
    ClipboardContent content(1, {});
    EXPECT_FALSE(content.AddRow(nullptr));
    for (const wchar_t* name : {L"a", L"KLClipboard", L"b", L"KLClipboard"})
    {
        content.AddRow(std::make_shared<ClipboardContentRow>(name, L"", 1, ByteArrayTuple()));
    }
    content.RemoveRowsOfFormat(L"KLClipboar");
    EXPECT_EQ(4u, content.GetRowCount());
    content.RemoveRowsOfFormat(L"KLClipboard");
    ASSERT_EQ(2u, content.GetRowCount());
    EXPECT_EQ(L"a", content.GetRows()[0]->GetFormatName());
    EXPECT_EQ(L"b", content.GetRows()[1]->GetFormatName());
}

TEST(ClipboardRecordsTest, PasteboardTypesMapToTheCommonFormatsAndBack)
{
    const struct
    {
        const wchar_t* type;
        const wchar_t* common;
    } toCommon[] = {
        {L"text/uri-list", L"com.kolmarinth.clipboard.file-group-descriptor"},
        {L"text/plain;charset=utf-8", L"com.kolmarinth.clipboard.unicode-plain-text"},
        {L"text/plain;charset=utf-16le", L"com.kolmarinth.clipboard.unicode-plain-text"},
        {L"text/html", L"com.kolmarinth.clipboard.html"},
        {L"text/rtf", L"com.kolmarinth.clipboard.rtf"},
        {L"image/png", L"com.kolmarinth.clipboard.image"},
        {L"com.kolmarinth.KLClipboard", L"com.kolmarinth.KLClipboard"},
        {L"application/x-other", L"application/x-other"},
    };
    for (const auto& c : toCommon)
    {
        EXPECT_EQ(c.common, PasteboardCommonFormat(c.type)) << c.type;
    }
    const struct
    {
        const wchar_t* name;
        const wchar_t* type;
    } toNative[] = {
        {L"com.kolmarinth.clipboard.file-group-descriptor", L"text/uri-list"},
        {L"com.kolmarinth.clipboard.unicode-plain-text", L"text/plain;charset=utf-16le"},
        {L"com.kolmarinth.clipboard.html", L"text/html"},
        {L"com.kolmarinth.clipboard.rtf", L"text/rtf"},
        {L"com.kolmarinth.clipboard.image", L"image/png"},
        {L"com.kolmarinth.clipboard.file-contents", L"com.kolmarinth.clipboard.file-contents"},
        {L"text/html", L"text/html"},
    };
    for (const auto& c : toNative)
    {
        EXPECT_EQ(c.type, PasteboardNativeFormat(c.name)) << c.name;
    }
    EXPECT_TRUE(IsPasteboardCommonFormat(L"com.kolmarinth.clipboard.file-contents"));
    EXPECT_FALSE(IsPasteboardCommonFormat(L"text/html"));
    EXPECT_TRUE(IsPrivateClipboardFormat(L"KLClipboard"));
    EXPECT_TRUE(IsPrivateClipboardFormat(L"com.kolmarinth.KLClipboard"));
}

TEST(ClipboardRecordsTest, FormatFileSizeCountsIn1024Steps)
{
    const struct
    {
        std::uint64_t size;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 byte"},
        {1023, L"1023 byte"},
        {1024, L"1 KiB"},
        {1536, L"1 KiB"},
        {1048575, L"1023 KiB"},
        {1048576, L"1 MiB"},
        {1ULL << 40, L"1 TiB"},
        {1ULL << 60, L"1024 PiB"},
        {std::numeric_limits<std::uint64_t>::max(), L"16383 PiB"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.text, FormatFileSize(c.size)) << c.size;
    }
}

}  // namespace
}  // namespace kldatatransceiver
