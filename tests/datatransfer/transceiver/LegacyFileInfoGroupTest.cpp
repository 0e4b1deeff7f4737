#include <gtest/gtest.h>
#include <utime.h>

#include <fstream>

#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace kldatatransceiver
{
namespace
{
using kltest::ToSpacedHex;
using kltest::TupleFromHex;

// 2024-02-29 13:45:07
const PackedCalendarTime kLeapDay =
    PackedCalendarTime::Read(kltest::FromHex("e807021d0d2d0700").data());

LegacyFileInfo WireEntry(std::uint32_t id, const std::string& name, std::uint8_t attributes,
                         std::uint64_t size)
{
    return LegacyFileInfo(id, name, std::string(), size, attributes, kLeapDay, kLeapDay);
}

LegacyFileInfoGroup GroupOf(const std::wstring& owner,
                            std::initializer_list<LegacyFileInfo> entries)
{
    LegacyFileInfoGroup group(nullptr, 0);
    group.SetOwnerName(owner);
    for (const auto& entry : entries)
    {
        group.Add(entry);
    }
    return group;
}

struct GoldenGroup
{
    const char* name;
    std::function<LegacyFileInfoGroup()> build;
    bool withOwnerName;
    const char* wire;
};

// Written from the layout: header (total, version, count, owner length,
// owner), then per entry id, constant 1, attributes, two packed times,
// permissions, size, name length and name (version 2 without id and constant).
const GoldenGroup kGoldenGroups[] = {
    {"version 3, one folder, owner of three characters",
     [] { return GroupOf(L"Ann", {WireEntry(5, "d", 0x10, 0)}); }, true,
     "3d 00 00 00 03 00 00 00 01 00 00 00 08 00 41 00 6e 00 6e 00 00 00 "
     "05 00 00 00 01 00 10 e8 07 02 1d 0d 2d 07 00 e8 07 02 1d 0d 2d 07 00 ff 01 "
     "00 00 00 00 00 00 00 00 04 00 64 00 00 00"},
    {"version 3, a name outside the basic plane takes a surrogate pair",
     [] { return GroupOf(L"", {WireEntry(0x01020304, "\xF0\x9D\x84\x9E", 0, 0x0102030405)}); },
     true,
     "39 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 "
     "04 03 02 01 01 00 00 e8 07 02 1d 0d 2d 07 00 e8 07 02 1d 0d 2d 07 00 ff 01 "
     "05 04 03 02 01 00 00 00 06 00 34 d8 1e dd 00 00"},
    {"version 2 without owner, id or constant",
     [] { return GroupOf(L"Ann", {WireEntry(5, "a", 0, 3)}); }, false,
     "2f 00 00 00 02 00 00 00 01 00 00 00 00 00 "
     "00 e8 07 02 1d 0d 2d 07 00 e8 07 02 1d 0d 2d 07 00 ff 01 "
     "03 00 00 00 00 00 00 00 04 00 61 00 00 00"},
};

TEST(LegacyFileInfoGroupTest, SerialisesToTheWrittenLayoutAndReadsItBack)
{
    for (const auto& golden : kGoldenGroups)
    {
        SCOPED_TRACE(golden.name);
        const LegacyFileInfoGroup group = golden.build();
        const klhelper::ByteArrayTuple wire = group.Serialize(golden.withOwnerName);
        EXPECT_EQ(ToSpacedHex(wire), golden.wire);
        ASSERT_TRUE(LegacyFileInfoGroup::IsValidSerialisedGroup(wire.Data(), wire.Length()));

        const LegacyFileInfoGroup back(wire);
        EXPECT_EQ(back.GetOwnerName(), golden.withOwnerName ? group.GetOwnerName() : L"");
        ASSERT_EQ(back.Size(), group.Size());
        for (std::size_t i = 0; i < group.Size(); ++i)
        {
            const LegacyFileInfo sent = group.GetAt(i);
            const LegacyFileInfo read = back.GetAt(i);
            EXPECT_EQ(read.GetId(), golden.withOwnerName ? sent.GetId() : 0u);
            EXPECT_EQ(read.GetStoredName(), sent.GetStoredName());
            EXPECT_EQ(read.GetSize(), sent.GetSize());
            EXPECT_EQ(read.GetAttributes(), sent.GetAttributes());
            EXPECT_EQ(read.GetFirstTime(), kLeapDay);
            EXPECT_EQ(read.GetLastWriteTime(), kLeapDay);
            EXPECT_EQ(read.GetPermissions(), 511);
        }
    }
}

TEST(LegacyFileInfoGroupTest, AnEmptyOfferIsOneDefaultRecordOfFiftyNineBytes)
{
    LegacyFileInfoGroup group(nullptr, 0);
    group.SetOwnerName(L"Bob");
    group.Add(LegacyFileInfo());
    const auto wire = group.Serialize(true);
    EXPECT_EQ(wire.Length(), 14u + 8u + 35u + 2u);
    const LegacyFileInfoGroup back(wire);
    ASSERT_EQ(back.Size(), 1u);
    EXPECT_EQ(back.GetFirstId(), 0u);
    EXPECT_EQ(back.GetAt(0).GetStoredName(), L"");
}

TEST(LegacyFileInfoGroupTest, FolderPartsOfNamesAreReadByVersion)
{
    struct Case
    {
        const char* name;
        bool version3;
        std::wstring expectedPath;
        std::wstring expectedName;
    };
    const Case cases[] = {
        {"dir\\file.txt", true, L"", L"file.txt"}, {"dir\\file.txt", false, L"dir", L"file.txt"},
        {"a\\b\\c", false, L"a\\b", L"c"},         {"plain", true, L"", L"plain"},
        {"plain", false, L"", L"plain"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.version3 ? " v3" : " v2"));
        const auto group = GroupOf(L"", {WireEntry(1, c.name, 0, 1)});
        const LegacyFileInfoGroup back(group.Serialize(c.version3));
        ASSERT_EQ(back.Size(), 1u);
        EXPECT_EQ(back.GetAt(0).GetPath(), c.expectedPath);
        EXPECT_EQ(back.GetAt(0).GetStoredName(), c.expectedName);
    }
}

TEST(LegacyFileInfoGroupTest, MalformedGroupsParseEmptyOrKeepWhatFits)
{
    const auto group = GroupOf(L"Ann", {WireEntry(1, "a", 0, 1), WireEntry(2, "bc", 0, 2)});
    const auto wire = group.Serialize(true);
    std::vector<std::uint8_t> bytes(wire.Data(), wire.Data() + wire.Length());

    auto withVersion = bytes;
    withVersion[4] = 4;
    EXPECT_TRUE(LegacyFileInfoGroup(withVersion.data(), withVersion.size()).IsEmpty());
    EXPECT_FALSE(
        LegacyFileInfoGroup::IsValidSerialisedGroup(withVersion.data(), withVersion.size()));

    auto moreEntries = bytes;
    moreEntries[8] = 9;
    const LegacyFileInfoGroup promised(moreEntries.data(), moreEntries.size());
    EXPECT_EQ(promised.Size(), 2u);

    // Every truncation keeps only the entries that lie inside it, and none
    // is read past the buffer.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        auto cut = std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length);
        if (length >= 4)
        {
            cut[0] = static_cast<std::uint8_t>(length);
        }
        const LegacyFileInfoGroup parsed(cut.data(), cut.size());
        const std::size_t first = 14 + 8 + 35 + 4;
        EXPECT_EQ(parsed.Size(), length >= first ? 1u : 0u);
        EXPECT_EQ(LegacyFileInfoGroup::IsValidSerialisedGroup(cut.data(), cut.size()), length > 8);
    }
}

