#include "core/identity/EditionFeatureFlags.h"

#include <initializer_list>

#include "core/identity/ProductEdition.h"

namespace klhelper
{
namespace
{

bool IsOneOf(std::uint32_t module, std::initializer_list<std::uint32_t> modules)
{
    for (const std::uint32_t candidate : modules)
    {
        if (candidate == module)
        {
            return true;
        }
    }
    return false;
}

bool IsMeetingJoinModule(std::uint32_t module)
{
    return IsOneOf(module, {10, 11, 20});
}

bool IsReducedModule(std::uint32_t module)
{
    return IsOneOf(module, {2, 3, 10, 11, 20});
}

bool IsFullClientModule(std::uint32_t module)
{
    return IsOneOf(module, {1, 5, 6, 23, 24});
}

}  // namespace

std::uint32_t EditionFeatureFlagsOfModule(std::uint32_t module)
{
    std::uint32_t mask = 0x00EF7B9C;
    if (!IsMeetingJoinModule(module))
    {
        mask |= 0x41;
    }
    if (!IsReducedModule(module))
    {
        mask |= 0x01000000 | 0x02000000;
    }
    if (IsFullClientModule(module))
    {
        mask |= 0x04000000;
    }
    if (IsOneOf(module, {1, 2, 3, 4, 5, 6, 12, 24}))
    {
        mask |= 0x20000000;
    }
    return mask;
}

std::uint32_t EditionFeatureFlags2OfModule(std::uint32_t module)
{
    std::uint32_t mask = 0x8;
    if (!IsReducedModule(module))
    {
        mask |= 0x10 | 0x200 | 0x800 | 0x1000;
    }
    if (IsFullClientModule(module))
    {
        mask |= 0x400;
    }
    return mask;
}

std::uint32_t GetEditionFeatureFlags()
{
    static const std::uint32_t mask = EditionFeatureFlagsOfModule(GetEdition());
    return mask;
}

std::uint32_t GetEditionFeatureFlags2()
{
    static const std::uint32_t mask = EditionFeatureFlags2OfModule(GetEdition());
    return mask;
}

}  // namespace klhelper
