#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

// The own preference lists, most preferred first, used for the offer and for
// the choice: ciphers GCM, EAX, CCM; hashes SHA-512, SHA-256.
const std::vector<std::uint32_t>& OwnCipherPreference();
const std::vector<std::uint32_t>& OwnHashPreference();

// The first entry of `preference` that the offer contains (the offer's own
// order does not count), 0 when there is none.
std::uint32_t ChooseAlgorithm(const std::vector<std::uint32_t>& offer,
                              const std::vector<std::uint32_t>& preference);

// Whether an answer's choice names one of the own algorithms.
bool IsAcceptableCipher(std::uint32_t identifier);
bool IsAcceptableHash(std::uint32_t identifier);

// An offer or ID list: consecutive u32 little-endian values; a trailing rest
// of fewer than 4 bytes is ignored.
std::vector<std::uint32_t> ReadUInt32List(const klhelper::ByteArrayTuple& bytes);
klhelper::ByteArrayTuple WriteUInt32List(const std::vector<std::uint32_t>& values);

}  // namespace klencrypt
