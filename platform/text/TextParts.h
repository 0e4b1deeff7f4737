#pragma once

#include <string>
#include <vector>

namespace klplatform
{

// The parts of `text` between the occurrences of `separator`, in order: an
// empty text is one empty part, and a separator at either end gives an
// empty part there, so that JoinText gives `text` back. An empty separator
// splits nothing: the text is its one part.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);
// The parts with `separator` between each two.
std::string JoinText(const std::vector<std::string>& parts, const std::string& separator);

}  // namespace klplatform
