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

}  // namespace klgui
