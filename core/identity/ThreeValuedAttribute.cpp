#include "core/identity/ThreeValuedAttribute.h"

namespace klhelper
{

int Identity(int value)
{
    return value;
}

std::uint32_t ClampEnum0To2(std::uint32_t value)
{
    return value <= 1 ? value : 2;
}

}  // namespace klhelper
