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

    // For ciphers whose message length follows from the plaintext's alone:
    // the length of Encrypt's result for `length` plaintext bytes (not 0),
    // else 0 (the default), and then EncryptTo is not offered.
    virtual std::uint32_t GetSealedLength(std::uint32_t length) const;
    // Where the plaintext's place is in such a message: a caller may write
    // the plaintext at out + GetSealedPrefix() and have it sealed in place.
    virtual std::uint32_t GetSealedPrefix() const;
    // Encrypt's message for the `length` bytes at `plaintext`, written to
    // `out` (GetSealedLength(length) bytes); `plaintext` is either outside
    // `out` or exactly at out + GetSealedPrefix(). For a caller that builds
    // the message inside a buffer of its own (no buffer per message and no
    // copy of it). Throws CryptoException as Encrypt, and for a cipher
    // without a known message length.
    virtual void EncryptTo(const std::uint8_t* plaintext, std::uint32_t length,
                           std::uint8_t* out) const;

protected:
    Cipher() = default;
};

}  // namespace klencrypt
