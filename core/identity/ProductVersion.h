#pragma once

#include <string>

namespace klhelper
{

// The code of the current product module: "Unknown" for module 0, "PH" for
// the single-purpose support modules 2, 21 and 25, "PHC" for 3, "PM" for the
// meeting-join modules 10 and 20, "PMC" for 11, a short code for the other
// editions of the product family and empty for any other number.
std::wstring GetModuleCode();

// The parts of the product version, as texts.
constexpr const wchar_t* kMajorVersionText = L"10";
constexpr const wchar_t* kMinorVersionText = L"0";
constexpr const wchar_t* kBuildNumberText = L"41404";

// "10.0.41404 " followed by the module code.
std::wstring GetVersionString();

}  // namespace klhelper
