#pragma once

#include <cstdint>
#include <optional>

#include "codec/keyboard/UnicodeKeyMap.h"

namespace kltest
{

// A key combination: key code with modifiers, and optionally a dead key
// with its own modifiers first (Carbon modifier flags).
inline klshared::KeyCombination MakeKeyCombination(std::uint16_t keyCode,
                                                   std::uint32_t modifiers = 0,
                                                   std::optional<std::uint16_t> deadKey = {},
                                                   std::uint32_t deadModifiers = 0)
{
    klshared::KeyCombination combination;
    combination.keyCode = keyCode;
    combination.modifierFlags = modifiers;
    combination.deadKeyCode = deadKey;
    combination.deadKeyModifierFlags = deadModifiers;
    return combination;
}

}  // namespace kltest
