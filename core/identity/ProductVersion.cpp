#include "core/identity/ProductVersion.h"

#include "core/identity/ProductEdition.h"

namespace klhelper
{

std::wstring GetModuleCode()
{
    switch (GetEdition())
    {
        case 0:
            return L"Unknown";
        case 2:
        case 21:
        case 25:
            return L"PH";
        case 3:
            return L"PHC";
        case 10:
        case 20:
            return L"PM";
        case 11:
            return L"PMC";
        // The other editions of the product family.
        case 4:
            return L"QH";
        case 5:
            return L"QF";
        case 6:
            return L"QFA";
        case 9:
            return L"QV";
        case 12:
            return L"QHC";
        case 13:
            return L"QM";
        case 17:
            return L"QR";
        case 22:
            return L"QB";
        case 23:
            return L"QW";
        case 24:
            return L"QFC";
        default:
            return std::wstring();
    }
}

std::wstring GetVersionString()
{
    return std::wstring(kMajorVersionText) + L"." + kMinorVersionText + L"." + kBuildNumberText +
           L" " + GetModuleCode();
}

}  // namespace klhelper
