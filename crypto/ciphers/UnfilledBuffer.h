#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// A new buffer of `length` bytes for a message or plaintext that is written
// whole before anyone reads it: the bytes and their shared count are one
// allocation, and they are not zero-filled first (one is made per message).
// A thread keeps a few freed blocks of a message's size for its next
// messages. At least one byte, so that a present empty buffer still has an
// address. Any thread; the buffer may be freed on another.
klhelper::ByteArrayTuple UnfilledBuffer(std::uint32_t length);

}  // namespace klencrypt
