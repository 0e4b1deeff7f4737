#pragma once

#include <cstdint>

namespace klhelper
{

// A uniformly distributed random number in [minimum, maximum] (the bounds are
// taken in either order). Every call seeds a fresh pool from the operating
// system and discards it, so this is meant for occasional values, not bulk
// random data. Throws CryptoPP::OS_RNG_Err when the system source fails.
std::uint32_t GetRandomNumber(std::uint32_t minimum, std::uint32_t maximum);

}  // namespace klhelper
