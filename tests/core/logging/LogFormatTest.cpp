#include "core/logging/LogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using klhelper::LogFormat;

TEST(LogFormatTest, PlaceholdersTakeTheirArgumentsByNumber)
{
    const struct
    {
        std::wstring rendered;
        const wchar_t* expected;
    } cases[] = {
        {(LogFormat(L"%2% before %1%") % 1 % 2).Str(), L"2 before 1"},
        {(LogFormat(L"100%% of %1%") % L"it").Str(), L"100% of it"},
        {(LogFormat(L"missing %3% stays out") % 1).Str(), L"missing  stays out"},
        {(LogFormat(L"not a placeholder: %x% %") % 1).Str(), L"not a placeholder: %x% %"},
        {(LogFormat(L"%1%|%2%|%3%|%4%") % -5 % std::uint64_t{18446744073709551615u} % true % 'c')
             .Str(),
         L"-5|18446744073709551615|1|c"},
        {(LogFormat(L"%1% %2%") % 0.5 % 1e20).Str(), L"0.5 1e+20"},
        {(LogFormat(L"%1% %2%") % std::string("utf8 \xc3\xa9") % static_cast<unsigned char>(7))
             .Str(),
         L"utf8 \u00e9 7"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.rendered, c.expected);
    }
}

}  // namespace
