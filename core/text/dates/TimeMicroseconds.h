#pragma once

#include <cstdint>

namespace klhelper
{

// Microseconds since 1970-01-01 00:00:00 UTC of the system's wall clock.
std::int64_t GetTimeMicroseconds();

}  // namespace klhelper
