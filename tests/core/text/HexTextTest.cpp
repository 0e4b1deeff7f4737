#include "core/text/HexText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

TEST(HexTextTest, DigitsAndTheirValues)
{
    for (wchar_t c = 0; c < 0x180; ++c)
    {
        const wchar_t* const digits = L"0123456789abcdef0123456789ABCDEF";
        const wchar_t* const found = std::wcschr(digits, c);
        const int expected = c != 0 && found ? static_cast<int>((found - digits) % 16) : -1;
        EXPECT_EQ(HexDigitValue(c), expected) << static_cast<int>(c);
    }
    for (unsigned value = 0; value < 16; ++value)
    {
        EXPECT_EQ(HexDigitValue(HexDigit(value)), static_cast<int>(value));
        EXPECT_EQ(HexDigit(value, true), std::toupper(HexDigit(value)));
    }
    EXPECT_EQ(HexDigits(0, 0), L"0");
    EXPECT_EQ(HexDigits(0x1f, 4), L"001f");
    EXPECT_EQ(HexDigits(0xabcde, 2), L"abcde");
    EXPECT_EQ(HexDigits(~std::uint64_t{0}, 0), L"ffffffffffffffff");
}

TEST(HexTextTest, BytesToHexString)
{
    const std::vector<std::uint8_t> bytes = {0x01, 0xAB};
    EXPECT_EQ(BytesToHexString(bytes.data(), 2, false), L"0x01ab");
    EXPECT_EQ(BytesToHexString(bytes.data(), 2, true), L"0xab01");
    EXPECT_EQ(BytesToHexString(bytes.data(), 0, false), L"0x");
    EXPECT_EQ(BytesToHexString(nullptr, 5, true), L"0x");
}

TEST(HexTextTest, HexDumpLayout)
{
    const std::wstring gap = L"   ";
    const std::wstring tenBlanks(10, L' ');
    auto gaps = [&](int n)
    {
        std::wstring text;
        for (int i = 0; i < n; ++i)
        {
            text += gap;
        }
        return text;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring dump;
    };
    const Case cases[] = {
        {"empty", "", L""},
        {"three bytes", "41 42 0a", L"0000  41 42 0a " + gaps(13) + tenBlanks + L"AB.\n"},
        {"printable bounds", "1f 20 7e 7f 80 ff",
         L"0000  1f 20 7e 7f 80 ff " + gaps(10) + tenBlanks + L". ~\x7f..\n"},
        {"seventeen bytes", "30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 40",
         L"0000  30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f " + tenBlanks +
             L"0123456789:;<=>?\n" + L"0010  40 " + gaps(15) + tenBlanks + L"@\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = kltest::FromHex(c.bytes);
        EXPECT_EQ(HexDump(bytes.data(), bytes.size()), c.dump);
    }
}

TEST(HexTextTest, HexDumpOffsetsGrowPastFourDigits)
{
    const std::vector<std::uint8_t> bytes(0x10001, 0x41);
    const std::wstring dump = HexDump(bytes.data(), bytes.size());
    const std::wstring lastLine =
        L"10000  41 " + std::wstring(45, L' ') + std::wstring(10, L' ') + L"A\n";
    ASSERT_GE(dump.size(), lastLine.size());
    EXPECT_EQ(dump.substr(dump.size() - lastLine.size()), lastLine);
    EXPECT_NE(dump.find(L"\nfff0  41 "), std::wstring::npos);
}

}  // namespace
}  // namespace klhelper
