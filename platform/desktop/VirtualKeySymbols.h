#pragma once

#include <cstdint>
#include <vector>

namespace klplatform
{

// The keys a partner names by virtual-key code (the codes of the wire's key
// commands, with their extended flag) as X keysyms, the best first: a key
// whose first keysym the layout lacks takes the next (the right Alt key is
// the third level's shift on layouts that have one, else Alt). Letters and
// digits are their lower-case keysyms: the partner's Shift is a key of its
// own. Empty for a code that names no key.
std::vector<std::uint32_t> KeySymsForVirtualKey(std::uint32_t virtualKey, bool extended);

}  // namespace klplatform
