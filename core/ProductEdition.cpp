/*
 * Keeps one edition number for the whole process and derives the edition predicates, the short
 * code and the version text from it. SetEdition should come first, since until then the number is
 * 0, every predicate is false and the code is "Unknown".
 */
#include "core/ProductEdition.h"

#include <atomic>

namespace klhelper
{
namespace
{
std::atomic<std::uint32_t> g_moduleNumber{0};
}  // namespace

void SetEdition(std::uint32_t moduleNumber)
{
    // Zero is ignored, so a number once set can be replaced but not cleared.
    if (moduleNumber == 0)
    {
        return;
    }
    g_moduleNumber.store(moduleNumber);
}

std::uint32_t GetEdition()
{
    return g_moduleNumber.load();
}

bool IsEditionCustomized()
{
    // One load into a local lets all comparisons see the same number, even if another thread sets
    // it meanwhile.
    const std::uint32_t module = GetEdition();
    // The groups overlap: 11 is also in the Pocketmeet group, 12 in the unattended one and 24 in
    // the full-client one.
    return module == 3 || module == 11 || module == 12 || module == 24;
}

bool IsEditionPocketmeet()
{
    const std::uint32_t module = GetEdition();
    return module == 10 || module == 11 || module == 20;
}

bool IsEditionUnattended()
{
    const std::uint32_t module = GetEdition();
    return module == 4 || module == 12;
}

bool IsEditionModule21()
{
    return GetEdition() == 21;
}

bool IsEditionModule26()
{
    return GetEdition() == 26;
}

bool IsEditionFullClient()
{
    const std::uint32_t module = GetEdition();
    return module == 1 || module == 5 || module == 6 || module == 24;
}

bool IsEditionModule5()
{
    return GetEdition() == 5;
}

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
        // Other editions of the product family; this program is only ever 2 or 3.
        case 4:
            return L"HO";
        case 5:
            return L"FC";
        case 6:
            return L"FP";
        case 9:
            return L"SV";
        case 12:
            return L"HOC";
        case 13:
            return L"MG";
        case 17:
            return L"RM";
        case 22:
            return L"AS";
        case 23:
            return L"WB";
        case 24:
            return L"FCC";
        // A number without a code gives an empty string, unlike 0, which gives "Unknown".
        default:
            return L"";
    }
}

std::wstring GetVersionString()
{
    // Edition 3 gives "10.0.41404 PHC"; with an empty code the text ends in a space.
    return L"10.0.41404 " + GetModuleCode();
}

}  // namespace klhelper
