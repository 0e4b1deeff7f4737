#pragma once

#include <cstdint>

namespace klplatform
{

// The operating system's identifier of the running process.
std::uint32_t CurrentProcessId();

}  // namespace klplatform
