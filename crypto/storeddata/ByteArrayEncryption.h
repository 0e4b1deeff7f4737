#pragma once

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// AES-CBC with PKCS #7 padding and a random IV in front of the ciphertext:
// 16 IV bytes, then 16 x (plaintext length / 16 + 1) ciphertext bytes. The
// key has 16, 24 or 32 bytes. Stateless; callable from any thread.

// An empty plaintext gives an empty array. Throws CEncryptionError when the
// cipher refuses the key.
ByteArrayTuple EncryptByteArrayWithPadding(const ByteArrayTuple& plaintext,
                                           const ByteArrayTuple& key);
// An empty input gives an empty array. Throws CEncryptionError for a
// ciphertext below 32 bytes or not a multiple of 16, and for every failure of
// the cipher (a wrong key or corrupted data shows as invalid padding).
ByteArrayTuple DecryptByteArrayWithPadding(const ByteArrayTuple& ciphertext,
                                           const ByteArrayTuple& key);

}  // namespace klhelper
