/*
 * Checks how a hardware address is read from text, printed and compared by vendor prefix. Parsing
 * goes by length first: empty text gives the zero address, 12 or 17 characters are split into six
 * pieces, and other lengths are refused with a CException. Printing is tied back to parsing by
 * reading each printed form again.
 */
#include "core/net/MACaddress.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>

#include "core/errors/CException.h"

namespace klhelper
{
namespace
{

using MacBytes = MACaddress::Bytes;

// Turns the parse exception into an empty optional, so that accepted and refused texts fit in one
// table. The message is checked on each refusal, and an exception of another type escapes and
// fails the test.
std::optional<MacBytes> Parse(const std::wstring& text)
{
    try
    {
        return MACaddress(text).GetBytes();
    }
    catch (const CException& error)
    {
        EXPECT_STREQ("MACaddress: parse error", error.what());
        return std::nullopt;
    }
}

TEST(MACaddressTest, ParsesTheTextFormsAndRefusesTheRest)
{
    const MacBytes sample{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // A piece is read as leading hex digits up to the first other character, so "0G" is 0 but "GG"
    // has no digit and is refused. The limit is on the value and not on the digit count: "0001" is
    // 1, whereas "100" is 256 and does not fit a byte. Blanks and signs are not skipped.
    const struct
    {
        const wchar_t* text;
        std::optional<MacBytes> expected;
    } cases[] = {
        {L"", MacBytes{}},
        {L"00:1a:2B:3c:4D:5e", sample},
        {L"00-1A-2B-3C-4D-5E", sample},
        {L"001A2B3C4D5E", sample},
        {L"001a2b3c4d5e", sample},
        {L"00:1A:2B:3C:4D-5E", sample},
        // Twelve characters with separators are six short pieces.
        {L"1:2:3:4:5:67", MacBytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x67}},
        // What follows a piece's digits does not count.
        {L"0G:1Z:2B:3C:4D:5E", MacBytes{0x00, 0x01, 0x2B, 0x3C, 0x4D, 0x5E}},
        {L"FF:FF:FF:FF:FF:FF", MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Lengths other than 12 and 17.
        {L"00:1A:2B:3C:4D", std::nullopt},
        {L"00:1A:2B:3C:4D:5", std::nullopt},
        {L"00:1A:2B:3C:4D:", std::nullopt},
        {L"001A2B3C4D5", std::nullopt},
        {L"00:1A:2B:3C:4D:5E:", std::nullopt},
        // Seventeen characters that do not make six pieces.
        {L"001A2B3C4D5E6F708", std::nullopt},
        {L"0:1:2B:3C:4D:5E:F", std::nullopt},
        {L"000:1A:2B:3C:4D5E", std::nullopt},
        // Six pieces, one empty, without a leading digit or above 255.
        {L"0001::1A:2B:3C:4D", std::nullopt},
        {L"GG:00:00:00:00:00", std::nullopt},
        {L"100:1A:2B:3C:4D:5", std::nullopt},
        // Leading zeros do not count against a piece.
        {L"0001:1A:2B:3C:4:5", MacBytes{0x01, 0x1A, 0x2B, 0x3C, 0x04, 0x05}},
        {L"0G1A2B3C4D5E", sample},
        {L"G01A2B3C4D5E", std::nullopt},
        {L" 0:1A:2B:3C:4D:5E", std::nullopt},
        {L"+0:1A:2B:3C:4D:5E", std::nullopt},
        {L"\u00e9\u00e9:00:00:00:00:00", std::nullopt},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.text, entry.text + std::wcslen(entry.text)));
        EXPECT_EQ(Parse(entry.text), entry.expected);
    }
}

TEST(MACaddressTest, PrintsWithTheChosenSeparatorAndCase)
{
    const MACaddress address(L"00:1a:2B:3c:4D:5e");
    // Separator 1 prints colons and 2 prints dashes; the other numbers tried, 0, 3 and -1, print
    // the digits without a gap. Both shapes, 17 and 12 characters long, are lengths the parser
    // accepts.
    const struct
    {
        int separator;
        bool upperCase;
        const wchar_t* text;
    } cases[] = {
        {1, true, L"00:1A:2B:3C:4D:5E"}, {1, false, L"00:1a:2b:3c:4d:5e"},
        {2, true, L"00-1A-2B-3C-4D-5E"}, {0, false, L"001a2b3c4d5e"},
        {3, true, L"001A2B3C4D5E"},      {-1, false, L"001a2b3c4d5e"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.separator);
        EXPECT_EQ(address.ToString(entry.separator, entry.upperCase), entry.text);
        // Every printed form reads back as the same address.
        EXPECT_EQ(MACaddress(address.ToString(entry.separator, entry.upperCase)), address);
    }
    EXPECT_EQ(MACaddress().ToString(1, false), L"00:00:00:00:00:00");
}

TEST(MACaddressTest, TheVendorPrefixIsTheFirstThreeBytes)
{
    const MACaddress first(L"0A:0B:0C:00:00:01");
    EXPECT_TRUE(first.HasSameVendorPrefix(MACaddress(L"0A:0B:0C:FF:FF:FF")));
    EXPECT_TRUE(first.HasSameVendorPrefix(first));
    // Differs in the last byte of the prefix, and the next line in the top bit of the first byte,
    // so neither end of the three bytes may be ignored.
    EXPECT_FALSE(first.HasSameVendorPrefix(MACaddress(L"0A:0B:0D:00:00:01")));
    EXPECT_FALSE(first.HasSameVendorPrefix(MACaddress(L"8A:0B:0C:00:00:01")));
}

}  // namespace
}  // namespace klhelper
