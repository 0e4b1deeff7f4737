#pragma once

#include <cstdint>

namespace klmultimedia
{

// The statistics period of the voice code in milliseconds, fixed by each
// object when it is made, from the current log level: 10000 when everything
// is logged, 60000 up to the verbose level, else 600000.
std::uint32_t VoiceStatisticsPeriodMs();

}  // namespace klmultimedia
