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

bool IsEditionFullFeatured()
{
    return !IsEditionPocketmeet() && !IsEditionPockethelp();
}

bool IsEditionFullClient()
{
    const std::uint32_t module = GetEdition();
    return module == 1 || module == 5 || module == 6 || module == 24;
}

}  // namespace klhelper
