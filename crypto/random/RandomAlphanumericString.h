#pragma once

#include <string>

namespace klencrypt
{

// `count` characters drawn uniformly and independently from the 62 digits and
// ASCII letters, from a freshly seeded generator (for generated passwords and
// identifiers).
std::wstring CreateRandomAlphanumericString(unsigned int count);

}  // namespace klencrypt
