#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "crypto/ciphers/Cipher.h"

namespace CryptoPP
{
class AuthenticatedSymmetricCipher;
}

namespace klencrypt
{

class CryptoKey;
class CryptoKeyAES;

// AES in an authenticated mode, without associated data. Message:
//   u32 LE nonce length N, N random nonce bytes, ciphertext, 16-byte tag.
// Decryption takes the nonce length from the message. A wrong tag fails with
// reason 11 and returns no plaintext; the library compares tags in constant
// time. Derived classes name the mode and create its library objects.
// One keyed library object per direction is kept and only given the new
// nonce per message (keying sets up the AES key schedule and the
// authentication tables, which cost more than a short message); one object
// may still be used from several threads.
class CipherSymetricAuthenticatedBase : public Cipher
{
public:
    static constexpr std::uint32_t TagLength = 16;

    ~CipherSymetricAuthenticatedBase() override;

    klhelper::ByteArrayTuple Encrypt(const klhelper::ByteArrayTuple& plaintext) const override;
    klhelper::ByteArrayTuple Decrypt(const klhelper::ByteArrayTuple& ciphertext) const override;
    // The message's length is 4 + nonce + n + tag; the plaintext's place
    // follows the nonce.
    std::uint32_t GetSealedLength(std::uint32_t length) const override;
    std::uint32_t GetSealedPrefix() const override;
    void EncryptTo(const std::uint8_t* plaintext, std::uint32_t length,
                   std::uint8_t* out) const override;

    // The class name used in error messages.
    virtual std::string GetName() const = 0;
    // Length of the nonce drawn for each message.
    virtual std::uint32_t GetIVLength() const = 0;
    // Non-zero for modes that need the data lengths before the data (CCM).
    virtual std::uint32_t GetTagLength() const { return 0; }
    // New, not yet keyed library objects of the mode.
    virtual std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateEncryptionMode()
        const = 0;
    virtual std::shared_ptr<CryptoPP::AuthenticatedSymmetricCipher> CreateDecryptionMode()
        const = 0;

    // With raw AES key bytes (16, 24 or 32).
    virtual klhelper::ByteArrayTuple EncryptWithKey(const klhelper::ByteArrayTuple& plaintext,
                                                    const klhelper::ByteArrayTuple& key) const;
    virtual klhelper::ByteArrayTuple DecryptWithKey(const klhelper::ByteArrayTuple& ciphertext,
                                                    const klhelper::ByteArrayTuple& key) const;

protected:
    // Throws CryptoException (reason 6) unless the key is an AES key (type 2).
    explicit CipherSymetricAuthenticatedBase(const std::shared_ptr<CryptoKey>& key);

private:
    struct KeyedMode;

    // Writes the message for the `length` (not 0) bytes at `plaintext` to
    // `out`, which holds GetSealedLength(length) bytes and may hold the
    // plaintext at its place: the message's length.
    std::uint32_t Seal(const std::uint8_t* plaintext, std::uint32_t length, std::uint8_t* out,
                       const klhelper::ByteArrayTuple& key) const;

    std::shared_ptr<CryptoKeyAES> m_key;
    std::unique_ptr<KeyedMode> m_encryption;
    std::unique_ptr<KeyedMode> m_decryption;
};

}  // namespace klencrypt