TEST(LegacyFileInfoGroupTest, GroupOperations)
{
    LegacyFileInfoGroup empty(nullptr, 0);
    int calls = 0;
    EXPECT_TRUE(empty.ForEach(
        nullptr, [&](void*, const LegacyFileInfo&, std::uint32_t) { return ++calls > 0; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(empty.GetFirstId(), 0u);

    auto group = GroupOf(L"", {WireEntry(7, "a", 0, 10), WireEntry(8, "b", 0, 20)});
    EXPECT_FALSE(group.ContainsDirectory());
    group.Add(WireEntry(9, "c", 0x10, 0));
    EXPECT_TRUE(group.ContainsDirectory());
    EXPECT_EQ(group.TotalSize(), 30u);
    EXPECT_EQ(group.FindById(8).GetStoredName(), L"b");
    EXPECT_EQ(group.FindById(99).GetId(), 0u);

    std::vector<std::uint32_t> countdown;
    EXPECT_TRUE(group.ForEach(nullptr,
                              [&](void*, const LegacyFileInfo&, std::uint32_t left)
                              {
                                  countdown.push_back(left);
                                  return true;
                              }));
    EXPECT_EQ(countdown, (std::vector<std::uint32_t>{3, 2, 1}));
    EXPECT_FALSE(group.ForEach(nullptr, [](void*, const LegacyFileInfo& entry, std::uint32_t)
                               { return entry.GetId() != 8; }));

    EXPECT_EQ(group.ResetCursor(), 3u);
    EXPECT_EQ(group.Current()->GetId(), 7u);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const auto [entry, index] = group.Next();
        ASSERT_TRUE(entry);
        EXPECT_EQ(index, i);
    }
    const auto [end, cursor] = group.Next();
    EXPECT_FALSE(end);
    EXPECT_EQ(cursor, 3u);
    EXPECT_FALSE(group.Current());
}

TEST(LegacyFileInfoTest, RecordsFromWireFieldsAndPaths)
{
    const LegacyFileInfo named(3, "n.txt", "", 1, 0, kLeapDay, kLeapDay);
    EXPECT_EQ(named.GetFullPath(), L"");
    EXPECT_EQ(named.GetPermissions(), 511);
    EXPECT_EQ(named.GetSecondTime().year >= 2026, true);

    const LegacyFileInfo both(3, "n.txt", "folder\\\\", 1, 0, kLeapDay, kLeapDay);
    EXPECT_EQ(both.GetPath(), L"folder");
    EXPECT_EQ(both.GetFullPath(), L"folder/n.txt");

    const LegacyFileInfo pathOnly(3, "", "folder", 0, 0, kLeapDay, kLeapDay);
    EXPECT_EQ(pathOnly.GetFullPath(), L"folder");

    const LegacyFileInfo byDefault;
    EXPECT_EQ(byDefault.GetId(), 0u);
    EXPECT_EQ(byDefault.GetPermissions(), 0);
    EXPECT_EQ(byDefault.GetConstant(), 1);
}

TEST(LegacyFileInfoTest, ALocalFileGivesItsSizeAndItsModificationTimeInUtc)
{
    kltest::TempDir dir;
    const std::string path = dir.File("three.bin");
    std::ofstream(path) << "abc";
    // python3: datetime.fromtimestamp(1709214307, timezone.utc) is
    // 2024-02-29 13:45:07+00:00.
    utimbuf times{1709214307, 1709214307};
    ASSERT_EQ(utime(path.c_str(), &times), 0);

    const LegacyFileInfo first(path, 0);
    const LegacyFileInfo second(path, 0);
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_NE(first.GetId(), 0u);
    EXPECT_EQ(first.GetSize(), 3u);
    EXPECT_EQ(first.GetStoredName(), L"three.bin");
    EXPECT_EQ(first.GetPath(), std::wstring(dir.Path().begin(), dir.Path().end()));
    EXPECT_FALSE(first.IsDirectory());
    EXPECT_EQ(first.GetLastWriteTime(), kLeapDay);

    const LegacyFileInfo folder(dir.Path(), 42);
    EXPECT_EQ(folder.GetId(), 42u);
    EXPECT_TRUE(folder.IsDirectory());
    EXPECT_EQ(folder.GetSize(), 0u);

    const LegacyFileInfo missing(dir.File("absent"), 1);
    EXPECT_EQ(missing.GetAttributes(), 0);
    EXPECT_EQ(missing.GetSize(), 0u);
}

}  // namespace
}  // namespace kldatatransceiver
