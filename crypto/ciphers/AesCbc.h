#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// AES-128-CBC with an IV of 16 zero bytes and no padding scheme: the cipher of
// the encrypted command pieces and of the encrypted contact-list commands. The
// caller pads the data to GetAESCBCPaddedLength with zero bytes beforehand;
// both ends start every piece from the same zero IV.

std::uint32_t GetAESCBCBlockSize();
// `length` rounded up to a multiple of 16.
std::size_t GetAESCBCPaddedLength(std::size_t length);
// A new random 16-byte key.
ByteArrayTuple CreateAESCBCKey();

// Encrypt and decrypt whole blocks in place with the first 16 bytes of `key`.
// False, with the buffer untouched, when the length is not a multiple of 16
// or the key is shorter than 16 bytes.
[[nodiscard]] bool EncryptAESCBC(std::uint8_t* buffer, std::size_t length,
                                 const ByteArrayTuple& key);
[[nodiscard]] bool DecryptAESCBC(std::uint8_t* buffer, std::size_t length,
                                 const ByteArrayTuple& key);

}  // namespace klhelper
