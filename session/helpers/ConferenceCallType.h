#pragma once

#include <cstdint>

namespace klshared
{

// The conference-call code of scheduled meetings and the meeting widgets,
// from and to the audio-conference mode and selection index. Mode 0 is code
// 0, mode 2 code 1; otherwise the indexes 0, 1, 2, 3 are the codes 0, 2, 3,
// 1, and 4 stands for a larger index (no conference call).
std::int32_t EncodeConferenceCallType(std::int32_t index, std::int32_t mode);
// The index; `mode` is set for the codes 0 to 4 and left for any other,
// which gives index 3.
std::int32_t DecodeConferenceCallType(std::int32_t code, std::int32_t& mode);

}  // namespace klshared
