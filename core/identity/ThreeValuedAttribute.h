#pragma once

#include <cstdint>

namespace klhelper
{

// Conversions of a three-valued participant attribute (0, 1, 2) to and from
// its 4-byte command parameter.

// The value written into the parameter: the attribute unchanged.
int Identity(int value);
// The attribute read back: 0 and 1 unchanged, 2 for every other value.
std::uint32_t ClampEnum0To2(std::uint32_t value);

}  // namespace klhelper
