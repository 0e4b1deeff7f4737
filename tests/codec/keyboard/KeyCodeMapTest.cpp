/*
 * Pins down the fixed tables that translate between Windows virtual keys and Mac key codes, and
 * the lists of character keys with their names. Several rows may share a key code, so the tests
 * fix which row wins in each direction as well as the table sizes. Zero is both a real key code
 * and the answer for a missing row, which is why presence is checked separately.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "codec/keyboard/KeyCodeMap.h"

namespace klshared
{
namespace
{

TEST(KeyCodeMapTest, TheTableHoldsEachListedRowOnce)
{
    const auto& rows = KeyCodeMap::Instance().Rows();
    EXPECT_EQ(rows.size(), 101u);
    std::set<std::pair<std::uint32_t, bool>> keys;
    for (const KeyCodeMapping& row : rows)
    {
        // The virtual key and the flag together form the key of a row. 0x0D may appear twice
        // because its two rows differ in the flag, but a repeated pair makes the insert report
        // false.
        EXPECT_TRUE(keys.insert({row.virtualKey, row.extendedFlag}).second)
            << "virtual key " << row.virtualKey << " twice";
    }
    // F14 carries scroll lock and has no row of its own.
    EXPECT_FALSE(KeyCodeMap::Instance().HasVirtualKey(0x7D, false));
}

TEST(KeyCodeMapTest, VirtualKeysGiveTheSmallestKeyCodeOfTheirRowsWithExactlyThatFlag)
{
    struct Case
    {
        std::uint32_t virtualKey;
        bool extended;
        std::uint16_t keyCode;
        bool present;
    };
    // The flag must match exactly: 0x0D gives 36 without it and 76 with it, while 0xA3 has a row
    // only without it. The answer 0 alone decides nothing, since 0x41 really maps to key code 0
    // and 0x20 gets 0 for having no row.
    const Case cases[] = {
        {0x0D, false, 36, true}, {0x0D, true, 76, true},   {0xA2, true, 62, true},
        {0xA3, false, 62, true}, {0xA3, true, 0, false},   {0x20, false, 0, false},
        {0x41, false, 0, true},  {0x41, true, 0, false},   {0x5A, false, 6, true},
        {0x90, true, 71, true},  {0x91, false, 107, true}, {0x2D, true, 114, true},
        {0x5B, true, 55, true},  {0x5C, true, 54, true},   {0x10, false, 56, true},
        {0xA1, false, 60, true}, {0x6F, true, 75, true},   {0x83, false, 90, true},
        {0x7D, false, 0, false}, {0x2E, true, 117, true},  {0x2E, false, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.virtualKey);
        EXPECT_EQ(KeyCodeMap::Instance().KeyCodeForVirtualKey(c.virtualKey, c.extended), c.keyCode);
        EXPECT_EQ(KeyCodeMap::Instance().HasVirtualKey(c.virtualKey, c.extended), c.present);
    }
}

TEST(KeyCodeMapTest, KeyCodesGiveTheSmallestVirtualKeyAndAllExtendedOnlyWhenEveryRowIs)
{
    struct Case
    {
        std::uint16_t keyCode;
        std::uint32_t virtualKey;
        bool extended;
    };
    // Key code 62 shows both rules at once. Its rows are 0xA2 with the flag and 0xA3 without it,
    // so the smallest virtual key is 0xA2, yet the flag is false because one row lacks it. Key
    // codes 49 and 10 have no row and give 0 and false.
    const Case cases[] = {
        {56, 0x10, false}, {59, 0x11, false}, {58, 0x12, false}, {62, 0xA2, false},
        {61, 0xA4, false}, {60, 0xA1, false}, {36, 0x0D, false}, {76, 0x0D, true},
        {57, 0x14, false}, {49, 0, false},    {55, 0x5B, true},  {126, 0x26, true},
        {0, 0x41, false},  {10, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(KeyCodeMap::Instance().VirtualKeyForKeyCode(c.keyCode), c.virtualKey);
        EXPECT_EQ(KeyCodeMap::Instance().ExtendedFlagForKeyCode(c.keyCode), c.extended);
    }
    EXPECT_EQ(KeyCodeMap::Instance().VirtualKeysForKeyCode(56),
              (std::vector<std::uint32_t>{0x10, 0xA0}));
}

TEST(KeyCodeMapTest, CharacterKeyListsAndNames)
{
    const auto& ansi = KeyboardDefinitions::UnicodeVirtualKeysANSI();
    const auto& iso = KeyboardDefinitions::UnicodeVirtualKeysISO();
    EXPECT_EQ(ansi.size(), 66u);
    EXPECT_EQ(iso.size(), 67u);
    EXPECT_TRUE(std::is_sorted(iso.begin(), iso.end()));
    // Key code 10 is in the ISO list and not in the ANSI list, which accounts for the difference
    // between 66 and 67.
    EXPECT_EQ(std::count(ansi.begin(), ansi.end(), 10), 0);
    EXPECT_EQ(std::count(iso.begin(), iso.end(), 10), 1);
    const auto& names = KeyboardDefinitions::VirtualKeyCodeNameMap();
    EXPECT_EQ(names.size(), 75u);
    EXPECT_EQ(names.at(45), "n");
    EXPECT_EQ(names.at(10), "ISO Key");
    EXPECT_EQ(names.at(76), "Enter(KP)");
    // Every character key of the ISO keyboard has a name.
    for (const std::uint16_t key : iso)
    {
        EXPECT_EQ(names.count(key), 1u) << key;
    }
    EXPECT_EQ(KeyboardDefinitions::VirtualKeysToSend(),
              (std::set<std::uint16_t>{51, 53, 36, 48, 76}));
}

}  // namespace
}  // namespace klshared
