#pragma once

#include <memory>

#include "crypto/ciphers/Cipher.h"

namespace klencrypt
{

class CryptoKey;
class CryptoKeyRSA;

// RSAES-OAEP with SHA-1 and MGF1-SHA-1, empty label (RFC 8017), for key types
// 1 and 5. A plaintext of any length is cut into pieces of k - 42 bytes (k the
// modulus length); each piece becomes one k-byte block, the message is the
// concatenated blocks. Decryption needs the private part.
class CipherRSA : public Cipher
{
public:
    explicit CipherRSA(const std::shared_ptr<CryptoKey>& key);
    ~CipherRSA() override;

    klhelper::ByteArrayTuple Encrypt(const klhelper::ByteArrayTuple& plaintext) const override;
    klhelper::ByteArrayTuple Decrypt(const klhelper::ByteArrayTuple& ciphertext) const override;

private:
    std::shared_ptr<CryptoKeyRSA> m_key;
};

}  // namespace klencrypt
