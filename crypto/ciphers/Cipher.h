#pragma once

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

// Encrypts and decrypts byte strings with a key object. Every result is a new
// buffer; an empty input gives an empty result where the cipher says so.
// Failures are CryptoException. One object may be used from several threads
// (a cipher that keeps keyed state guards it itself).
class Cipher
{
public:
    virtual ~Cipher();

    virtual klhelper::ByteArrayTuple Encrypt(const klhelper::ByteArrayTuple& plaintext) const = 0;
    virtual klhelper::ByteArrayTuple Decrypt(const klhelper::ByteArrayTuple& ciphertext) const = 0;

protected:
    Cipher() = default;
};

}  // namespace klencrypt
