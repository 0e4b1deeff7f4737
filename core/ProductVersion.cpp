#include "core/ProductVersion.h"

#include "core/ProductEdition.h"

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
        // Other editions of the product family.
        case 4:
            return L"UA";
        case 5:
            return L"FC";
        case 6:
            return L"FCP";
        case 9:
            return L"QS";
        case 12:
            return L"UAC";
        case 13:
            return L"MD";
        case 17:
            return L"AS";
        case 22:
            return L"RS";
        case 23:
            return L"IOT";
        case 24:
            return L"FCC";
        default:
            return std::wstring();
    }
}

std::wstring GetVersionString()
{
    return L"10.0.41404 " + GetModuleCode();
}

}  // namespace klhelper
