#pragma once

#include "core/ByteArrayTuple.h"

namespace klhelper
{

// AES-CBC with PKCS #7 padding and a fresh random 16-byte IV in front of the
// ciphertext: the cipher of stored values. The key holds 16, 24 or 32 bytes.
// Stateless; any thread.

// Empty input gives an empty result; otherwise 16 + (n - n mod 16 + 16)
// bytes. Throws CEncryptionError for an unusable key.
ByteArrayTuple EncryptByteArrayWithPadding(const ByteArrayTuple& plain, const ByteArrayTuple& key);

// Empty input gives an empty result. Throws CEncryptionError for fewer than
// 32 bytes, a length that is not a multiple of 16, or a failed decryption
// (wrong key, corrupted bytes, bad padding).
ByteArrayTuple DecryptByteArrayWithPadding(const ByteArrayTuple& stored, const ByteArrayTuple& key);

}  // namespace klhelper
