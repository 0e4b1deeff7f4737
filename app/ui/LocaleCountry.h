#pragma once

#include <string>

// The country of the user's locale as the telephone dial-in of meetings
// names it. Any thread.
namespace klui
{

// The translated name of the locale's country ("Germany"), or the text of
// "IDS_COUNTRY_NAME_OTHER_CODE_OTHER" for a country without dial-in numbers.
std::wstring GetLocaleCountryName();
// The locale's telephone calling code without a plus sign ("49"); empty for
// a country without dial-in numbers.
std::wstring GetLocaleCountryCallingCode();

}  // namespace klui
