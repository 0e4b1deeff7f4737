#pragma once

#include <cstdint>
#include <string>

namespace klhelper
{

// The fopen mode text of an open mode (0 "r", 1 "r+", 2 "w", 3 "w+", 4 "a",
// 5 "a+"; anything else "") with "b" appended when bit 0 of the flags is set.
std::string FileModeToString(std::uint32_t openMode, std::uint16_t flags);

// Stores the wall clock's microseconds since 1970 in the stamp and answers them.
std::int64_t SetTimeStampNow(std::int64_t& stamp);

}  // namespace klhelper
