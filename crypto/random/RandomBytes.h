#pragma once

#include <cstdint>

#include "core/bytes/ByteArray.h"
#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// `count` random bytes from a generator made for this call (non-blocking,
// 32-byte seed); an empty array for a count of 0. Safe on any thread.
klhelper::ByteArray CreateRandomBytes(std::uint32_t count);
// The same bytes as a tuple.
klhelper::ByteArrayTuple CreateRandomBytesTuple(std::uint32_t count);

}  // namespace klencrypt
