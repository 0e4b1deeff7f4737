#include "app/text/LocaleDialCode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/ScopedEnvironment.h"

namespace klgui
{
namespace
{

TEST(LocaleDialCodeTest, CountriesWithDialInNumbersHaveTheirCodes)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"at", L"43"}, {L"BE", L"32"},  {L"fr", L"33"}, {L"de", L"49"},
        {L"nl", L"31"}, {L"ie", L"353"}, {L"it", L"39"}, {L"pl", L"48"},
        {L"es", L"34"}, {L"se", L"46"},  {L"ch", L"41"}, {L"gb", L"44"},
        {L"us", L"1"},  {L"br", L""},    {L"", L""},     {L"deu", L""},
    };
    for (const auto& [country, code] : cases)
    {
        EXPECT_EQ(DialCodeOfCountry(country), code) << std::wstring(country).size();
    }
    kltest::ScopedEnvironment locale("LC_ALL", std::string("sv_SE.UTF-8"));
    EXPECT_EQ(DialCodeOfCurrentLocale(), L"46");
    EXPECT_EQ(CountryNameIdOfCurrentLocale(), L"IDS_COUNTRY_NAME_SWEDEN_CODE46");
}

TEST(LocaleDialCodeTest, TheSameCountriesNameTheirNamesAndOthersTheOtherName)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"AT", L"IDS_COUNTRY_NAME_AUSTRIA_CODE43"},   {L"gb", L"IDS_COUNTRY_NAME_UK_CODE44"},
        {L"US", L"IDS_COUNTRY_NAME_US_CODE1"},         {L"ie", L"IDS_COUNTRY_NAME_IRELAND_CODE353"},
        {L"BR", L"IDS_COUNTRY_NAME_OTHER_CODE_OTHER"}, {L"", L"IDS_COUNTRY_NAME_OTHER_CODE_OTHER"},
    };
    for (const auto& [country, nameId] : cases)
    {
        EXPECT_EQ(CountryNameIdOfCountry(country), nameId) << std::wstring(country).size();
    }
}

}  // namespace
}  // namespace klgui
