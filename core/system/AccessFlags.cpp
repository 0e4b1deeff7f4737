#include "core/system/AccessFlags.h"

namespace klhelper
{

bool IsAccessAllowedByFlags(std::uint32_t accessFlags, std::uint32_t requiredFlags)
{
    const std::uint32_t required = requiredFlags & kAccessFlagBits;
    return (accessFlags & required) == required;
}

}  // namespace klhelper
