#pragma once

#include <memory>

#include "crypto/ciphers/CipherAESCBC.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

class CryptoKeyPassword;

// AES-CBC under a key derived from a password key (type 3) with a fresh salt
// per message. Message (header fields u16 LE): header size 8, PBKDF2
// iterations 2048, derived key length 16, salt length 16; the salt; the
// AES-CBC message. Decryption honours the fields as stored, except that a key
// length AES cannot use (not 16, 24 or 32) is refused before any derivation
// (CryptoException, reason 2).
class CipherPassword : public CipherAESCBC
{
public:
    static constexpr std::uint16_t HeaderLength = 8;
    static constexpr std::uint16_t Iterations = 2048;
    static constexpr std::uint16_t DerivedKeyLength = 16;
    static constexpr std::uint16_t SaltLength = 16;

    explicit CipherPassword(const std::shared_ptr<CryptoKey>& key);
    ~CipherPassword() override;

    klhelper::ByteArrayTuple Encrypt(const klhelper::ByteArrayTuple& plaintext) const override;
    klhelper::ByteArrayTuple Decrypt(const klhelper::ByteArrayTuple& ciphertext) const override;

private:
    std::shared_ptr<CryptoKeyPassword> m_passwordKey;
};

}  // namespace klencrypt
