#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klhelper
{
class BCommand;
}

namespace klencrypt
{

// The bytes a signature over a record covers. Parameter `listParameter`
// holds the list of signed parameter numbers, one byte each; for each byte f
// in stored order the result holds f, the length of parameter f as u32
// little-endian (0 when absent) and that parameter's bytes. Nothing else: no
// command type, count or separator.
//
// Throws CryptoException (reason 2) when the list names a field twice: no
// list the product writes does, and repeats would let a forged record of a
// few kilobytes ask for hundreds of megabytes to sign. Also when the result
// would not fit in 32 bits.
klhelper::ByteArrayTuple GetSignableBytes(const klhelper::BCommand& record,
                                          std::uint8_t listParameter);

}  // namespace klencrypt
