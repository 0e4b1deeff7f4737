#pragma once

#include <memory>

#include "crypto/ciphers/Cipher.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

class CryptoKey;
class CryptoKeyAES;

// AES-CBC with a random IV and PKCS #7 padding. Message: 16-byte IV, then the
// ciphertext (1 to 16 padding bytes). Key types 2 and 6.
class CipherAESCBC : public Cipher
{
public:
    explicit CipherAESCBC(const std::shared_ptr<CryptoKey>& key);
    ~CipherAESCBC() override;

    klhelper::ByteArrayTuple Encrypt(const klhelper::ByteArrayTuple& plaintext) const override;
    klhelper::ByteArrayTuple Decrypt(const klhelper::ByteArrayTuple& ciphertext) const override;

    // With raw AES key bytes (16, 24 or 32: AES-128, -192, -256).
    virtual klhelper::ByteArrayTuple EncryptWithKey(const klhelper::ByteArrayTuple& plaintext,
                                                    const klhelper::ByteArrayTuple& key) const;
    // Throws CryptoException (reason 2) for a message of a wrong length, a bad
    // padding or a key the message cannot be decrypted with.
    virtual klhelper::ByteArrayTuple DecryptWithKey(const klhelper::ByteArrayTuple& ciphertext,
                                                    const klhelper::ByteArrayTuple& key) const;

protected:
    // For derived ciphers that bring their own key; the AES key stays empty.
    CipherAESCBC() = default;

private:
    std::shared_ptr<CryptoKeyAES> m_key;
};

}  // namespace klencrypt
