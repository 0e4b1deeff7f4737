#include "core/identity/ProductEdition.h"

#include <atomic>

namespace klhelper
{
namespace
{
std::atomic<std::uint32_t> g_moduleNumber{0};
}  // namespace

void SetEdition(std::uint32_t moduleNumber)
{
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

void RestoreEdition(std::uint32_t moduleNumber)
{
    g_moduleNumber.store(moduleNumber);
}

bool IsEditionCustomized()
{
    const std::uint32_t module = GetEdition();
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

bool IsEditionModule5()
{
    return GetEdition() == 5;
}

bool IsEditionModule23()
{
    return GetEdition() == 23;
}

bool IsEditionModule21()
{
    return GetEdition() == 21;
}

bool IsEditionModule26()
{
    return GetEdition() == 26;
}

bool IsEditionPockethelp()
{
    const std::uint32_t module = GetEdition();
    return module == 2 || module == 3;
}

bool IsEditionWithoutInstallation()
{
    const std::uint32_t module = GetEdition();
    return module == 2 || module == 3 || module == 5 || module == 6 || module == 10 || module == 11;
}

bool IsEditionFullFeatured()
{
    return !IsEditionPocketmeet() && !IsEditionPockethelp();
}

bool IsEditionFullClient()
{
    const std::uint32_t module = GetEdition();
    return module == 1 || module == 5 || module == 6 || module == 24;
}

bool IsEditionModule20_21_23_25()
{
    const std::uint32_t module = GetEdition();
    return module == 20 || module == 21 || module == 23 || module == 25;
}

bool IsEditionModule25()
{
    return GetEdition() == 25;
}

bool IsEditionFullUnattendedOrPockethelp()
{
    return IsEditionFullClient() || IsEditionUnattended() || IsEditionPockethelp();
}

bool IsEditionUnattendedOrPockethelp()
{
    return IsEditionUnattended() || IsEditionPockethelp();
}

namespace
{
bool IsFullClientOrModule23()
{
    return IsEditionFullClient() || IsEditionModule23();
}
}  // namespace

// clang-format off
bool EditionGate1() { return !IsEditionModule23(); }
bool EditionGate2() { return !IsEditionModule23(); }
bool EditionGate3() { return IsEditionFullFeatured(); }
bool EditionGate4() { return IsEditionFullFeatured(); }
bool EditionGate5() { return true; }
bool EditionGate6() { return IsEditionPocketmeet(); }
bool EditionGate7() { return IsEditionFullFeatured(); }
bool EditionGate8() { return IsFullClientOrModule23(); }
bool EditionGate9() { return IsEditionFullFeatured(); }
bool EditionGate10() { return false; }
bool EditionGate11() { return false; }
bool EditionGate12() { return false; }
bool EditionGate13() { return IsEditionFullFeatured(); }
bool EditionGate14() { return IsFullClientOrModule23(); }
bool EditionGate15() { return false; }
bool EditionGate16() { return false; }
bool EditionGate17() { return IsFullClientOrModule23(); }
bool EditionGate18() { return false; }
bool EditionGate19() { return true; }
bool EditionGate20() { return true; }
// clang-format on

bool AreMeetingVersionsCompatible(std::uint32_t first, std::uint32_t second)
{
    const auto has = [](std::uint32_t flags, std::uint32_t bit) { return (flags & bit) != 0; };
    if (has(first, 16))
    {
        return true;
    }
    if (has(first, 8) && !has(second, 16) && (has(second, 1) || has(second, 8) || second == 0))
    {
        return true;
    }
    if (has(first, 1) && !has(second, 16) && !has(second, 8) && (has(second, 1) || second == 0))
    {
        return true;
    }
    if (first == 0 && second == 0)
    {
        return true;
    }
    return has(second, 2) || has(second, 4);
}

bool IsMeetingVersionCompatible(std::uint32_t first, std::uint32_t second)
{
    return first == second || (second & (2 | 4)) != 0;
}

}  // namespace klhelper
