#include "app/text/LocaleDialCode.h"

#include <cwctype>

#include "core/system/SystemInformation.h"

namespace klgui
{

namespace
{

struct CountryDialCode
{
    const wchar_t* country;
    const wchar_t* dialCode;
};

constexpr CountryDialCode kCountryDialCodes[] = {
    {L"AT", L"43"},  {L"BE", L"32"}, {L"FR", L"33"}, {L"DE", L"49"}, {L"NL", L"31"},
    {L"IE", L"353"}, {L"IT", L"39"}, {L"PL", L"48"}, {L"ES", L"34"}, {L"SE", L"46"},
    {L"CH", L"41"},  {L"GB", L"44"}, {L"US", L"1"},
};

}  // namespace

std::wstring DialCodeOfCountry(const std::wstring& countryCode)
{
    std::wstring upper;
    for (const wchar_t each : countryCode)
    {
        upper.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(each))));
    }
    for (const CountryDialCode& entry : kCountryDialCodes)
    {
        if (upper == entry.country)
        {
            return entry.dialCode;
        }
    }
    return std::wstring();
}

std::wstring DialCodeOfCurrentLocale()
{
    return DialCodeOfCountry(klhelper::GetCountryCode());
}

}  // namespace klgui
