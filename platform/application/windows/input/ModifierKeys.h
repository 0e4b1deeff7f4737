#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace klplatform
{

// The modifier keys the user holds at this moment, as the window system's
// flags word. The headless layer has no keyboard: the "hold" line of
// standard input sets the keys (WindowCommandLine.cpp) and they stay held
// until the next one. Any thread.
constexpr std::uint32_t kShiftKeyFlag = 0x20000;
constexpr std::uint32_t kControlKeyFlag = 0x40000;
constexpr std::uint32_t kOptionKeyFlag = 0x80000;
constexpr std::uint32_t kCommandKeyFlag = 0x100000;

std::uint32_t HeldModifierFlags();
// Stores the flags; when they differ from the held ones, prints
// "[modifier keys] <names>" (ModifierKeyNames).
void SetHeldModifierFlags(std::uint32_t flags);

// "shift control option command" for the flags that are set, in that
// order; "none" when none is. Other bits are not named.
std::string ModifierKeyNames(std::uint32_t flags);
// The flags of a list of key names separated by blanks ("shift control",
// any case), "none" alone for no key; nothing for an empty list, an unknown
// name or "none" beside another name.
std::optional<std::uint32_t> ParseModifierKeyNames(const std::string& names);

}  // namespace klplatform
