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
    const wchar_t* nameId;
};

constexpr CountryDialCode kCountryDialCodes[] = {
    {L"AT", L"43", L"IDS_COUNTRY_NAME_AUSTRIA_CODE43"},
    {L"BE", L"32", L"IDS_COUNTRY_NAME_BELGIUM_CODE32"},
    {L"FR", L"33", L"IDS_COUNTRY_NAME_FRANCE_CODE33"},
    {L"DE", L"49", L"IDS_COUNTRY_NAME_GERMANY_CODE49"},
    {L"NL", L"31", L"IDS_COUNTRY_NAME_NETHERLANDS_CODE31"},
    {L"IE", L"353", L"IDS_COUNTRY_NAME_IRELAND_CODE353"},
    {L"IT", L"39", L"IDS_COUNTRY_NAME_ITALY_CODE39"},
    {L"PL", L"48", L"IDS_COUNTRY_NAME_POLAND_CODE48"},
    {L"ES", L"34", L"IDS_COUNTRY_NAME_SPAIN_CODE34"},
    {L"SE", L"46", L"IDS_COUNTRY_NAME_SWEDEN_CODE46"},
    {L"CH", L"41", L"IDS_COUNTRY_NAME_SWITZERLAND_CODE41"},
    {L"GB", L"44", L"IDS_COUNTRY_NAME_UK_CODE44"},
    {L"US", L"1", L"IDS_COUNTRY_NAME_US_CODE1"},
};

const CountryDialCode* FindCountry(const std::wstring& countryCode)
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
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::wstring DialCodeOfCountry(const std::wstring& countryCode)
{
    const CountryDialCode* entry = FindCountry(countryCode);
    return entry != nullptr ? entry->dialCode : std::wstring();
}

std::wstring CountryNameIdOfCountry(const std::wstring& countryCode)
{
    const CountryDialCode* entry = FindCountry(countryCode);
    return entry != nullptr ? entry->nameId : L"IDS_COUNTRY_NAME_OTHER_CODE_OTHER";
}

std::wstring CountryNameIdOfCurrentLocale()
{
    return CountryNameIdOfCountry(klhelper::GetCountryCode());
}

std::wstring DialCodeOfCurrentLocale()
{
    return DialCodeOfCountry(klhelper::GetCountryCode());
}

}  // namespace klgui
