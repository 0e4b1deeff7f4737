#pragma once

#include <string>

namespace klhelper
{

// The program's version text: "10.0.41404 " followed by the module code.
std::wstring GetVersionString();

// The short code of the current product module ("PH", "PHC", "PM", ...;
// "Unknown" while no module is set, empty for modules without a code).
std::wstring GetModuleCode();

}  // namespace klhelper
