#include "core/text/DecimalText.h"

#include <gtest/gtest.h>

#include <string>

namespace klhelper
{
namespace
{

TEST(DecimalTextTest, OnlyAsciiDigitsUpToTheMaximumAreANumber)
{
    const struct
    {
        const wchar_t* text;
        std::uint32_t maximum;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {L"0", 0, 0u},
        {L"65535", 65535, 65535u},
        {L"65536", 65535, std::nullopt},
        {L"000000000000000000000000000065535", 65535, 65535u},
        {L"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {L"4294967296", 0xFFFFFFFFu, std::nullopt},
        {L"99999999999999999999999999999", 0xFFFFFFFFu, std::nullopt},
        {L"", 10, std::nullopt},
        {L"+1", 10, std::nullopt},
        {L"-1", 10, std::nullopt},
        {L" 1", 10, std::nullopt},
        {L"1 ", 10, std::nullopt},
        {L"1,000", 5000, std::nullopt},
        {L".15078", 65535, std::nullopt},
        {L"\u0661", 10, std::nullopt},      // ARABIC-INDIC DIGIT ONE
        {L"\U00010030", 10, std::nullopt},  // '0' plus 65536
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)) + " up to " +
                     std::to_string(c.maximum));
        EXPECT_EQ(ParseDecimalDigits(c.text, c.maximum), c.expected);
    }
}

}  // namespace
}  // namespace klhelper
