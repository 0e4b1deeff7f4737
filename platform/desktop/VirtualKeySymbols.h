#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace klplatform
{

// One mapping of the wire's key codes for both kinds of desktop: X posts
// keysyms on its layout's keys, a Wayland compositor takes keysyms for
// characters and evdev codes for the other keys.
//
// The keys a partner names by virtual-key code (the codes of the wire's key
// commands, with their extended flag) as X keysyms, the best first: a key
// whose first keysym the layout lacks takes the next (the right Alt key is
// the third level's shift on layouts that have one, else Alt). Letters and
// digits are their lower-case keysyms: the partner's Shift is a key of its
// own. Empty for a code that names no key.
std::vector<std::uint32_t> KeySymsForVirtualKey(std::uint32_t virtualKey, bool extended);

// The keysym that stands for a character (XKB's rule: Latin-1 as itself,
// the rest of Unicode at 0x01000000 plus its code point, and the older
// keysyms where X has one); XKB_KEY_NoSymbol (0) for none.
std::uint32_t KeySymForCharacter(char32_t character);

// The evdev code of a key that gives no character (a modifier, a lock, the
// navigation, function and keypad keys, Return, Tab, BackSpace, Escape) at
// its place on a PC keyboard; none for a keysym of a character, whose key
// depends on the layout.
std::optional<std::uint32_t> EvdevKeyForKeySym(std::uint32_t keysym);

}  // namespace klplatform
