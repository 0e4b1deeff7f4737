#pragma once

#include <string>

namespace klplatform
{

// A short tag of the widest vector instruction set this processor offers to
// the image and codec code ("AVX2", "AVX", "SSE4.2", "SSSE3", "SSE2", "NEON"
// or "generic"), as the libraries' run-time dispatch would pick it.
std::string ProcessorCodePathTag();

}  // namespace klplatform
