#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// A new buffer of `length` bytes for a message or plaintext that is written
// whole before anyone reads it: the bytes and their shared count are one
// allocation, and they are not zero-filled first (one is made per message).
// At least one byte, so that a present empty buffer still has an address.
klhelper::ByteArrayTuple UnfilledBuffer(std::uint32_t length);

}  // namespace klencrypt
