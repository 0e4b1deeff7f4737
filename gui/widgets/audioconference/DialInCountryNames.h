#pragma once

#include <map>
#include <string>

namespace klgui
{

// The localised names of the countries the dial-in service has telephone
// numbers in, by dial code ("43", "1", "-2" for the others). Any thread.
std::map<std::wstring, std::wstring> LocalisedDialInCountryNames();

}  // namespace klgui
