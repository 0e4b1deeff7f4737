#pragma once

#include <string>

namespace klgui
{

// The telephone dial code ("49") of a two-letter country code ("de" or
// "DE") for the countries that have telephone dial-in numbers; empty for any
// other country. Any thread.
std::wstring DialCodeOfCountry(const std::wstring& countryCode);

// The dial code of the country of the user's locale; empty when the locale
// names none or another country.
std::wstring DialCodeOfCurrentLocale();

// The identifier of the country's name in the strings tables for the same
// countries ("IDS_COUNTRY_NAME_GERMANY_CODE49"), and
// "IDS_COUNTRY_NAME_OTHER_CODE_OTHER" for any other country.
std::wstring CountryNameIdOfCountry(const std::wstring& countryCode);
std::wstring CountryNameIdOfCurrentLocale();

}  // namespace klgui
