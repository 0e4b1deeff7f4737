#pragma once

#include <cstdint>

namespace klplatform
{

// The system's monotonic clock (never jumps with wall-clock changes).
std::uint64_t MonotonicNanoseconds();
std::uint64_t MonotonicMilliseconds();

}  // namespace klplatform
