#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/deployment/DeploymentDefaults.h"

namespace klhelper
{

// Protection of values kept in local storage: AES-128-CBC under a built-in
// key. Variant 0 uses the built-in key; any other variant a key made of the
// variant value (bytes 0 to 3, little-endian) and the three built-in words
// (bytes 4 to 15, each little-endian). Every variant uses the built-in IV.
// The overloads without key material take DeploymentDefaults::BuiltInStorageKey.

// Copies the data zero-padded to a multiple of 16, sets `length` to the padded
// length and answers the ciphertext. An empty tuple, with `length` unchanged,
// when the padded length would not fit 32 bits.
ByteArrayTuple EncryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t& length,
                                     std::uint32_t variant);
ByteArrayTuple EncryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t& length,
                                     std::uint32_t variant, const BuiltInKeyMaterial& material);

// The plaintext, padding zeros included, of the same length. An empty tuple
// when the length is not a multiple of 16 (the value was not made here).
ByteArrayTuple DecryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t length,
                                     std::uint32_t variant);
ByteArrayTuple DecryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t length,
                                     std::uint32_t variant, const BuiltInKeyMaterial& material);

}  // namespace klhelper
